#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QWidget>
#include <optional>

#include "screens/selling/sale_detail_dialog.h"

class AppState;
class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// A day's end-of-day figures as the reports screen shows them.
struct ZReport {
  QString date;        // the day the backend reported on, "YYYY-MM-DD"
  bool today = false;  // asked for as today's (no day picked)
  double grossTotal = 0;
  double cash = 0;
  double cardAndTransfer = 0;
  QString transactionCount;  // written as it came
  QString voidCount;
  QString refundCount;
  double refundTotal = 0;
  double netTotal = 0;  // gross less the day's refunds, with what rooms took
  QString bookingCount;
  double bookingTotal = 0;  // money taken for room stays that day

  static ZReport fromJson(const nlohmann::json& json);
};

// Reconciliation: the z-report figures of today or of a picked day, the sales list narrowed by an
// optional date range, each sale's breakdown in a dialog, voiding a sale (its stock goes back) and
// returning some of its items.
//
// objectNames: "zReportDayButton" (reads "Today" or the picked day), "zReportTodayButton";
// "zReportCards" with "grossLabel" and values "grossValue", "cashValue", "cardTransferValue",
// "countsValue", "refundsValue", "netValue", "bookingsValue" (on a hotel, or a day that took
// money for rooms); "fromButton", "toButton", "clearButton";
// "salesHeading", "noSales"; "saleRow" per sale (property "saleId"; children "saleTitle",
// "saleCreatedAt", "paymentBadge", "voidedBadge", "returnsBadge", "saleTotal", "voidButton").
class ReportsScreen : public QWidget {
  Q_OBJECT
 public:
  explicit ReportsScreen(AppState& state, QWidget* parent = nullptr);

  const std::optional<ZReport>& zReport() const { return zReport_; }
  const QList<ReportSale>& sales() const { return sales_; }
  const std::optional<QDate>& fromDate() const { return from_; }
  const std::optional<QDate>& toDate() const { return to_; }
  // The day the z-report is taken for; none for today.
  const std::optional<QDate>& zReportDay() const { return zDay_; }
  QList<QWidget*> saleRows() const;

  QCoro::Task<> _load();
  QCoro::Task<> _pickDate(bool fromEnd);
  QCoro::Task<> _clearDates();
  // Picks the day of the z-report (none goes back to today).
  QCoro::Task<> _pickZReportDay();
  QCoro::Task<> _zReportToday();
  QCoro::Task<> _voidSale(QString id);
  void _openSale(int index);
  // "Return items" from a sale's detail: the return dialog, then the refund receipt printed on
  // the default printer and the list reloaded.
  QCoro::Task<> _returnItems(ReportSale sale);
  // Prints the sale's receipt again on the default printer, marked as a copy.
  QCoro::Task<> _reprint(QString saleId);

  // "YYYY-MM-DD" of a calendar date.
  static QString _iso(const QDate& date);

 private:
  void _redraw();
  QWidget* _saleRow(int index);
  QString currency() const;
  bool mayVoid() const;

  AppState& state_;
  std::optional<ZReport> zReport_;
  QList<ReportSale> sales_;
  std::optional<QDate> from_;
  std::optional<QDate> to_;
  std::optional<QDate> zDay_;
  int loadGeneration_ = 0;

  QPushButton* zDayButton_;
  QPushButton* zTodayButton_;
  QWidget* cards_;
  QLabel* grossLabel_;
  QLabel* gross_;
  QLabel* cash_;
  QLabel* cardTransfer_;
  QLabel* counts_;
  QLabel* refunds_;
  QLabel* net_;
  QWidget* bookingsCard_;
  QLabel* bookings_;
  QPushButton* fromButton_;
  QPushButton* toButton_;
  QPushButton* clearButton_;
  QLabel* salesHeading_;
  QLabel* noSales_;
  QVBoxLayout* rows_;
};
