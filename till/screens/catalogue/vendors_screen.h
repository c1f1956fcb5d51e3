#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

#include "models/models.h"

class AppState;
class ErrorBanner;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SectionCard;

// The vendors and suppliers products can be linked to: listed, added and removed (not edited).
//
// objectNames: "addVendorButton"; the draft panel "vendorForm" with "vendorNameField",
// "contactField", "phoneField", "emailField", "addressField", "errorBanner", "saveVendorButton",
// "cancelButton"; "noVendors", and one "vendorRow" per vendor with "rowName", "rowContact",
// "rowReach", "rowAddress" (each only when there is something to show) and "removeButton".
class VendorsScreen : public QWidget {
  Q_OBJECT
 public:
  // The draft of a new vendor; every text as typed.
  struct VendorForm {
    QString name;
    QString contactName;
    QString phone;
    QString email;
    QString address;
  };

  explicit VendorsScreen(AppState& state, QWidget* parent = nullptr);

  const QList<Vendor>& vendors() const { return vendors_; }
  const std::optional<VendorForm>& draft() const { return draft_; }
  QList<QWidget*> vendorRows() const;

  QCoro::Task<> _refresh();
  QCoro::Task<> _save();
  QCoro::Task<> _remove(Vendor vendor);

 private:
  void _openDraft();
  void _redraw();
  QWidget* _row(const Vendor& vendor);

  AppState& state_;
  QList<Vendor> vendors_;
  std::optional<VendorForm> draft_;
  bool saving_ = false;
  QString error_;
  int draftGeneration_ = 0;

  SectionCard* formCard_;
  QLineEdit* name_;
  QLineEdit* contact_;
  QLineEdit* phone_;
  QLineEdit* email_;
  QLineEdit* address_;
  ErrorBanner* errorBanner_;
  QPushButton* saveButton_;
  QLabel* empty_;
  QVBoxLayout* rows_;
};
