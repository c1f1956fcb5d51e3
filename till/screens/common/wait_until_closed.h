#pragma once

#include <QCoro/QCoroTask>
#include <optional>

class QDialog;

// Shows `dialog` and waits until it closes; its result code, or none when the dialog was
// destroyed first (its screen went away). Window-modal unless `modal` is false (a dialog that
// keeps its own barrier). The caller resumes from the event loop, never from inside a
// destructor, and keeps ownership of the dialog.
QCoro::Task<std::optional<int>> waitUntilClosed(QDialog* dialog, bool modal = true);
