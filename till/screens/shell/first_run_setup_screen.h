#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class AppState;
class ErrorBanner;
class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;

// The first screen of a fresh install: names the business, picks its profile, VAT rate and
// currency, and creates the owner's super admin account, then signs the owner in (the root then
// shows the app shell, or the sign-in screen when that sign-in did not happen).
//
// objectNames: "businessNameField", "profileField", "taxRateField", "currencyField",
// "ownerNameField", "ownerEmailField",
// "passwordField", "confirmPasswordField", "togglePassword" (action), "createButton",
// "errorBanner".
class FirstRunSetupScreen : public QWidget {
  Q_OBJECT
 public:
  explicit FirstRunSetupScreen(AppState& state, QWidget* parent = nullptr);

  QString businessProfile() const { return profile_; }
  QString currencySymbol() const { return currency_; }
  bool isBusy() const { return busy_; }
  bool arePasswordsHidden() const { return hidePasswords_; }
  QString errorText() const { return error_; }

  QCoro::Task<> _submit();

 private:
  // The first failed check's message and the field it is about, or an empty text when the
  // form may be sent.
  struct Problem {
    QString message;
    QLineEdit* field = nullptr;
  };
  Problem _firstProblem() const;
  void _redraw();

  AppState& state_;
  QString profile_ = QStringLiteral("RETAIL");
  QString currency_ = QStringLiteral("₦");
  bool hidePasswords_ = true;
  bool busy_ = false;
  QString error_;

  QLineEdit* businessName_;
  QComboBox* profileBox_;
  QLineEdit* taxRate_;
  QComboBox* currencyBox_;
  QLineEdit* ownerName_;
  QLineEdit* ownerEmail_;
  QLineEdit* password_;
  QLineEdit* confirm_;
  QAction* eye_;
  ErrorBanner* banner_;
  QPushButton* create_;
};
