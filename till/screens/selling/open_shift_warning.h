#pragma once

// Leaving a till whose shift is open (signing out, closing the window) is allowed, but said
// first: the drawer's cash stays counted against that shift until someone closes it.

#include <QCoro/QCoroTask>
#include <QString>

class AppState;
class QWidget;

// What leaving means in the question, e.g. "Sign out" or "Close Orvanta".
struct LeavingTill {
  QString title;         // "Sign out with the shift open?"
  QString confirmLabel;  // "Sign out"
  QString cancelLabel;   // "Stay signed in"
};

// True to go on: no shift is open on this till (or the backend cannot say), or the user chose
// to leave anyway. Asked through the dialogs facade.
QCoro::Task<bool> confirmLeavingOpenShift(QWidget* parent, AppState& state, LeavingTill leaving);
