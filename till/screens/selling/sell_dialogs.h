#pragma once

// The smaller dialogs of the sell screen; they are awaited with waitUntilClosed.

#include <QList>
#include <QString>

#include "screens/common/wait_until_closed.h"
#include "services/system_printers.h"

class QDialog;
class QWidget;

// "Hold this sale": an optional note. Accepted with the note text (see holdNote).
// objectNames: "holdDialog", "holdNote", "holdConfirm", "holdCancel".
QDialog* makeHoldDialog(QWidget* parent);
QString holdNote(const QDialog* holdDialog);

// "No receipt printer set up yet": one row per detected printer and "Not now". Closes with
// kPickedPrinter + the row's index when a printer is picked, else rejected.
// objectNames: "printerPromptDialog", "detectedPrinterRow", "notNowButton".
inline constexpr int kPickedPrinter = 100;
QDialog* makePrinterPromptDialog(QWidget* parent, const QList<orvanta::SystemPrinter>& printers);
