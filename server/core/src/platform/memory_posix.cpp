#include <orvanta_server/platform/memory.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace orvanta::server::platform {

// glibc keeps freed pages in per-thread arenas until asked; other C libraries have no such call.
void releaseFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace orvanta::server::platform
