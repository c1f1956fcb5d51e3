#pragma once

namespace orvanta::server {

// Makes SQLite hand a commit's log frames to the operating system in one write instead of two
// small writes per page. The frames wait in memory only until the commit flushes the log or
// makes its frames visible to other connections, so what is durable and what others read is
// unchanged. Installs itself as the process's default SQLite file layer; safe to call again.
void installWalWriteBuffer();

}  // namespace orvanta::server
