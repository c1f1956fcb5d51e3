#pragma once

class QCoreApplication;

namespace orvanta {

// Lets a stop request from the system or the terminal (SIGTERM, SIGINT) end the event loop so
// the till shuts down normally and exits with status 0. Call once, before exec(). Does nothing on
// platforms without these signals; there the window system's close request does the same job.
void quitOnTerminationSignals(QCoreApplication& application);

}  // namespace orvanta
