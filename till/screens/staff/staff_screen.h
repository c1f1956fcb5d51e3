#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "models/models.h"

class AppState;
class ErrorBanner;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SectionCard;

// Sign-in accounts of the business: create one, change its role, switch it off and on, delete
// it, and open the person's HR record. Nobody changes, switches off or deletes their own account
// or a super admin's here. A new account starts on the least privileged role, "FRONT_DESK".
//
// objectNames: "newStaffButton", "createForm" with "nameField", "emailField", "passwordField",
// "roleField", "errorBanner", "createButton", "cancelButton"; "staffList" holding one "staffRow"
// per account with "staffName", "staffEmail", "roleBadge", "stateBadge", "hrButton" and, where
// allowed, "changeRoleButton", "toggleButton" and "deleteButton".
class StaffScreen : public QWidget {
  Q_OBJECT
 public:
  explicit StaffScreen(AppState& state, QWidget* parent = nullptr);

  const QList<StaffMember>& staff() const { return staff_; }
  QList<QWidget*> staffRows() const;
  bool isFormShown() const { return formShown_; }
  const QString& role() const { return role_; }

  QCoro::Task<> _refresh();
  QCoro::Task<> _create();
  QCoro::Task<> _changeRole(StaffMember member);
  QCoro::Task<> _toggleActive(StaffMember member);
  QCoro::Task<> _remove(StaffMember member);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void _redraw();
  QWidget* _row(const StaffMember& member);

  AppState& state_;
  QList<StaffMember> staff_;
  bool formShown_ = false;
  QString role_ = QStringLiteral("FRONT_DESK");
  std::optional<QString> error_;
  bool creating_ = false;
  bool started_ = false;
  int refreshGeneration_ = 0;

  SectionCard* form_;
  QLineEdit* name_;
  QLineEdit* email_;
  QLineEdit* password_;
  QComboBox* roleBox_;
  ErrorBanner* banner_;
  QPushButton* createButton_;
  SectionCard* list_;
  QVBoxLayout* rows_;
};
