#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDialog>
#include <optional>

#include "models/models.h"
#include "models/stock_records.h"

class AppState;
class ErrorBanner;
class QLabel;
class QPushButton;
class QVBoxLayout;

// A product's stock history: every movement newest first with its kind, reason, who, local time,
// quantity and the stock it left, within an optional range of days; an adjustment can be made
// from here. The dialog loads when it opens and again after a change of dates or an adjustment.
//
// objectNames: "stockHistoryDialog" with "historyTitle", "historyStock", "historyFromButton",
// "historyToButton", "historyClearDatesButton", "historyAdjustButton", "historyCloseButton",
// "historyEmpty", "errorBanner" and one "movementRow" per movement with "movementTime",
// "movementKind", "movementReason", "movementWho", "movementQty" and "movementBalance".
class StockHistoryDialog : public QDialog {
  Q_OBJECT
 public:
  StockHistoryDialog(AppState& state, Product product, QWidget* parent = nullptr);

  const std::optional<StockHistory>& history() const { return history_; }
  // Whether an adjustment was recorded here: the product list is then out of date.
  bool adjusted() const { return adjusted_; }

  QCoro::Task<> _load();

 private:
  QCoro::Task<> _pickDate(bool fromEnd);
  QCoro::Task<> _adjust();
  void _redraw();
  QWidget* _row(const StockMovement& movement) const;

  AppState& state_;
  Product product_;
  std::optional<QDate> from_;
  std::optional<QDate> to_;
  std::optional<StockHistory> history_;
  QString error_;
  bool adjusted_ = false;
  int generation_ = 0;

  QLabel* stock_;
  QPushButton* fromButton_;
  QPushButton* toButton_;
  QPushButton* clearDates_;
  ErrorBanner* errorBanner_;
  QLabel* empty_;
  QVBoxLayout* rows_;
};
