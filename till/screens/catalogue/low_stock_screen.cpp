#include "screens/catalogue/low_stock_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "screens/common/catalogue_parts.h"
#include "screens/common/pricing.h"
#include "state/app_state.h"
#include "widgets/ui.h"

using catalogue::label;

LowStockScreen::LowStockScreen(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("lowStockScreen"));
  QVBoxLayout* page = scrollingPage(this);
  page->addWidget(
      new PageHeader(QStringLiteral("Low stock overview"),
                     QStringLiteral("Items at or below their configured reorder threshold.")));
  auto* list = new SectionCard(20);
  empty_ =
      label(QStringLiteral("Nothing is low on stock right now."), 13, 400, QStringLiteral("faint"));
  empty_->setObjectName(QStringLiteral("noLowStock"));
  list->bodyLayout()->addWidget(empty_);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(0);
  list->bodyLayout()->addLayout(rows_);
  page->addWidget(list);
  page->addStretch(1);

  _redraw();
  _load();
}

QList<QWidget*> LowStockScreen::productRows() const {
  QList<QWidget*> rows;
  for (int i = 0; i < rows_->count(); ++i)
    if (QWidget* row = rows_->itemAt(i)->widget();
        row && row->objectName() == QLatin1String("lowStockRow") && !row->isHidden())
      rows.append(row);
  return rows;
}

QCoro::Task<> LowStockScreen::_load() {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<LowStockScreen> self(this);
  QList<Product> products;
  try {
    const ApiClient::Json answer = co_await api->lowStockProducts();
    products = listFromJson<Product>(answer.at("products"), "Product");
  } catch (const std::exception&) {
    co_return;
  }
  if (!self) co_return;
  self->products_ = products;
  self->_redraw();
}

void LowStockScreen::_redraw() {
  empty_->setVisible(products_.isEmpty());
  clearLayout(rows_);
  for (int i = 0; i < products_.size(); ++i) {
    if (i > 0) rows_->addWidget(catalogue::divider());
    rows_->addWidget(_row(products_.at(i)));
  }
}

QWidget* LowStockScreen::_row(const Product& product) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("lowStockRow"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 10, 0, 10);
  layout->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* name = catalogue::elidedLabel(product.name, 14, 600);
  name->setObjectName(QStringLiteral("rowName"));
  texts->addWidget(name);
  const QString barcode = product.barcode.value_or(QString());
  const QString category = product.categoryName.value_or(QString());
  auto* meta = catalogue::elidedLabel(
      (barcode.isEmpty() ? QStringLiteral("no barcode") : barcode) + QStringLiteral(" · ") +
          (category.isEmpty() ? QStringLiteral("uncategorized") : category),
      12, 400, QStringLiteral("faint"));
  meta->setObjectName(QStringLiteral("rowMeta"));
  texts->addWidget(meta);
  layout->addLayout(texts, 1);

  auto* threshold =
      label(QStringLiteral("threshold ") + catalogue::wholeNumberText(product.lowStockThreshold),
            12, 400, QStringLiteral("faint"));
  threshold->setObjectName(QStringLiteral("rowThreshold"));
  layout->addWidget(threshold);
  auto* badge = new AppBadge(catalogue::wholeNumberText(product.stockQty) + QStringLiteral(" left"),
                             BadgeTone::warning);
  badge->setObjectName(QStringLiteral("rowBadge"));
  layout->addWidget(badge);
  return row;
}
