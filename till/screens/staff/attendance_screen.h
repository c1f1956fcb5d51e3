#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "models/models.h"

class AppState;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SectionCard;

// The clock-in/clock-out station, and for managers the working-hours policy, the month's
// attendance summary and the latest scans. The backend decides what a scan means; this screen
// sends the code and reports the answer. Front-desk clerks get the scan station only, and
// nothing else is requested for them.
//
// objectNames: "scanField", "scanMessage"; "policyCard" with "resumptionField",
// "checkoutField", "graceField", "savePolicyButton", "policyMessage"; "reportCard" with
// "reportHeading", "changeMonthButton", "noReport" and one "reportRow" per staff member
// ("reportName", "presentChip", "lateChip", "leftEarlyChip", "absentChip"); "recentCard" with
// "noScans" and one "scanRow" per record ("scanDate", "scanName", "scanIn", "scanOut").
class AttendanceScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRecentScansShown = 30;

  explicit AttendanceScreen(AppState& state, QWidget* parent = nullptr);

  bool _canViewPayroll() const;
  const QString& month() const { return month_; }
  const QList<AttendanceRecord>& records() const { return records_; }
  const QList<AttendanceReportRow>& report() const { return report_; }
  QString scanMessage() const { return scanMessage_.value_or(QString()); }
  bool scanMessageIsError() const { return scanError_; }
  QString policyMessage() const { return policyMessage_.value_or(QString()); }
  QList<QWidget*> reportRows() const;
  QList<QWidget*> scanRows() const;

  // Throws what its requests throw; callers decide whether a failure is shown.
  QCoro::Task<> _load();
  QCoro::Task<> _scan(QString code);
  QCoro::Task<> _savePolicy();
  QCoro::Task<> _changeMonth();

  // A small count chip: the label in `colour` on a 12 % fill of the same colour.
  static QLabel* _statChip(const QString& label, const QColor& colour);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> _quietLoad();
  void _redraw();
  void _redrawReport();
  void _redrawRecent();

  AppState& state_;
  std::optional<QString> scanMessage_;
  bool scanError_ = false;
  bool savingPolicy_ = false;
  std::optional<QString> policyMessage_;
  QList<AttendanceRecord> records_;
  QList<AttendanceReportRow> report_;
  QString month_;
  bool started_ = false;

  QBoxLayout* cardRow_;
  QLineEdit* scanField_;
  QLabel* scanMessageLabel_;
  SectionCard* policyCard_ = nullptr;
  QLineEdit* _resumptionCtrl = nullptr;
  QLineEdit* _checkoutCtrl = nullptr;
  QLineEdit* _graceCtrl = nullptr;
  QPushButton* savePolicyButton_ = nullptr;
  QLabel* policyMessageLabel_ = nullptr;
  SectionCard* reportCard_ = nullptr;
  QLabel* reportHeading_ = nullptr;
  QVBoxLayout* reportRows_ = nullptr;
  SectionCard* recentCard_ = nullptr;
  QVBoxLayout* recentRows_ = nullptr;
};
