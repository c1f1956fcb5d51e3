/*
 * Asks the C runtime to give unused heap memory back to Windows.
 */
#include <orvanta_server/platform/memory.h>

#include <malloc.h>

namespace orvanta::server::platform {

void releaseFreedMemory() {
  _heapmin();
}

}  // namespace orvanta::server::platform
