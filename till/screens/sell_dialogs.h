#pragma once

// The smaller dialogs of the sell screen, and a way to wait for any dialog from a coroutine.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

#include "services/system_printers.h"

class QDialog;
class QWidget;

// Shows `dialog` and waits until it closes; its result code, or none when the dialog was
// destroyed first (its screen went away). Window-modal unless `modal` is false (a dialog that
// keeps its own barrier).
QCoro::Task<std::optional<int>> waitUntilClosed(QDialog* dialog, bool modal = true);

// "Hold this sale": an optional note. Accepted with the note text (see holdNote).
// objectNames: "holdDialog", "holdNote", "holdConfirm", "holdCancel".
QDialog* makeHoldDialog(QWidget* parent);
QString holdNote(const QDialog* holdDialog);

// "No receipt printer set up yet": one row per detected printer and "Not now". Closes with
// kPickedPrinter + the row's index when a printer is picked, else rejected.
// objectNames: "printerPromptDialog", "detectedPrinterRow", "notNowButton".
inline constexpr int kPickedPrinter = 100;
QDialog* makePrinterPromptDialog(QWidget* parent, const QList<orvanta::SystemPrinter>& printers);
