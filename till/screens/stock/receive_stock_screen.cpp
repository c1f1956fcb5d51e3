#include "screens/stock/receive_stock_screen.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

#include "screens/common/catalogue_parts.h"
#include "screens/common/dialogs.h"
#include "screens/common/pricing.h"
#include "screens/common/wait_until_closed.h"
#include "screens/stock/delivery_dialog.h"
#include "screens/stock/product_picker.h"
#include "state/app_state.h"
#include "widgets/ui.h"

using catalogue::button;
using catalogue::label;
using catalogue::labelledField;

namespace {

using Json = nlohmann::json;

// What a line field holds as the backend takes it: a number, or null for the backend to refuse
// with the line's own label.
Json typedNumber(const QString& text) {
  const std::optional<double> value = catalogue::readNumber(text);
  return value ? Json(*value) : Json();
}

double lineTotal(const ReceiveStockScreen::Line& line) {
  const double total =
      catalogue::readNumberOr0(line.quantity) * catalogue::readNumberOr0(line.unitCost);
  return std::round(total * 100) / 100;
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw std::runtime_error(QStringLiteral("%1 could not be written (%2).")
                                 .arg(path, file.errorString())
                                 .toStdString());
}

}  // namespace

ReceiveStockScreen::ReceiveStockScreen(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("receiveStockScreen"));
  QVBoxLayout* page = scrollingPage(this);
  page->addWidget(new PageHeader(
      QStringLiteral("Receive stock"),
      QStringLiteral("Scan or search the products that came in, check quantities and costs, then "
                     "receive them.")));

  auto* documentCard = new SectionCard(20);
  auto* documentRow = new QHBoxLayout;
  documentRow->setSpacing(12);
  auto* vendorColumn = new QVBoxLayout;
  vendorColumn->setSpacing(4);
  auto* vendorCaption = new QLabel(QStringLiteral("Vendor"));
  setStyleRole(vendorCaption, QStringLiteral("field"));
  vendorColumn->addWidget(vendorCaption);
  vendor_ = new QComboBox;
  vendor_->setObjectName(QStringLiteral("receiveVendorCombo"));
  vendor_->setAccessibleName(QStringLiteral("Vendor"));
  vendorColumn->addWidget(vendor_);
  documentRow->addLayout(vendorColumn, 1);
  invoice_ = labelledField(documentRow, QStringLiteral("Vendor's invoice number"),
                           QStringLiteral("invoiceField"));
  note_ = labelledField(documentRow, QStringLiteral("Note (optional)"), QStringLiteral("noteField"),
                        false, 2);
  documentCard->bodyLayout()->addLayout(documentRow);
  page->addWidget(documentCard);

  auto* linesCard = new SectionCard(20);
  QVBoxLayout* linesBody = linesCard->bodyLayout();
  linesBody->setSpacing(10);
  picker_ = new ProductPicker(state_, this);
  linesBody->addWidget(picker_);
  connect(picker_, &ProductPicker::picked, this, [this](const Product& product) { _add(product); });
  setFocusProxy(picker_->searchField());

  auto* heads = new QHBoxLayout;
  heads->setSpacing(12);
  heads->addWidget(label(QStringLiteral("Product"), 12, 600, QStringLiteral("faint")), 1);
  for (const auto& [text, width] : {std::pair{QStringLiteral("Quantity received"), 120},
                                    {QStringLiteral("Unit cost"), 120},
                                    {QStringLiteral("Line total"), 120},
                                    {QString(), 80}}) {
    auto* head = label(text, 12, 600, QStringLiteral("faint"));
    head->setFixedWidth(width);
    heads->addWidget(head);
  }
  linesBody->addLayout(heads);
  empty_ = label(QStringLiteral("No products yet: scan one, or search for it above."), 13, 400,
                 QStringLiteral("faint"));
  empty_->setObjectName(QStringLiteral("receiveEmpty"));
  linesBody->addWidget(empty_);
  lineRows_ = new QVBoxLayout;
  lineRows_->setSpacing(0);
  linesBody->addLayout(lineRows_);
  total_ = label({}, 15, 600);
  total_->setObjectName(QStringLiteral("receiveTotal"));
  total_->setAlignment(Qt::AlignRight);
  linesBody->addWidget(total_);
  errorBanner_ = new ErrorBanner;
  linesBody->addWidget(errorBanner_);
  receiveButton_ =
      button(QStringLiteral("Receive"), QStringLiteral("receiveButton"), QStringLiteral("primary"));
  linesBody->addWidget(receiveButton_, 0, Qt::AlignLeft);
  connect(receiveButton_, &QPushButton::clicked, this, [this] { _receive(); });
  page->addWidget(linesCard);

  auto* listCard = new SectionCard(20);
  listCard->bodyLayout()->addWidget(label(QStringLiteral("Deliveries received"), 15, 600));
  deliveryMessageLabel_ = label({}, 13, 500, QStringLiteral("accent"));
  deliveryMessageLabel_->setObjectName(QStringLiteral("deliveryMessage"));
  deliveryMessageLabel_->setWordWrap(true);
  listCard->bodyLayout()->addWidget(deliveryMessageLabel_);
  deliveryRows_ = new QVBoxLayout;
  deliveryRows_->setSpacing(0);
  listCard->bodyLayout()->addLayout(deliveryRows_);
  page->addWidget(listCard);
  page->addStretch(1);

  connect(&state_, &AppState::changed, this, [this] { _redraw(); });
  _redraw();
  _loadVendors();
  _loadDeliveries();
}

QString ReceiveStockScreen::_currencySymbol() const {
  return state_.settings() ? state_.settings()->currencySymbol : kDefaultCurrencySymbol;
}

QCoro::Task<> ReceiveStockScreen::_loadVendors() {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<ReceiveStockScreen> self(this);
  QList<Vendor> vendors;
  try {
    const ApiClient::Json answer = co_await api->listVendors();
    vendors = listFromJson<Vendor>(answer.at("vendors"), "Vendor");
  } catch (const std::exception&) {
    co_return;
  }
  if (!self) co_return;
  vendors_ = vendors;
  const QVariant chosen = vendor_->currentData();
  const QSignalBlocker blocker(vendor_);
  vendor_->clear();
  vendor_->addItem(QStringLiteral("Choose the vendor…"), QString());
  for (const Vendor& vendor : vendors_) vendor_->addItem(vendor.name, vendor.id);
  vendor_->setCurrentIndex(std::max(0, vendor_->findData(chosen)));
}

QCoro::Task<> ReceiveStockScreen::_loadDeliveries() {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<ReceiveStockScreen> self(this);
  QList<Delivery> deliveries;
  try {
    const ApiClient::Json answer = co_await api->listDeliveries();
    deliveries = listFromJson<Delivery>(answer.at("deliveries"), "Delivery");
  } catch (const std::exception&) {
    co_return;  // the list stays as it was
  }
  if (!self) co_return;
  deliveries_ = deliveries;
  _redrawDeliveries();
}

// A product already on the delivery gets one more (a scanner burst is one item); a new one comes
// with one and the product's cost price.
void ReceiveStockScreen::_add(const Product& product) {
  error_.clear();
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    if (line.product.id != product.id) continue;
    const double quantity = catalogue::readNumberOr0(line.quantity) + 1;
    line.quantity = quantityText(quantity);
    {
      const QSignalBlocker blocker(quantityFields_[i]);
      quantityFields_[i]->setText(line.quantity);
    }
    picker_->setStatus(
        QStringLiteral("%1: %2 received.").arg(product.name, quantityText(quantity)));
    _redrawTotals();
    errorBanner_->setMessage(error_);
    return;
  }
  lines_.append({product, QStringLiteral("1"),
                 product.costPrice > 0 ? QString::number(product.costPrice, 'f', 2) : QString()});
  picker_->setStatus(QStringLiteral("%1 added.").arg(product.name));
  _redraw();
}

QCoro::Task<> ReceiveStockScreen::_receive() {
  ApiClient* api = state_.api();
  if (!api || receiving_) co_return;
  error_.clear();
  Json lines = Json::array();
  for (const Line& line : lines_) {
    lines.push_back({{"productId", line.product.id.toStdString()},
                     {"quantity", typedNumber(line.quantity)},
                     {"unitCost", typedNumber(line.unitCost)}});
  }
  const QString vendorId = vendor_->currentData().toString();
  Json body = {{"vendorId", vendorId.isEmpty() ? Json() : Json(vendorId.toStdString())},
               {"invoiceNumber", invoice_->text().trimmed().toStdString()},
               {"note", note_->text().trimmed().toStdString()},
               {"lines", std::move(lines)}};
  receiving_ = true;
  _redraw();
  QPointer<ReceiveStockScreen> self(this);
  std::optional<Delivery> received;
  QString failure;
  try {
    const ApiClient::Json answer = co_await api->receiveDelivery(std::move(body));
    received = Delivery::fromJson(answer.at("delivery"));
  } catch (const std::exception& error) {
    failure = catalogue::failureText(error);
  }
  if (!self) co_return;
  receiving_ = false;
  error_ = failure;
  if (received) {
    lines_.clear();
    invoice_->clear();
    note_->clear();
    picker_->setStatus({});
    showNotice(this, QStringLiteral("Received %1 line(s) from %2.")
                         .arg(received->lineCount)
                         .arg(received->vendorName));
  }
  _redraw();
  if (received) {
    co_await _loadDeliveries();
    // Cost prices follow the delivery: the next search shows them.
    if (self) co_await self->picker_->_loadCatalogue();
  }
}

QCoro::Task<> ReceiveStockScreen::_openDelivery(QString id) {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<ReceiveStockScreen> self(this);
  std::optional<Delivery> delivery;
  try {
    const ApiClient::Json answer = co_await api->getDelivery(id);
    delivery = Delivery::fromJson(answer.at("delivery"));
  } catch (const std::exception& error) {
    if (self) showNotice(self, catalogue::failureText(error));
    co_return;
  }
  if (!self) co_return;
  QPointer<DeliveryDialog> dialog = new DeliveryDialog(*delivery, _currencySymbol(), this);
  connect(dialog, &DeliveryDialog::pdfWanted, this,
          [this, dialog, summary = *delivery] { _savePdf(summary, dialog.data()); });
  co_await waitUntilClosed(dialog);
  if (dialog) dialog->deleteLater();
}

QCoro::Task<> ReceiveStockScreen::_savePdf(Delivery delivery, QPointer<QWidget> over) {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<ReceiveStockScreen> self(this);
  std::optional<QString> message;
  try {
    const QByteArray pdf = co_await api->deliveryPdf(delivery.id);
    if (!self) co_return;
    const QString suggested =
        QStringLiteral("delivery-") + delivery.createdAt.left(10) + QStringLiteral(".pdf");
    QWidget* parent = over ? over.data() : static_cast<QWidget*>(self);
    QCoro::Task<std::optional<QString>> asking = dialogs::savePath(
        parent, QStringLiteral("Save delivery note"), suggested, QStringLiteral("pdf"));
    const std::optional<QString> path = co_await std::move(asking);
    if (!self) co_return;
    if (path) {
      writeFile(*path, pdf);
      message = QStringLiteral("Saved to ") + *path;
    }
  } catch (const std::exception& failure) {
    message = QStringLiteral("Could not save the PDF: ") + catalogue::failureText(failure);
  }
  if (!self || !message) co_return;
  // Asked from an open delivery: the outcome shows there too, not only behind it.
  if (over) showNotice(over, *message);
  deliveryMessage_ = *message;
  _redrawDeliveries();
}

void ReceiveStockScreen::_redraw() {
  _redrawLines();
  errorBanner_->setMessage(error_);
  catalogue::setBusyLabel(receiveButton_, receiving_, QStringLiteral("Receive"),
                          QStringLiteral("Receiving…"));
  _redrawDeliveries();
}

void ReceiveStockScreen::_redrawLines() {
  clearLayout(lineRows_);
  quantityFields_.clear();
  lineTotals_.clear();
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    if (i > 0) lineRows_->addWidget(catalogue::divider());
    lineRows_->addWidget(_lineRow(i));
  }
  empty_->setVisible(lines_.isEmpty());
  _redrawTotals();
}

void ReceiveStockScreen::_redrawTotals() {
  double total = 0;
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    const double amount = lineTotal(lines_[i]);
    total += amount;
    if (i < lineTotals_.size()) lineTotals_[i]->setText(money(amount, _currencySymbol()));
  }
  total_->setText(QStringLiteral("%1 line(s) · Total cost %2")
                      .arg(lines_.size())
                      .arg(money(std::round(total * 100) / 100, _currencySymbol())));
  total_->setVisible(!lines_.isEmpty());
}

QWidget* ReceiveStockScreen::_lineRow(qsizetype index) {
  const Line& line = lines_[index];
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("receiveLine"));
  row->setProperty("productId", line.product.id);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 6, 0, 6);
  layout->setSpacing(12);
  auto* name = catalogue::elidedLabel(line.product.name, 14, 600);
  name->setObjectName(QStringLiteral("lineName"));
  layout->addWidget(name, 1);

  const QString productId = line.product.id;
  const auto field = [&](const QString& text, const char* objectName, const QString& accessible,
                         QString Line::*member) {
    auto* edit = new QLineEdit(text);
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setAccessibleName(accessible + QStringLiteral(", ") + line.product.name);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    edit->setFixedWidth(120);
    connect(edit, &QLineEdit::textChanged, this, [this, productId, member](const QString& typed) {
      for (Line& held : lines_)
        if (held.product.id == productId) held.*member = typed;
      _redrawTotals();
    });
    layout->addWidget(edit);
    return edit;
  };
  quantityFields_.append(field(line.quantity, "lineQuantityField",
                               QStringLiteral("Quantity received"), &Line::quantity));
  field(line.unitCost, "lineCostField", QStringLiteral("Unit cost"), &Line::unitCost);
  auto* total = label({}, 14, 500);
  total->setObjectName(QStringLiteral("lineTotal"));
  total->setFixedWidth(120);
  layout->addWidget(total);
  lineTotals_.append(total);
  auto* remove =
      button(QStringLiteral("Remove"), QStringLiteral("lineRemoveButton"), QStringLiteral("text"));
  remove->setFixedWidth(80);
  connect(remove, &QPushButton::clicked, this, [this, productId] {
    lines_.removeIf([&](const Line& held) { return held.product.id == productId; });
    _redraw();
  });
  layout->addWidget(remove);
  return row;
}

void ReceiveStockScreen::_redrawDeliveries() {
  deliveryMessageLabel_->setText(deliveryMessage_);
  deliveryMessageLabel_->setVisible(!deliveryMessage_.isEmpty());
  clearLayout(deliveryRows_);
  if (deliveries_.isEmpty()) {
    deliveryRows_->addWidget(
        label(QStringLiteral("No deliveries received yet."), 13, 400, QStringLiteral("faint")));
    return;
  }
  for (qsizetype i = 0; i < deliveries_.size(); ++i) {
    if (i > 0) deliveryRows_->addWidget(catalogue::divider());
    deliveryRows_->addWidget(_deliveryRow(deliveries_.at(i)));
  }
}

QWidget* ReceiveStockScreen::_deliveryRow(const Delivery& delivery) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("deliveryRow"));
  row->setProperty("deliveryId", delivery.id);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 8, 0, 8);
  layout->setSpacing(12);
  auto* time = label(localTimeText(delivery.createdAt), 13, 400, QStringLiteral("faint"));
  time->setObjectName(QStringLiteral("deliveryTime"));
  time->setMinimumWidth(120);
  layout->addWidget(time);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* vendor = catalogue::elidedLabel(delivery.vendorName, 14, 600);
  vendor->setObjectName(QStringLiteral("deliveryVendor"));
  texts->addWidget(vendor);
  auto* who = catalogue::elidedLabel(
      QStringLiteral("Received by ") + delivery.createdByName +
          (delivery.invoiceNumber ? QStringLiteral(" · invoice ") + *delivery.invoiceNumber
                                  : QString()),
      12, 400, QStringLiteral("faint"));
  who->setObjectName(QStringLiteral("deliveryWho"));
  texts->addWidget(who);
  layout->addLayout(texts, 1);
  auto* lines = label(delivery.lineCount == 1 ? QStringLiteral("1 line")
                                              : QStringLiteral("%1 lines").arg(delivery.lineCount),
                      13);
  lines->setObjectName(QStringLiteral("deliveryLines"));
  layout->addWidget(lines);
  auto* total = label(money(delivery.totalCost, _currencySymbol()), 14, 600);
  total->setObjectName(QStringLiteral("deliveryTotal"));
  layout->addWidget(total);
  auto* open = button(QStringLiteral("Open"), QStringLiteral("openDeliveryButton"));
  connect(open, &QPushButton::clicked, this, [this, id = delivery.id] { _openDelivery(id); });
  layout->addWidget(open);
  auto* pdf = button(QStringLiteral("PDF"), QStringLiteral("deliveryPdfButton"));
  pdf->setToolTip(QStringLiteral("Save the delivery note as a PDF"));
  connect(pdf, &QPushButton::clicked, this, [this, delivery] { _savePdf(delivery); });
  layout->addWidget(pdf);
  return row;
}
