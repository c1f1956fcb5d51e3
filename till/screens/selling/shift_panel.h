#pragma once

// The cash shift of this till, in the sell screen's header: whether one is open and since when,
// and the buttons to open one (with its opening float), record cash in or out, and close it on
// a count. The close shows the shift report with over/short and prints it on the default
// receipt printer. When the business requires an open shift to sell, the panel asks for the
// opening float as soon as it finds none. Signed in on a till where someone else's shift is
// open, the user is asked once per sign-in whether to continue it or close it first.
//
// objectNames: "shiftPanel", "shiftStatus", "openShiftButton", "cashMovementButton",
// "closeShiftButton"; the forms and the report of shift_dialogs.h.

#include <QCoro/QCoroTask>
#include <QWidget>
#include <nlohmann/json.hpp>

class AppState;
class QLabel;
class QPushButton;

class ShiftPanel : public QWidget {
  Q_OBJECT
 public:
  explicit ShiftPanel(AppState& state, QWidget* parent = nullptr);

  // The open shift as last answered; null when none is open (or not yet loaded).
  const nlohmann::json& shift() const { return shift_; }
  bool isLoaded() const { return loaded_; }

  QCoro::Task<> _load();
  QCoro::Task<> _openShift();
  QCoro::Task<> _cashMovement();
  QCoro::Task<> _closeShift();
  // Someone else's shift is open here: continue it, or close it on a count first.
  QCoro::Task<> _offerHandOver();

 private:
  void _redraw();
  QString _symbol() const;

  AppState& state_;
  nlohmann::json shift_;
  bool loaded_ = false;
  bool busy_ = false;
  QLabel* status_ = nullptr;
  QPushButton* open_ = nullptr;
  QPushButton* movement_ = nullptr;
  QPushButton* close_ = nullptr;
};
