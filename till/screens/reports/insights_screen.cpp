#include "screens/reports/insights_screen.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <stdexcept>

#include "models/json_read.h"
#include "screens/common/dialogs.h"
#include "screens/common/report_parts.h"
#include "state/app_state.h"
#include "widgets/ui.h"

using report_parts::numberAsIs;
using report_parts::textLabel;

namespace {

// A member that must hold a JSON number, written as it came; missing or null reads as 0.
QString numberText(const nlohmann::json& object, const char* record, const char* key) {
  const auto member = object.find(key);
  if (member == object.end() || member->is_null()) return QStringLiteral("0");
  if (!member->is_number()) throw RecordError(record, key, "expected a number");
  return numberAsIs(*member);
}

InsightsOverview::Day readDay(const RecordReader& read, const nlohmann::json& json,
                              const char* key) {
  InsightsOverview::Day day;
  const auto nested = read.nested(key);
  if (!nested) return day;
  // A backend that does not net its figures gives only the gross.
  day.netSales = nested->number("netSales", nested->number("grossSales", 0));
  day.profit = nested->number("profit", 0);
  day.transactionCount = numberText(json.at(key), "Overview.day", "transactionCount");
  day.roomTakings = nested->number("roomTakings", 0);
  return day;
}

std::optional<InsightsOverview::Change> readChange(const nlohmann::json& changes, const char* key) {
  const auto member = changes.find(key);
  if (member == changes.end() || member->is_null()) return std::nullopt;
  if (!member->is_number()) throw RecordError("Overview.percentChange", key, "expected a number");
  return InsightsOverview::Change{member->get<double>(), numberAsIs(*member)};
}

QList<ProductInsights::Entry> readEntries(const nlohmann::json& json, const char* key) {
  QList<ProductInsights::Entry> entries;
  const auto list = json.find(key);
  if (list == json.end() || list->is_null()) return entries;
  if (!list->is_array()) throw RecordError("Products", key, "expected a list");
  for (const auto& item : *list) {
    const RecordReader read("Products.entry", item);
    entries.append({read.text("name", {}), numberText(item, "Products.entry", "qtySold"),
                    read.optionalText("lastSoldAt")});
  }
  return entries;
}

}  // namespace

InsightsOverview InsightsOverview::fromJson(const nlohmann::json& json) {
  const RecordReader read("Overview", json);
  InsightsOverview overview;
  overview.today = readDay(read, json, "today");
  overview.yesterday = readDay(read, json, "yesterday");
  if (const auto changes = read.objectOrNone("percentChange")) {
    overview.salesChange = readChange(*changes, "sales");
    overview.profitChange = readChange(*changes, "profit");
  }
  return overview;
}

ProductInsights ProductInsights::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) throw RecordError("Products", "", "expected an object");
  ProductInsights insights;
  insights.topProducts = readEntries(json, "topProducts");
  insights.lowDemand = readEntries(json, "lowDemand");
  const auto low = json.find("lowStock");
  if (low != json.end() && !low->is_null()) {
    if (!low->is_array()) throw RecordError("Products", "lowStock", "expected a list");
    for (const auto& item : *low) {
      const RecordReader read("Products.lowStock", item);
      insights.lowStock.append(
          {read.text("name", {}), numberText(item, "Products.lowStock", "stockQty")});
    }
  }
  return insights;
}

InsightsScreen::InsightsScreen(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("insightsScreen"));
  QVBoxLayout* page = scrollingPage(this);

  exportButton_ = new QPushButton;
  exportButton_->setObjectName(QStringLiteral("exportButton"));
  setStyleRole(exportButton_, QStringLiteral("primary"));
  setThemedIcon(exportButton_, QStringLiteral("picture_as_pdf"), &AppTokens::onAccent);
  connect(exportButton_, &QPushButton::clicked, this, [this] { _exportPdf(); });
  page->addWidget(new PageHeader(
      QStringLiteral("Sales & insights"),
      QStringLiteral("How the business is doing today, and where to focus next."), exportButton_));

  messageLabel_ = textLabel({}, 12, 400, QStringLiteral("neutral"));
  messageLabel_->setObjectName(QStringLiteral("exportMessage"));
  messageLabel_->setWordWrap(true);
  messageLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  page->addWidget(messageLabel_);

  body_ = new QVBoxLayout;
  body_->setSpacing(16);
  page->addLayout(body_);
  page->addStretch(1);

  _redraw();
  _load();
}

QString InsightsScreen::currency() const {
  return state_.settings() ? state_.settings()->currencySymbol : kDefaultCurrencySymbol;
}

QString InsightsScreen::lastSoldText(const std::optional<QString>& lastSoldAt) {
  if (!lastSoldAt) return QStringLiteral("never sold");
  const QDateTime when = QDateTime::fromString(*lastSoldAt, Qt::ISODateWithMs);
  // A time the till cannot read is shown as it came rather than hidden.
  const QString shown = when.isValid()
                            ? when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                            : lastSoldAt->left(16);
  return QStringLiteral("last sold ") + shown;
}

QString InsightsScreen::changeText(const InsightsOverview::Change& change) {
  return (change.value >= 0 ? QStringLiteral("+") : QString()) + change.text + '%';
}

BadgeTone InsightsScreen::changeTone(const InsightsOverview::Change& change) {
  return change.value >= 0 ? BadgeTone::success : BadgeTone::danger;
}

QCoro::Task<> InsightsScreen::_load() {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<InsightsScreen> self(this);
  std::optional<InsightsOverview> overview;
  std::optional<ProductInsights> products;
  try {
    const ApiClient::Json overviewAnswer = co_await api->analyticsOverview();
    const ApiClient::Json productsAnswer = co_await api->analyticsProducts();
    overview = InsightsOverview::fromJson(overviewAnswer);
    products = ProductInsights::fromJson(productsAnswer);
  } catch (const std::exception&) {
    co_return;  // the screen keeps its header only
  }
  if (!self) co_return;
  self->overview_ = std::move(overview);
  self->products_ = std::move(products);
  self->_redraw();
}

QCoro::Task<> InsightsScreen::_exportPdf() {
  ApiClient* api = state_.api();
  if (!api || exporting_) co_return;
  exporting_ = true;
  message_.reset();
  _redraw();

  QPointer<InsightsScreen> self(this);
  std::optional<QString> message;
  try {
    const QByteArray pdf = co_await api->analyticsExportPdf();
    if (!self) co_return;
    const QString suggested = QStringLiteral("sales-insights-") +
                              QDateTime::currentDateTime().toString(Qt::ISODate).left(10) +
                              QStringLiteral(".pdf");
    QCoro::Task<std::optional<QString>> asking = dialogs::savePath(
        self, QStringLiteral("Save insights report"), suggested, QStringLiteral("pdf"));
    const std::optional<QString> path = co_await std::move(asking);
    if (!self) co_return;
    if (path) {
      QSaveFile file(*path);
      if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("%1 could not be written (%2).")
                                     .arg(*path, file.errorString())
                                     .toStdString());
      message = QStringLiteral("Saved to ") + *path;
    }
  } catch (const std::exception& failure) {
    message = QStringLiteral("Could not export: ") + QString::fromUtf8(failure.what());
  }
  if (!self) co_return;
  self->message_ = message;
  self->exporting_ = false;
  self->_redraw();
}

void InsightsScreen::_redraw() {
  exportButton_->setText(exporting_ ? QStringLiteral("Exporting…") : QStringLiteral("Export PDF"));
  exportButton_->setEnabled(!exporting_);
  messageLabel_->setText(message_.value_or(QString()));
  messageLabel_->setVisible(message_.has_value());

  clearLayout(body_);
  if (overview_) {
    body_->addWidget(_buildOverview());
    auto* net = textLabel(QStringLiteral("Sales, profit and quantities sold are net of returns."),
                          11, 400, QStringLiteral("faint"));
    net->setObjectName(QStringLiteral("netOfReturns"));
    body_->addWidget(net);
  }
  if (products_) {
    auto* lists = new QHBoxLayout;
    lists->setSpacing(16);
    auto* top =
        _buildProductList(QStringLiteral("Top-selling products"), products_->topProducts, true);
    top->setObjectName(QStringLiteral("topProducts"));
    lists->addWidget(top, 1);
    auto* slow = _buildProductList(QStringLiteral("Slow movers — plan a clearance or reorder"),
                                   products_->lowDemand, false);
    slow->setObjectName(QStringLiteral("lowDemand"));
    lists->addWidget(slow, 1);
    body_->addLayout(lists);
    body_->addWidget(_buildLowStock());
  }
}

QWidget* InsightsScreen::_buildOverview() {
  const QString symbol = currency();
  const auto vs = [](const QString& figure) {
    return QStringLiteral("vs ") + figure + QStringLiteral(" yesterday");
  };
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("overview"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);
  layout->addWidget(
      _statCard(QStringLiteral("Sales today"), money(overview_->today.netSales, symbol),
                vs(money(overview_->yesterday.netSales, symbol)), overview_->salesChange),
      1);
  layout->addWidget(
      _statCard(QStringLiteral("Profit today"), money(overview_->today.profit, symbol),
                vs(money(overview_->yesterday.profit, symbol)), overview_->profitChange),
      1);
  layout->addWidget(_statCard(QStringLiteral("Transactions"), overview_->today.transactionCount,
                              vs(overview_->yesterday.transactionCount), std::nullopt),
                    1);
  // Stays are takings too, but not goods: a hotel sees them beside its sales, not in them.
  const bool hotel =
      state_.settings() && state_.settings()->businessProfile == QLatin1String("HOTEL");
  if (hotel || overview_->today.roomTakings != 0 || overview_->yesterday.roomTakings != 0) {
    layout->addWidget(
        _statCard(QStringLiteral("Rooms today"), money(overview_->today.roomTakings, symbol),
                  vs(money(overview_->yesterday.roomTakings, symbol)), std::nullopt),
        1);
  }
  return row;
}

QWidget* InsightsScreen::_statCard(const QString& label, const QString& value, const QString& below,
                                   const std::optional<InsightsOverview::Change>& change) {
  auto* card = new SectionCard(16);
  card->setObjectName(QStringLiteral("stat:") + label);
  card->bodyLayout()->setSpacing(6);
  card->bodyLayout()->addWidget(textLabel(label, 12, 400, QStringLiteral("faint")));
  auto* valueRow = new QHBoxLayout;
  valueRow->setSpacing(8);
  auto* shown = textLabel(value, 22, 700);
  shown->setObjectName(QStringLiteral("statValue"));
  valueRow->addWidget(shown);
  if (change) {
    auto* badge = new AppBadge(changeText(*change), changeTone(*change));
    badge->setObjectName(QStringLiteral("statBadge"));
    valueRow->addWidget(badge, 0, Qt::AlignVCenter);
  }
  valueRow->addStretch(1);
  card->bodyLayout()->addLayout(valueRow);
  auto* line = textLabel(below, 11, 400, QStringLiteral("faint"));
  line->setObjectName(QStringLiteral("statBelow"));
  card->bodyLayout()->addWidget(line);
  return card;
}

QWidget* InsightsScreen::_buildProductList(const QString& title,
                                           const QList<ProductInsights::Entry>& entries,
                                           bool topSelling) {
  auto* card = new SectionCard(20);
  card->bodyLayout()->setSpacing(10);
  card->bodyLayout()->addWidget(textLabel(title, 15, 600));
  if (entries.isEmpty()) {
    auto* empty = textLabel(QStringLiteral("Nothing here yet."), 13, 400, QStringLiteral("faint"));
    empty->setObjectName(QStringLiteral("emptyList"));
    card->bodyLayout()->addWidget(empty);
  }
  for (const auto& entry : entries) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("productRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    auto* name = new ElidedLabel(entry.name);
    name->setObjectName(QStringLiteral("productName"));
    left->addWidget(name);
    auto* lastSold = textLabel(lastSoldText(entry.lastSoldAt), 11, 400, QStringLiteral("faint"));
    lastSold->setObjectName(QStringLiteral("productLastSold"));
    left->addWidget(lastSold);
    layout->addLayout(left, 1);
    auto* qty = textLabel(entry.qtySold + QStringLiteral(" sold"), 13, 500,
                          topSelling ? QStringLiteral("accent") : QStringLiteral("neutral"));
    qty->setObjectName(QStringLiteral("productQty"));
    layout->addWidget(qty);
    card->bodyLayout()->addWidget(row);
  }
  card->bodyLayout()->addStretch(1);
  return card;
}

QWidget* InsightsScreen::_buildLowStock() {
  auto* card = new SectionCard(20);
  card->setObjectName(QStringLiteral("lowStock"));
  card->bodyLayout()->setSpacing(10);
  card->bodyLayout()->addWidget(textLabel(QStringLiteral("Low stock"), 15, 600));
  if (products_->lowStock.isEmpty()) {
    auto* empty =
        textLabel(QStringLiteral("Nothing is low on stock."), 13, 400, QStringLiteral("faint"));
    empty->setObjectName(QStringLiteral("emptyList"));
    card->bodyLayout()->addWidget(empty);
  }
  for (const auto& entry : products_->lowStock) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("lowStockRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* name = new ElidedLabel(entry.name);
    name->setObjectName(QStringLiteral("productName"));
    layout->addWidget(name, 1);
    auto* badge = new AppBadge(entry.stockQty + QStringLiteral(" left"), BadgeTone::warning);
    badge->setObjectName(QStringLiteral("stockBadge"));
    layout->addWidget(badge);
    card->bodyLayout()->addWidget(row);
  }
  return card;
}
