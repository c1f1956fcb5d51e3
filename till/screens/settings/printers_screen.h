#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "models/models.h"
#include "services/system_printers.h"

class AppState;
class ErrorBanner;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class SectionCard;

// The receipt printers the backend keeps: listed, added (picked from the printers this PC knows,
// or typed as a network address), made the default, removed and test-printed. Each printer knows
// its roll width and whether card and transfer sales open the drawer hung on it (cash sales
// always do).
//
// objectNames: "addPrinterButton"; the draft panel "printerForm" with the detected-printer box
// "detectedBox" ("scanAgainButton", "scanProgress", one "detectedChip" per detected printer with
// the property "identifier", "scanMessage"), "printerNameField", "connectionTypeCombo",
// "hostField", "portField", "printerAddressField" (its caption "printerAddressFieldLabel"),
// "defaultCheck", "paperWidthCombo", "drawerForCardCheck", "connectionNote", "errorBanner",
// "savePrinterButton", "cancelButton";
// "noPrinters", one "printerRow" per printer with "rowName", "defaultBadge" (default printer
// only), "rowDetail", "rowPaperWidth", "rowDrawerForCard", "typeBadge", "makeDefaultButton" (not
// on the default), "testPrintButton" (not on Bluetooth printers) and "removeButton"; and
// "testMessage" under the rows.
class PrintersScreen : public QWidget {
  Q_OBJECT
 public:
  // The draft of a new printer; every text as typed.
  struct PrinterForm {
    QString name;
    QString type = QStringLiteral("NETWORK");  // "NETWORK", "USB" or "BLUETOOTH"
    QString host;
    QString port = QStringLiteral("9100");
    QString address;
    bool isDefault = false;
    int paperColumns = 32;
    bool drawerForCardAndTransfer = false;
  };

  explicit PrintersScreen(AppState& state, QWidget* parent = nullptr);

  const QList<PrinterConfig>& printers() const { return printers_; }
  const std::optional<PrinterForm>& draft() const { return draft_; }
  const QList<orvanta::SystemPrinter>& detected() const { return detected_; }
  bool scanning() const { return scanning_; }
  QList<QWidget*> printerRows() const;
  QList<QPushButton*> detectedChips() const { return chips_; }

  QCoro::Task<> _refresh();
  QCoro::Task<> _detectPrinters();
  void _pickDetected(const orvanta::SystemPrinter& printer);
  QCoro::Task<> _save();
  QCoro::Task<> _setDefault(PrinterConfig printer);
  // Changes one setting of a stored printer (`body` holds its key), then refreshes.
  QCoro::Task<> _change(PrinterConfig printer, nlohmann::json body);
  QCoro::Task<> _remove(PrinterConfig printer);
  QCoro::Task<> _test(PrinterConfig printer);

 private:
  void _openDraft();
  void _closeDraft();
  void _redraw();
  void _redrawForm();
  void _redrawChips();
  void _highlightChips();
  void _redrawList();
  QWidget* _row(const PrinterConfig& printer);
  nlohmann::json _sampleReceipt() const;

  AppState& state_;
  QList<PrinterConfig> printers_;
  std::optional<PrinterForm> draft_;
  QList<orvanta::SystemPrinter> detected_;
  bool scanning_ = false;
  std::optional<QString> scanMessage_;
  bool saving_ = false;
  QString error_;
  std::optional<QString> testMessage_;
  // Tells a save's answer whether the draft it was sent for is still the open one.
  int draftGeneration_ = 0;

  SectionCard* formCard_;
  QPushButton* scanButton_;
  QProgressBar* scanProgress_;
  QWidget* chipsBox_;
  QGridLayout* chipsGrid_;
  QList<QPushButton*> chips_;
  QLabel* scanMessageLabel_;
  QLineEdit* name_;
  QComboBox* type_;
  QWidget* networkFields_;
  QLineEdit* host_;
  QLineEdit* port_;
  QWidget* addressColumn_;
  QLabel* addressLabel_;
  QLineEdit* address_;
  QCheckBox* isDefault_;
  QComboBox* paperWidth_;
  QCheckBox* drawerForCard_;
  QLabel* connectionNote_;
  ErrorBanner* errorBanner_;
  QPushButton* saveButton_;
  QLabel* empty_;
  QVBoxLayout* rows_;
  QLabel* testMessageLabel_;
};
