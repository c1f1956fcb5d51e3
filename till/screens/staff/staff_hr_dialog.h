#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDialog>

#include <QList>
#include <QString>
#include <optional>
#include "widgets/click_outside_dialog.h"

#include "models/models.h"

class AppBadge;
class AppState;
class ErrorBanner;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// What the business keeps about one employee beyond the sign-in account: the HR record, the
// salary/loan/debt ledger with the outstanding balance, and the printable ID card.
//
// objectNames: "loadingBand"; "loadFailed" with "loadFailedText" and "retryButton"; "hrContent"
// with "memberName", "memberMeta", "downloadIdCardButton", "closeButton", "idCardMessage",
// "phoneField", "addressField", "employmentDateButton", "salaryField", "salaryLabel",
// "frequencyField", "guarantorNameField", "guarantorPhoneField", "guarantorAddressField",
// "relationshipField", "errorBanner", "saveButton", "balanceBadge", "entryTypeField",
// "amountField", "amountLabel", "noteField", "recordButton", "noPayments", and one
// "paymentRow" per ledger entry with "paymentType", "paymentNote", "paymentAmount".
class StaffHrDialog : public ClickOutsideDialog {
  Q_OBJECT
 public:
  StaffHrDialog(AppState& state, StaffMember member, QWidget* parent = nullptr);

  bool isLoading() const { return loading_; }
  const std::optional<QString>& loadFailure() const { return loadFailure_; }
  const QList<StaffPayment>& payments() const { return payments_; }
  double balanceOwed() const { return balanceOwed_; }
  const std::optional<QDateTime>& employmentDate() const { return employmentDate_; }
  QString errorText() const { return error_.value_or(QString()); }
  QString message() const { return message_.value_or(QString()); }
  QList<QWidget*> paymentRows() const;

  // Reads the HR record and the ledger into the dialog; throws what the requests throw.
  QCoro::Task<> _load();
  QCoro::Task<> _saveProfile();
  QCoro::Task<> _recordPayment();
  QCoro::Task<> _downloadIdCard();
  QCoro::Task<> _pickEmploymentDate();

 private:
  // The first load, and the one a "Retry" starts: its failure is shown in place of the form.
  QCoro::Task<> _firstLoad();
  void _buildContent(QVBoxLayout* layout);
  void _redraw();
  void _redrawLedger();
  QString _currency() const;

  AppState& state_;
  StaffMember member_;

  bool loading_ = true;
  std::optional<QString> loadFailure_;
  QString frequency_ = QStringLiteral("MONTHLY");
  std::optional<QDateTime> employmentDate_;
  bool saving_ = false;
  std::optional<QString> error_;
  std::optional<QString> message_;
  QList<StaffPayment> payments_;
  double balanceOwed_ = 0;
  QString entryType_ = QStringLiteral("SALARY");

  QStackedWidget* pages_;
  QWidget* loadingBand_;
  QWidget* failedBand_;
  QLabel* failedText_;
  QWidget* content_;
  QLabel* messageLabel_;
  QLineEdit* phone_;
  QLineEdit* address_;
  QPushButton* employmentDateButton_;
  QLineEdit* salary_;
  QComboBox* frequencyBox_;
  QLineEdit* guarantorName_;
  QLineEdit* guarantorPhone_;
  QLineEdit* guarantorAddress_;
  QLineEdit* relationship_;
  ErrorBanner* banner_;
  QPushButton* saveButton_;
  AppBadge* balanceBadge_;
  QComboBox* entryTypeBox_;
  QLineEdit* amount_;
  QLineEdit* note_;
  QVBoxLayout* ledger_;
};

// Opens the HR dialog for `member` over `context`'s window and completes when it has closed
// (by its close button, Escape or a click outside it).
QCoro::Task<> showStaffHrDialog(QWidget* context, AppState& state, StaffMember member);
