#include "screens/settings/printers_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "screens/common/catalogue_parts.h"
#include "screens/common/printer_jobs.h"
#include "services/receipt_printer.h"
#include "state/app_state.h"
#include "widgets/ui.h"

using catalogue::button;
using catalogue::label;
using catalogue::labelledField;
using nlohmann::json;

namespace {

const QString kNetwork = QStringLiteral("NETWORK");
const QString kDrawerForCardText = QStringLiteral("Open the drawer for card and transfer sales");

// The two rolls a receipt printer takes, by the characters a line each holds.
QComboBox* paperWidthCombo(const QString& objectName) {
  auto* combo = new QComboBox;
  combo->setObjectName(objectName);
  combo->setAccessibleName(QStringLiteral("Paper width"));
  combo->addItem(QStringLiteral("58 mm (32 characters a line)"), orvanta::kNarrowRollColumns);
  combo->addItem(QStringLiteral("80 mm (48 characters a line)"), orvanta::kWideRollColumns);
  return combo;
}
const QString kUsb = QStringLiteral("USB");
const QString kBluetooth = QStringLiteral("BLUETOOTH");

constexpr int kChipColumns = 3;

std::string utf8(const QString& text) {
  return text.toStdString();
}

// The port as typed, when it is a whole number; the backend judges its range.
json portOrNull(const QString& text) {
  bool ok = false;
  const int port = text.trimmed().toInt(&ok);
  return ok ? json(port) : json(nullptr);
}

QString rowDetail(const PrinterConfig& printer) {
  if (printer.type == kNetwork)
    return printer.host.value_or(QString()) + QLatin1Char(':') +
           (printer.port ? QString::number(*printer.port) : QString());
  return printer.address.value_or(QString());
}

// Keeps the caret where it is while the user types: only a value that differs is written back.
void showText(QLineEdit* field, const QString& text) {
  if (field->text() == text) return;
  const QSignalBlocker blocker(field);
  field->setText(text);
}

}  // namespace

PrintersScreen::PrintersScreen(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("printersScreen"));
  QVBoxLayout* page = scrollingPage(this);

  auto* add = button(QStringLiteral("Add printer"), QStringLiteral("addPrinterButton"),
                     QStringLiteral("primary"));
  connect(add, &QPushButton::clicked, this, [this] {
    _openDraft();
    _detectPrinters();
  });
  page->addWidget(new PageHeader(
      QStringLiteral("Printers & cash drawer"),
      QStringLiteral("The drawer opens automatically through whichever printer is set as default "
                     "— it fires the drawer-kick byte sequence as part of the same print job: "
                     "for cash sales, and for card and transfer sales when the printer is set "
                     "to."),
      add));

  formCard_ = new SectionCard(20);
  formCard_->setObjectName(QStringLiteral("printerForm"));
  QVBoxLayout* body = formCard_->bodyLayout();
  body->setSpacing(12);
  body->addWidget(label(QStringLiteral("New printer"), 16, 600));

  // The printers this PC already knows, to pick from instead of typing a queue name.
  auto* detectedBox = new QFrame;
  detectedBox->setObjectName(QStringLiteral("detectedBox"));
  setStyleRole(detectedBox, QStringLiteral("banner"));
  auto* box = new QVBoxLayout(detectedBox);
  box->setContentsMargins(14, 12, 14, 12);
  box->setSpacing(8);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(8);
  heading->addWidget(makeIconLabel(QStringLiteral("usb"), 18, QStringLiteral("accent")));
  heading->addWidget(label(QStringLiteral("Connected printers on this PC"), 13, 600), 1);
  scanButton_ = button(QStringLiteral("Scan again"), QStringLiteral("scanAgainButton"),
                       QStringLiteral("link"));
  connect(scanButton_, &QPushButton::clicked, this, [this] { _detectPrinters(); });
  heading->addWidget(scanButton_);
  box->addLayout(heading);
  scanProgress_ = new QProgressBar;
  scanProgress_->setObjectName(QStringLiteral("scanProgress"));
  scanProgress_->setRange(0, 0);  // no steps to count: the bar just shows work in progress
  scanProgress_->setTextVisible(false);
  scanProgress_->setFixedHeight(4);
  box->addWidget(scanProgress_);
  chipsBox_ = new QWidget;
  chipsGrid_ = new QGridLayout(chipsBox_);
  chipsGrid_->setContentsMargins(0, 0, 0, 0);
  chipsGrid_->setSpacing(8);
  // Chips keep their own width; the spare room goes to an empty last column.
  chipsGrid_->setColumnStretch(kChipColumns, 1);
  box->addWidget(chipsBox_);
  scanMessageLabel_ = label(QString(), 12, 400, QStringLiteral("warning"));
  scanMessageLabel_->setObjectName(QStringLiteral("scanMessage"));
  scanMessageLabel_->setWordWrap(true);
  box->addWidget(scanMessageLabel_);
  auto* detectNote = label(
      QStringLiteral("Detects any printer the operating system already knows about — including a "
                     "USB thermal printer like the Xprinter 58mm once its driver is installed."),
      12, 400, QStringLiteral("neutral"));
  detectNote->setWordWrap(true);
  box->addWidget(detectNote);
  body->addWidget(detectedBox);

  auto* nameRow = new QHBoxLayout;
  name_ = labelledField(nameRow, QStringLiteral("Name"), QStringLiteral("printerNameField"));
  body->addLayout(nameRow);

  auto* typeColumn = new QVBoxLayout;
  typeColumn->setSpacing(4);
  auto* typeCaption = new QLabel(QStringLiteral("Connection type"));
  setStyleRole(typeCaption, QStringLiteral("field"));
  typeColumn->addWidget(typeCaption);
  type_ = new QComboBox;
  type_->setObjectName(QStringLiteral("connectionTypeCombo"));
  type_->setAccessibleName(QStringLiteral("Connection type"));
  type_->addItem(QStringLiteral("Network (Wi-Fi / Ethernet)"), kNetwork);
  type_->addItem(QStringLiteral("USB / system printer"), kUsb);
  type_->addItem(QStringLiteral("Bluetooth"), kBluetooth);
  typeCaption->setBuddy(type_);
  typeColumn->addWidget(type_);
  body->addLayout(typeColumn);

  networkFields_ = new QWidget;
  auto* network = new QHBoxLayout(networkFields_);
  network->setContentsMargins(0, 0, 0, 0);
  network->setSpacing(12);
  host_ =
      labelledField(network, QStringLiteral("IP address"), QStringLiteral("hostField"), false, 2);
  host_->setPlaceholderText(QStringLiteral("192.168.1.50"));
  port_ = labelledField(network, QStringLiteral("Port"), QStringLiteral("portField"), true, 1);
  body->addWidget(networkFields_);

  addressColumn_ = new QWidget;
  auto* addressRow = new QHBoxLayout(addressColumn_);
  addressRow->setContentsMargins(0, 0, 0, 0);
  address_ = labelledField(addressRow, QString(), QStringLiteral("printerAddressField"));
  addressLabel_ = addressColumn_->findChild<QLabel*>(QStringLiteral("printerAddressFieldLabel"));
  body->addWidget(addressColumn_);

  isDefault_ = new QCheckBox(QStringLiteral("Set as default (used for drawer + receipts)"));
  isDefault_->setObjectName(QStringLiteral("defaultCheck"));
  body->addWidget(isDefault_);
  paperWidth_ = paperWidthCombo(QStringLiteral("paperWidthCombo"));
  auto* paperRow = new QHBoxLayout;
  auto* paperCaption = new QLabel(QStringLiteral("Paper width"));
  setStyleRole(paperCaption, QStringLiteral("field"));
  paperCaption->setBuddy(paperWidth_);
  paperRow->addWidget(paperCaption);
  paperRow->addWidget(paperWidth_);
  paperRow->addStretch(1);
  body->addLayout(paperRow);
  drawerForCard_ = new QCheckBox(kDrawerForCardText);
  drawerForCard_->setObjectName(QStringLiteral("drawerForCardCheck"));
  body->addWidget(drawerForCard_);
  connectionNote_ = label(QString(), 12, 400, QStringLiteral("neutral"));
  connectionNote_->setObjectName(QStringLiteral("connectionNote"));
  connectionNote_->setWordWrap(true);
  body->addWidget(connectionNote_);

  errorBanner_ = new ErrorBanner;
  body->addWidget(errorBanner_);
  const catalogue::FormActions actions = catalogue::addFormActions(
      body, QStringLiteral("Save printer"), QStringLiteral("savePrinterButton"),
      QStringLiteral("cancelButton"));
  saveButton_ = actions.save;
  QPushButton* cancel = actions.cancel;
  page->addWidget(formCard_);

  catalogue::bindText(this, name_, draft_, &PrinterForm::name);
  catalogue::bindText(this, host_, draft_, &PrinterForm::host);
  catalogue::bindText(this, port_, draft_, &PrinterForm::port);
  catalogue::bindText(this, address_, draft_, &PrinterForm::address);
  // The chip of a typed identifier lights up as soon as it matches.
  connect(address_, &QLineEdit::textChanged, this, [this] { _highlightChips(); });
  connect(type_, &QComboBox::currentIndexChanged, this, [this] {
    if (!draft_) return;
    const QString type = type_->currentData().toString();
    draft_->type = type.isEmpty() ? kNetwork : type;
    _redraw();
  });
  connect(isDefault_, &QCheckBox::toggled, this, [this](bool checked) {
    if (draft_) draft_->isDefault = checked;
  });
  connect(paperWidth_, &QComboBox::currentIndexChanged, this, [this] {
    if (draft_) draft_->paperColumns = paperWidth_->currentData().toInt();
  });
  connect(drawerForCard_, &QCheckBox::toggled, this, [this](bool checked) {
    if (draft_) draft_->drawerForCardAndTransfer = checked;
  });
  connect(saveButton_, &QPushButton::clicked, this, [this] { _save(); });
  connect(cancel, &QPushButton::clicked, this, [this] { _closeDraft(); });

  auto* list = new SectionCard(20);
  empty_ = label(QStringLiteral("No printers configured yet."), 13, 400, QStringLiteral("faint"));
  empty_->setObjectName(QStringLiteral("noPrinters"));
  list->bodyLayout()->addWidget(empty_);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(0);
  list->bodyLayout()->addLayout(rows_);
  testMessageLabel_ = label(QString(), 13, 400, QStringLiteral("neutral"));
  testMessageLabel_->setObjectName(QStringLiteral("testMessage"));
  testMessageLabel_->setWordWrap(true);
  list->bodyLayout()->addWidget(testMessageLabel_);
  page->addWidget(list);
  page->addStretch(1);

  _redraw();
  _refresh();
}

QList<QWidget*> PrintersScreen::printerRows() const {
  QList<QWidget*> rows;
  for (int i = 0; i < rows_->count(); ++i)
    if (QWidget* row = rows_->itemAt(i)->widget();
        row && row->objectName() == QLatin1String("printerRow") && !row->isHidden())
      rows.append(row);
  return rows;
}

void PrintersScreen::_openDraft() {
  draft_ = PrinterForm{};
  error_.clear();
  ++draftGeneration_;
  _redraw();
  name_->setFocus();
}

void PrintersScreen::_closeDraft() {
  draft_.reset();
  error_.clear();
  ++draftGeneration_;
  _redraw();
}

QCoro::Task<> PrintersScreen::_refresh() {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<PrintersScreen> self(this);
  QList<PrinterConfig> printers;
  try {
    const ApiClient::Json answer = co_await api->listPrinters();
    printers = listFromJson<PrinterConfig>(answer.at("printers"), "PrinterConfig");
  } catch (const std::exception&) {
    co_return;
  }
  if (!self) co_return;
  self->printers_ = printers;
  self->_redraw();
}

QCoro::Task<> PrintersScreen::_detectPrinters() {
  scanning_ = true;
  scanMessage_.reset();
  _redraw();
  QPointer<PrintersScreen> self(this);
  // One turn of the event loop lets "Scanning…" show before the print system is asked. The
  // question itself stays on this thread: the print system's client is not thread-safe.
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  if (!self) co_return;
  try {
    detected_ = orvanta::systemPrinters();
    if (detected_.isEmpty())
      scanMessage_ = QStringLiteral(
          "No printers detected on this PC. Make sure the Xprinter (or other USB printer) is "
          "powered on, connected, and its driver is installed as a system printer.");
  } catch (const std::exception& error) {
    // The previous scan's printers stay pickable.
    scanMessage_ =
        QStringLiteral("Could not scan for printers: ") + QString::fromUtf8(error.what());
  } catch (...) {
    scanMessage_ = QStringLiteral("Could not scan for printers: unknown error");
  }
  scanning_ = false;
  _redrawChips();
  _redraw();
}

void PrintersScreen::_pickDetected(const orvanta::SystemPrinter& printer) {
  if (!draft_) return;
  draft_->type = kUsb;
  draft_->name = printer.displayName;
  draft_->address = printer.identifier;
  _redraw();
}

QCoro::Task<> PrintersScreen::_save() {
  error_.clear();
  if (!draft_) co_return;
  const QString name = draft_->name.trimmed();
  if (name.isEmpty()) {
    error_ = QStringLiteral("Give the printer a name, e.g. \"Front counter\".");
    _redraw();
    co_return;
  }
  ApiClient* api = state_.api();
  if (!api) co_return;
  const bool network = draft_->type == kNetwork;
  const json body = {
      {"name", utf8(name)},
      {"type", utf8(draft_->type)},
      {"host", network ? json(utf8(draft_->host.trimmed())) : json(nullptr)},
      {"port", network ? portOrNull(draft_->port) : json(nullptr)},
      {"address", network ? json(nullptr) : json(utf8(draft_->address.trimmed()))},
      {"isDefault", draft_->isDefault},
      {"paperColumns", draft_->paperColumns},
      {"drawerForCardAndTransfer", draft_->drawerForCardAndTransfer},
  };
  saving_ = true;
  _redraw();
  QPointer<PrintersScreen> self(this);
  const int generation = draftGeneration_;
  std::optional<QString> failure;
  try {
    co_await api->createPrinter(body);
  } catch (const std::exception& error) {
    failure = catalogue::failureText(error);
  }
  if (!self) co_return;
  saving_ = false;
  // A draft cancelled or replaced meanwhile is left as the user has it now.
  if (generation == draftGeneration_) {
    if (failure) {
      error_ = *failure;
    } else {
      draft_.reset();
      ++draftGeneration_;
    }
  }
  _redraw();
  if (!failure) co_await _refresh();
}

QCoro::Task<> PrintersScreen::_setDefault(PrinterConfig printer) {
  ApiClient* api = state_.api();
  if (!api) co_return;
  json body = json::object();
  body["isDefault"] = true;
  QPointer<PrintersScreen> self(this);
  try {
    co_await api->updatePrinter(printer.id, body);
  } catch (const std::exception&) {
    co_return;
  }
  if (!self) co_return;
  co_await _refresh();
}

QCoro::Task<> PrintersScreen::_change(PrinterConfig printer, json body) {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<PrintersScreen> self(this);
  try {
    co_await api->updatePrinter(printer.id, body);
  } catch (const std::exception& error) {
    if (self) testMessage_ = printer.name + QStringLiteral(": ") + catalogue::failureText(error);
  }
  if (!self) co_return;
  co_await _refresh();
}

QCoro::Task<> PrintersScreen::_remove(PrinterConfig printer) {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<PrintersScreen> self(this);
  try {
    co_await api->deletePrinter(printer.id);
  } catch (const std::exception&) {
    co_return;
  }
  if (!self) co_return;
  co_await _refresh();
}

QCoro::Task<> PrintersScreen::_test(PrinterConfig printer) {
  testMessage_ = QStringLiteral("Testing ") + printer.name + QStringLiteral("…");
  _redraw();
  QPointer<PrintersScreen> self(this);
  QString outcome;
  try {
    if (printer.type == kNetwork) {
      ApiClient* api = state_.api();
      if (!api) throw std::runtime_error("Not connected to the backend.");
      co_await api->testPrinter(printer.id);
      outcome = QStringLiteral(": test print sent.");
    } else {
      // Laid out for the printer's roll, as its receipts will be.
      const std::string job = orvanta::buildReceiptEscPos(_sampleReceipt(), layoutFor(printer));
      const bool accepted = co_await orvanta::_printRawViaWin32(
          QByteArray(job.data(), static_cast<qsizetype>(job.size())), printer.name,
          printer.queueName());
      outcome =
          accepted
              ? QStringLiteral(": test print sent.")
              : QStringLiteral(": printer did not accept the job — check it is on and connected.");
    }
  } catch (const std::exception& error) {
    outcome = QStringLiteral(": ") + catalogue::failureText(error);
  }
  if (!self) co_return;
  testMessage_ = printer.name + outcome;
  _redraw();
}

json PrintersScreen::_sampleReceipt() const {
  const std::optional<BusinessSettings>& settings = state_.settings();
  const std::optional<AppUser>& user = state_.user();
  return {
      {"businessName", utf8(receiptHeading(settings))},
      {"createdAt", utf8(QDateTime::currentDateTime().toString(Qt::ISODate))},
      {"items", {{{"quantity", 1}, {"name", "Test print"}, {"lineTotal", 0}}}},
      {"subtotal", 0},
      {"taxAmount", 0},
      {"discountAmount", 0},
      {"total", 0},
      {"paymentMethod", "CASH"},
      {"amountTendered", 0},
      {"changeDue", 0},
      {"cashierName", utf8(user ? user->name : QString())},
      {"currencySymbol", utf8(settings ? settings->currencySymbol : QStringLiteral("₦"))},
  };
}

void PrintersScreen::_redraw() {
  _redrawForm();
  _redrawList();
}

void PrintersScreen::_redrawForm() {
  formCard_->setVisible(draft_.has_value());
  scanButton_->setText(scanning_ ? QStringLiteral("Scanning…") : QStringLiteral("Scan again"));
  scanButton_->setEnabled(!scanning_);
  scanProgress_->setVisible(scanning_);
  chipsBox_->setVisible(!scanning_ && !chips_.isEmpty());
  scanMessageLabel_->setText(scanMessage_.value_or(QString()));
  scanMessageLabel_->setVisible(!scanning_ && scanMessage_.has_value());
  _highlightChips();
  errorBanner_->setMessage(error_);
  catalogue::setBusyLabel(saveButton_, saving_, QStringLiteral("Save printer"));
  if (!draft_) return;

  const PrinterForm& draft = *draft_;
  showText(name_, draft.name);
  showText(host_, draft.host);
  showText(port_, draft.port);
  showText(address_, draft.address);
  {
    const QSignalBlocker blocker(type_);
    type_->setCurrentIndex(std::max(0, type_->findData(draft.type)));
  }
  {
    const QSignalBlocker blocker(isDefault_);
    isDefault_->setChecked(draft.isDefault);
  }
  {
    const QSignalBlocker blocker(paperWidth_);
    paperWidth_->setCurrentIndex(std::max(0, paperWidth_->findData(draft.paperColumns)));
  }
  {
    const QSignalBlocker blocker(drawerForCard_);
    drawerForCard_->setChecked(draft.drawerForCardAndTransfer);
  }

  const bool network = draft.type == kNetwork;
  const bool usb = draft.type == kUsb;
  networkFields_->setVisible(network);
  addressColumn_->setVisible(!network);
  const QString addressCaption = usb ? QStringLiteral("Printer identifier (auto-filled by scan)")
                                     : QStringLiteral("Bluetooth device address");
  addressLabel_->setText(addressCaption);
  address_->setAccessibleName(addressCaption);
  address_->setPlaceholderText(usb ? QStringLiteral("Pick one above, or type a system printer name")
                                   : QStringLiteral("AA:BB:CC:DD:EE:FF"));
  connectionNote_->setVisible(!network);
  connectionNote_->setText(
      usb ? QStringLiteral("USB printers are driven directly by the till app on this PC — pick the "
                           "detected printer above, no network hop needed.")
          : QStringLiteral("Bluetooth printers are paired and driven from the till app itself "
                           "(mainly Android/iOS) using the OS Bluetooth stack."));
}

void PrintersScreen::_redrawChips() {
  clearLayout(chipsGrid_);
  chips_.clear();
  for (int i = 0; i < detected_.size(); ++i) {
    const orvanta::SystemPrinter printer = detected_.at(i);
    auto* chip = button(printer.displayName, QStringLiteral("detectedChip"));
    chip->setProperty("identifier", printer.identifier);
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(chip, &QPushButton::clicked, this, [this, printer] { _pickDetected(printer); });
    chipsGrid_->addWidget(chip, i / kChipColumns, i % kChipColumns);
    chips_.append(chip);
  }
}

void PrintersScreen::_highlightChips() {
  for (QPushButton* chip : chips_) {
    const bool picked = draft_ && chip->property("identifier").toString() == draft_->address;
    const QString role = picked ? QStringLiteral("primary") : QString();
    if (chip->property("role").toString() != role || chip->icon().isNull()) {
      setStyleRole(chip, role);
      setThemedIcon(chip, QStringLiteral("print"),
                    picked ? &AppTokens::onAccent : &AppTokens::textMuted, 16);
    }
  }
}

void PrintersScreen::_redrawList() {
  empty_->setVisible(printers_.isEmpty());
  clearLayout(rows_);
  for (int i = 0; i < printers_.size(); ++i) {
    if (i > 0) rows_->addWidget(catalogue::divider());
    rows_->addWidget(_row(printers_.at(i)));
  }
  testMessageLabel_->setText(testMessage_.value_or(QString()));
  testMessageLabel_->setVisible(testMessage_.has_value());
}

QWidget* PrintersScreen::_row(const PrinterConfig& printer) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("printerRow"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 10, 0, 10);
  layout->setSpacing(8);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = new QHBoxLayout;
  title->setSpacing(8);
  auto* name = label(printer.name, 14, 600);
  name->setObjectName(QStringLiteral("rowName"));
  title->addWidget(name);
  if (printer.isDefault) {
    auto* badge = new AppBadge(QStringLiteral("Default"), BadgeTone::accent);
    badge->setObjectName(QStringLiteral("defaultBadge"));
    title->addWidget(badge);
  }
  title->addStretch(1);
  texts->addLayout(title);
  auto* detail = label(rowDetail(printer), 12, 400, QStringLiteral("faint"));
  detail->setObjectName(QStringLiteral("rowDetail"));
  texts->addWidget(detail);
  auto* settings = new QHBoxLayout;
  settings->setSpacing(8);
  QComboBox* paper = paperWidthCombo(QStringLiteral("rowPaperWidth"));
  paper->setCurrentIndex(std::max(0, paper->findData(printer.paperColumns)));
  connect(paper, &QComboBox::activated, this, [this, printer, paper] {
    _change(printer, {{"paperColumns", paper->currentData().toInt()}});
  });
  settings->addWidget(paper);
  auto* drawer = new QCheckBox(kDrawerForCardText);
  drawer->setObjectName(QStringLiteral("rowDrawerForCard"));
  drawer->setChecked(printer.drawerForCardAndTransfer);
  connect(drawer, &QCheckBox::clicked, this, [this, printer](bool checked) {
    _change(printer, {{"drawerForCardAndTransfer", checked}});
  });
  settings->addWidget(drawer);
  settings->addStretch(1);
  texts->addLayout(settings);
  layout->addLayout(texts, 1);

  auto* type = new AppBadge(printer.type, BadgeTone::neutral);
  type->setObjectName(QStringLiteral("typeBadge"));
  layout->addWidget(type, 0, Qt::AlignVCenter);
  if (!printer.isDefault) {
    auto* makeDefault = button(QStringLiteral("Make default"), QStringLiteral("makeDefaultButton"));
    connect(makeDefault, &QPushButton::clicked, this, [this, printer] { _setDefault(printer); });
    layout->addWidget(makeDefault);
  }
  if (printer.type != kBluetooth) {
    auto* test = button(QStringLiteral("Test print"), QStringLiteral("testPrintButton"));
    connect(test, &QPushButton::clicked, this, [this, printer] { _test(printer); });
    layout->addWidget(test);
  }
  auto* remove =
      button(QStringLiteral("Remove"), QStringLiteral("removeButton"), QStringLiteral("danger"));
  connect(remove, &QPushButton::clicked, this, [this, printer] { _remove(printer); });
  layout->addWidget(remove);
  return row;
}
