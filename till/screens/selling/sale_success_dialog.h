#pragma once

// Shown after a sale is stored: an on-screen copy of the receipt under a short confirmation.
// It closes itself five seconds after opening, so the cashier can carry on without touching it;
// the button counts the seconds down. A receipt that failed to print stops the countdown. Shown with show(), it puts a barrier over its parent's
// window that keeps the clicks from it and closes the dialog when clicked. Key presses still
// reach the application, so a scanner keeps working behind it.

#include <QDialog>
#include <QPointer>
#include <memory>
#include <nlohmann/json.hpp>

#include "screens/common/timer_source.h"

class QLabel;
class QPushButton;
class QVariantAnimation;
class CheckBadge;
class ClickBarrier;

class SaleSuccessDialog : public QDialog {
  Q_OBJECT
 public:
  // `receipt` is the stored sale's receipt object; it is only read.
  explicit SaleSuccessDialog(const nlohmann::json& receipt, QWidget* parent = nullptr);
  ~SaleSuccessDialog() override;

  int countdown() const { return countdown_; }
  const nlohmann::json& receipt() const { return receipt_; }

  // Where new dialogs take their timers; tests put in one they advance by hand. None restores
  // the Qt timers.
  static void setTimerSource(std::shared_ptr<TimerSource> source);

  void done(int result) override;

  // What became of the receipt's print job, said under the title: being printed; printed (and
  // whether the drawer opened); or not printed with the reason, and, when `mayRetry`, a
  // "Print again" button. A receipt that did not print keeps the dialog open until the cashier
  // closes it, so the message is not missed.
  void showPrinting();
  void showPrinted(bool drawerOpened);
  void showNotPrinted(const QString& reason, bool mayRetry);

 signals:
  void printAgainRequested();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void tick();
  void stopTimers();
  void updateButton();

  nlohmann::json receipt_;
  int countdown_ = 5;
  bool started_ = false;
  CheckBadge* badge_ = nullptr;
  QPushButton* newSaleButton_ = nullptr;
  QLabel* printStatus_ = nullptr;
  QPushButton* printAgainButton_ = nullptr;
  bool heldOpen_ = false;
  QVariantAnimation* entrance_ = nullptr;
  QPointer<ClickBarrier> barrier_;
  std::unique_ptr<TimerSource::Handle> closeTimer_;
  std::unique_ptr<TimerSource::Handle> tickTimer_;
};
