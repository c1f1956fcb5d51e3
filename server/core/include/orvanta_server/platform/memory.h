#pragma once

namespace orvanta::server::platform {

// Hands memory the allocator keeps after frees back to the system where the C library allows it.
void releaseFreedMemory();

}  // namespace orvanta::server::platform
