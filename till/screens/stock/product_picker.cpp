#include "screens/stock/product_picker.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/catalogue_answer.h"
#include "screens/common/catalogue_parts.h"
#include "screens/common/scan_catcher.h"
#include "state/app_state.h"
#include "widgets/ui.h"

ProductPicker::ProductPicker(AppState& state, QWidget* screen, QWidget* parent)
    : QWidget(parent), state_(state), scanner_(new ScanCatcher(screen)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("pickerSearchField"));
  search_->setPlaceholderText(QStringLiteral("Scan a barcode, or search by name or barcode…"));
  search_->setAccessibleName(QStringLiteral("Find a product"));
  search_->setClearButtonEnabled(true);
  layout->addWidget(search_);
  matches_ = new QVBoxLayout;
  matches_->setSpacing(2);
  layout->addLayout(matches_);
  status_ = catalogue::label({}, 13, 500, QStringLiteral("accent"));
  status_->setObjectName(QStringLiteral("pickerStatus"));
  status_->setWordWrap(true);
  status_->hide();
  layout->addWidget(status_);

  connect(search_, &QLineEdit::textChanged, this, [this] { _redrawMatches(); });
  connect(search_, &QLineEdit::returnPressed, this, [this] { _submit(); });
  connect(scanner_, &ScanCatcher::scanned, this, [this](const QString& code) { _lookUp(code); });
  _loadCatalogue();
}

void ProductPicker::setStatus(const QString& text) {
  status_->setText(text);
  status_->setVisible(!text.isEmpty());
}

QCoro::Task<> ProductPicker::_loadCatalogue() {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<ProductPicker> self(this);
  try {
    auto reading = orvanta::readCatalogue(*api, std::nullopt);
    orvanta::CatalogueAnswer answer = co_await std::move(reading);
    if (!self) co_return;
    if (answer.whole) catalogue_ = std::move(*answer.whole);
  } catch (const std::exception&) {
    co_return;  // scans still work through the lookup
  }
  _redrawMatches();
}

QCoro::Task<> ProductPicker::_lookUp(QString code) {
  code = code.trimmed();
  if (code.isEmpty()) co_return;
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<ProductPicker> self(this);
  std::optional<Product> found;
  QString failure;
  try {
    const ApiClient::Json answer = co_await api->lookupBarcode(code);
    if (answer.value("found", false)) found = Product::fromJson(answer.at("product"));
  } catch (const std::exception& error) {
    failure = catalogue::failureText(error);
  }
  if (!self) co_return;
  if (found) {
    _take(*found, true);
  } else {
    setStatus(failure.isEmpty() ? QStringLiteral("No product has the barcode \"%1\".").arg(code)
                                : failure);
  }
}

QCoro::Task<> ProductPicker::_submit() {
  const QString typed = search_->text().trimmed();
  if (typed.isEmpty()) co_return;
  // One match picks itself; otherwise what was entered is taken as a barcode.
  const QList<const Product*> matches = _matches();
  if (matches.size() == 1 && matches.first()->barcode != typed) {
    _take(*matches.first(), false);
    co_return;
  }
  co_await _lookUp(typed);
}

void ProductPicker::_take(const Product& product, bool byCode) {
  if (product.unlimitedStock) {
    setStatus(QStringLiteral("%1 has unlimited stock; its stock is not kept.").arg(product.name));
    return;
  }
  search_->clear();
  setStatus({});
  emit picked(product, byCode);
}

QList<const Product*> ProductPicker::_matches() const {
  QList<const Product*> found;
  const QString query = search_->text().trimmed().toLower();
  if (query.isEmpty()) return found;
  for (qsizetype row = catalogue_.nextMatch(query, 0);
       row < catalogue_.size() && found.size() < kMostMatches;
       row = catalogue_.nextMatch(query, row + 1)) {
    const Product& product = catalogue_[row];
    if (!product.unlimitedStock) found.append(&product);
  }
  return found;
}

void ProductPicker::_redrawMatches() {
  clearLayout(matches_);
  for (const Product* product : _matches()) {
    const QString label = product->name + (product->barcode && !product->barcode->isEmpty()
                                               ? QStringLiteral(" · ") + *product->barcode
                                               : QString());
    auto* match = catalogue::button(label, QStringLiteral("pickerMatch"), QStringLiteral("text"));
    match->setProperty("productId", product->id);
    const Product chosen = *product;
    connect(match, &QPushButton::clicked, this, [this, chosen] { _take(chosen, false); });
    matches_->addWidget(match, 0, Qt::AlignLeft);
  }
}
