#pragma once

namespace orvanta::server {

// The name of a SQLite file layer for the connection that copies the log back into the
// database file. It has the operating system write the copied pages out as they come, a little
// at a time, instead of all at the flush that ends the copy. A flush of the log by a commit
// meanwhile then waits behind at most one such piece, not behind the whole copy. What is
// durable, and when, is unchanged: the copy still ends with its own flush.
//
// Installed over the process's default layer on the first call; nullptr (the default layer)
// where the system cannot start a file's write-back on its own.
const char* pacedWriteBackLayer();

}  // namespace orvanta::server
