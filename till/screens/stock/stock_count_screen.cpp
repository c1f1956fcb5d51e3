#include "screens/stock/stock_count_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include "screens/common/catalogue_parts.h"
#include "screens/common/dialogs.h"
#include "screens/common/pricing.h"
#include "screens/stock/product_picker.h"
#include "state/app_state.h"
#include "widgets/ui.h"

using catalogue::button;
using catalogue::label;

namespace {

using Json = nlohmann::json;

constexpr int kNumberColumn = 110;

QString optionalQuantity(const std::optional<double>& value, bool signedText = false) {
  if (!value) return QStringLiteral("—");
  return signedText ? signedQuantityText(*value) : quantityText(*value);
}

}  // namespace

StockCountScreen::StockCountScreen(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("stockCountScreen"));
  QVBoxLayout* page = scrollingPage(this);
  page->addWidget(new PageHeader(
      QStringLiteral("Stock count"),
      QStringLiteral("Count the shelves: scan each item, or type what you counted. Nothing changes "
                     "in stock until you post the count.")));

  auto* startCard = new SectionCard(20);
  auto* startRow = new QHBoxLayout;
  startRow->setSpacing(12);
  scope_ = new QComboBox;
  scope_->setObjectName(QStringLiteral("countScopeCombo"));
  scope_->setAccessibleName(QStringLiteral("What to count"));
  startRow->addWidget(scope_, 1);
  startButton_ = button(QStringLiteral("Start count"), QStringLiteral("startCountButton"),
                        QStringLiteral("primary"));
  startRow->addWidget(startButton_);
  startCard->bodyLayout()->addLayout(startRow);
  page->addWidget(startCard);
  connect(startButton_, &QPushButton::clicked, this, [this] { _start(); });

  countPanel_ = new SectionCard(20);
  countPanel_->setObjectName(QStringLiteral("countPanel"));
  QVBoxLayout* body = countPanel_->bodyLayout();
  body->setSpacing(10);
  title_ = label({}, 16, 600);
  title_->setObjectName(QStringLiteral("countTitle"));
  body->addWidget(title_);
  facts_ = label({}, 12, 400, QStringLiteral("faint"));
  facts_->setObjectName(QStringLiteral("countFacts"));
  body->addWidget(facts_);
  picker_ = new ProductPicker(state_, this);
  body->addWidget(picker_);
  connect(picker_, &ProductPicker::picked, this,
          [this](const Product& product, bool byCode) { _picked(product, byCode); });
  auto* totals = new QHBoxLayout;
  progress_ = label({}, 13, 500);
  progress_->setObjectName(QStringLiteral("countProgress"));
  totals->addWidget(progress_);
  totals->addStretch(1);
  variance_ = label({}, 15, 600);
  variance_->setObjectName(QStringLiteral("countVariance"));
  totals->addWidget(variance_);
  body->addLayout(totals);

  auto* heads = new QHBoxLayout;
  heads->setSpacing(12);
  heads->addWidget(label(QStringLiteral("Product"), 12, 600, QStringLiteral("faint")), 1);
  for (const QString& text : {QStringLiteral("Expected"), QStringLiteral("Counted"),
                              QStringLiteral("Difference"), QStringLiteral("At cost")}) {
    auto* head = label(text, 12, 600, QStringLiteral("faint"));
    head->setFixedWidth(kNumberColumn);
    head->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    heads->addWidget(head);
  }
  body->addLayout(heads);
  lineRows_ = new QVBoxLayout;
  lineRows_->setSpacing(0);
  body->addLayout(lineRows_);
  more_ = label({}, 12, 400, QStringLiteral("faint"));
  more_->setObjectName(QStringLiteral("countMore"));
  more_->setWordWrap(true);
  body->addWidget(more_);
  errorBanner_ = new ErrorBanner;
  body->addWidget(errorBanner_);
  auto* actions = new QHBoxLayout;
  postButton_ = button(QStringLiteral("Post count"), QStringLiteral("postCountButton"),
                       QStringLiteral("primary"));
  closeButton_ = button(QStringLiteral("Close"), QStringLiteral("closeCountButton"));
  actions->addWidget(postButton_);
  actions->addWidget(closeButton_);
  actions->addStretch(1);
  body->addLayout(actions);
  page->addWidget(countPanel_);
  connect(postButton_, &QPushButton::clicked, this, [this] { _post(); });
  connect(closeButton_, &QPushButton::clicked, this, [this] {
    count_.reset();
    error_.clear();
    picker_->setStatus({});
    _redraw();
  });

  auto* listCard = new SectionCard(20);
  listCard->bodyLayout()->addWidget(label(QStringLiteral("Counts"), 15, 600));
  countRows_ = new QVBoxLayout;
  countRows_->setSpacing(0);
  listCard->bodyLayout()->addLayout(countRows_);
  page->addWidget(listCard);
  page->addStretch(1);

  scope_->addItem(QStringLiteral("All tracked products"), QStringLiteral("ALL"));
  connect(&state_, &AppState::changed, this, [this] { _redraw(); });
  _redraw();
  _loadScopes();
  _loadCounts();
}

QString StockCountScreen::_currencySymbol() const {
  return state_.settings() ? state_.settings()->currencySymbol : kDefaultCurrencySymbol;
}

QCoro::Task<> StockCountScreen::_loadScopes() {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<StockCountScreen> self(this);
  QList<Category> categories;
  QList<Vendor> vendors;
  try {
    const ApiClient::Json categoryAnswer = co_await api->listCategories();
    categories = listFromJson<Category>(categoryAnswer.at("categories"), "Category");
    const ApiClient::Json vendorAnswer = co_await api->listVendors();
    vendors = listFromJson<Vendor>(vendorAnswer.at("vendors"), "Vendor");
  } catch (const std::exception&) {
    co_return;  // all products can still be counted
  }
  if (!self) co_return;
  categories_ = categories;
  vendors_ = vendors;
  const QVariant chosen = scope_->currentData();
  scope_->clear();
  scope_->addItem(QStringLiteral("All tracked products"), QStringLiteral("ALL"));
  for (const Category& category : categories_)
    scope_->addItem(QStringLiteral("Category: ") + category.name,
                    QStringLiteral("CATEGORY:") + category.id);
  for (const Vendor& vendor : vendors_)
    scope_->addItem(QStringLiteral("Vendor: ") + vendor.name,
                    QStringLiteral("VENDOR:") + vendor.id);
  scope_->setCurrentIndex(std::max(0, scope_->findData(chosen)));
}

QCoro::Task<> StockCountScreen::_loadCounts() {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<StockCountScreen> self(this);
  QList<StockCount> counts;
  try {
    const ApiClient::Json answer = co_await api->listCounts();
    counts = listFromJson<StockCount>(answer.at("counts"), "StockCount");
  } catch (const std::exception&) {
    co_return;
  }
  if (!self) co_return;
  counts_ = counts;
  _redrawCounts();
}

QCoro::Task<> StockCountScreen::_start() {
  ApiClient* api = state_.api();
  if (!api || busy_ > 0) co_return;
  const QString chosen = scope_->currentData().toString();
  const qsizetype colon = chosen.indexOf(QLatin1Char(':'));
  Json body = {{"scope", (colon < 0 ? chosen : chosen.left(colon)).toStdString()}};
  if (colon >= 0) body["scopeId"] = chosen.mid(colon + 1).toStdString();
  ++busy_;
  error_.clear();
  _redraw();
  QPointer<StockCountScreen> self(this);
  std::optional<StockCount> started;
  QString failure;
  try {
    const ApiClient::Json answer = co_await api->startCount(std::move(body));
    started = StockCount::fromJson(answer.at("count"));
  } catch (const std::exception& error) {
    failure = catalogue::failureText(error);
  }
  if (!self) co_return;
  --busy_;
  if (started) {
    count_ = std::move(started);
    pickedId_.clear();
  } else {
    showNotice(this, failure);
  }
  _redraw();
  if (started) {
    picker_->searchField()->setFocus(Qt::OtherFocusReason);
    co_await _loadCounts();
  }
}

QCoro::Task<> StockCountScreen::_open(QString id) {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<StockCountScreen> self(this);
  std::optional<StockCount> opened;
  QString failure;
  try {
    const ApiClient::Json answer = co_await api->getCount(id);
    opened = StockCount::fromJson(answer.at("count"));
  } catch (const std::exception& error) {
    failure = catalogue::failureText(error);
  }
  if (!self) co_return;
  if (!opened) {
    showNotice(this, failure);
    co_return;
  }
  count_ = std::move(opened);
  pickedId_.clear();
  error_.clear();
  picker_->setStatus({});
  _redraw();
  if (count_->isOpen()) picker_->searchField()->setFocus(Qt::OtherFocusReason);
}

// One entry: {"add": 1} for a scan, {"counted": n} for a typed figure. The answer is that line
// and the count's new totals; a refusal keeps the count as it was and says why.
QCoro::Task<> StockCountScreen::_enter(QString productId, Json entry) {
  ApiClient* api = state_.api();
  if (!api || !count_ || !count_->isOpen()) co_return;
  const QString countId = count_->id;
  entry["productId"] = productId.toStdString();
  ++busy_;
  QPointer<StockCountScreen> self(this);
  std::optional<StockCountEntry> entered;
  QString failure;
  try {
    const ApiClient::Json answer = co_await api->enterCounted(countId, std::move(entry));
    entered = StockCountEntry::fromJson(answer);
  } catch (const std::exception& error) {
    failure = catalogue::failureText(error);
  }
  if (!self) co_return;
  --busy_;
  // Another count opened meanwhile is not this answer's to change.
  if (!count_ || count_->id != countId) co_return;
  error_ = failure;
  if (entered) count_->apply(*entered);
  _redrawCount();
}

QCoro::Task<> StockCountScreen::_post() {
  ApiClient* api = state_.api();
  if (!api || !count_ || !count_->isOpen() || busy_ > 0) co_return;
  const QString countId = count_->id;
  QPointer<StockCountScreen> self(this);
  dialogs::Question question{
      QStringLiteral("Post this count?"),
      QStringLiteral("The stock of the %1 counted product(s) is set to what was counted (a "
                     "variance of %2 at cost). Sales made since each was counted stay sold. This "
                     "cannot be undone.")
          .arg(count_->countedLines)
          .arg(money(count_->varianceValue, _currencySymbol())),
      QStringLiteral("Post count"), QStringLiteral("Cancel"), false};
  QCoro::Task<bool> asking = dialogs::confirm(this, std::move(question));
  const bool confirmed = co_await std::move(asking);
  if (!self || !confirmed || !count_ || count_->id != countId) co_return;
  ++busy_;
  error_.clear();
  _redraw();
  std::optional<StockCount> posted;
  QString failure;
  try {
    const ApiClient::Json answer = co_await api->postCount(countId);
    posted = StockCount::fromJson(answer.at("count"));
  } catch (const std::exception& error) {
    failure = catalogue::failureText(error);
  }
  if (!self) co_return;
  --busy_;
  error_ = failure;
  if (posted && count_ && count_->id == countId) count_ = std::move(posted);
  if (posted) showNotice(this, QStringLiteral("Count posted; stock now follows it."));
  _redraw();
  co_await _loadCounts();
}

void StockCountScreen::_picked(const Product& product, bool byCode) {
  if (!count_ || !count_->isOpen()) return;
  const bool inCount =
      std::any_of(count_->lines.cbegin(), count_->lines.cend(),
                  [&](const StockCountLine& l) { return l.productId == product.id; });
  if (!inCount) {
    picker_->setStatus(QStringLiteral("%1 is not part of this count.").arg(product.name));
    return;
  }
  pickedId_ = product.id;
  if (byCode) {
    picker_->setStatus(QStringLiteral("%1: one more counted.").arg(product.name));
    _enter(product.id, Json{{"add", 1}});
    return;
  }
  // Found by name: its line comes first, ready for the figure.
  _redrawLines();
  if (const auto it = lineWidgets_.constFind(product.id);
      it != lineWidgets_.cend() && it->counted) {
    it->counted->setFocus(Qt::OtherFocusReason);
    it->counted->selectAll();
  }
}

void StockCountScreen::_typed(const QString& productId, QLineEdit* field) {
  if (!count_ || !count_->isOpen()) return;
  const QString typed = field->text().trimmed();
  if (typed.isEmpty()) return;
  for (const StockCountLine& line : count_->lines) {
    if (line.productId != productId) continue;
    // Leaving a field that was not changed sends nothing.
    if (line.counted && quantityText(*line.counted) == typed) return;
  }
  picker_->setStatus({});
  // On its way: from here the field follows the count again until something else is typed.
  field->setModified(false);
  const std::optional<double> figure = catalogue::readNumber(typed);
  // Not a number: the backend refuses it in its own words.
  _enter(productId, Json{{"counted", figure ? Json(*figure) : Json(typed.toStdString())}});
}

void StockCountScreen::_redraw() {
  startButton_->setEnabled(busy_ == 0);
  _redrawCount();
  _redrawCounts();
}

void StockCountScreen::_redrawCount() {
  countPanel_->setVisible(count_.has_value());
  if (!count_) {
    clearLayout(lineRows_);
    lineWidgets_.clear();
    shownIds_.clear();
    return;
  }
  const bool open = count_->isOpen();
  title_->setText((open ? QStringLiteral("Counting — ") : QStringLiteral("Posted count — ")) +
                  count_->scopeText());
  QString facts = QStringLiteral("Started %1 by %2")
                      .arg(localTimeText(count_->createdAt), count_->createdByName);
  if (count_->postedAt)
    facts += QStringLiteral(" · posted %1 by %2")
                 .arg(localTimeText(*count_->postedAt), count_->postedByName.value_or(QString()));
  facts_->setText(facts);
  picker_->setVisible(open);
  progress_->setText(
      QStringLiteral("%1 of %2 counted").arg(count_->countedLines).arg(count_->lines.size()));
  variance_->setText(QStringLiteral("Variance %1 · %2")
                         .arg(signedQuantityText(count_->varianceQty),
                              money(count_->varianceValue, _currencySymbol())));
  errorBanner_->setMessage(error_);
  postButton_->setVisible(open);
  postButton_->setEnabled(busy_ == 0);
  _redrawLines();
}

// Which lines show, in order: the product last found, then the counted ones, then the rest, up
// to kMostLinesShown.
QStringList StockCountScreen::_shownIds() const {
  QStringList ids;
  if (!count_) return ids;
  if (!pickedId_.isEmpty()) ids << pickedId_;
  for (int pass = 0; pass < 2; ++pass) {
    for (const StockCountLine& line : count_->lines) {
      if (ids.size() >= kMostLinesShown) return ids;
      if (line.counted.has_value() != (pass == 0) || line.productId == pickedId_) continue;
      ids << line.productId;
    }
  }
  return ids;
}

void StockCountScreen::_redrawLines() {
  const QStringList ids = _shownIds();
  QHash<QString, const StockCountLine*> byId;
  for (const StockCountLine& line : count_->lines) byId.insert(line.productId, &line);
  // The same lines as before keep their widgets, so a figure being typed is not lost when
  // another entry's answer arrives; only their texts change.
  const bool open = count_->isOpen();
  if (ids != shownIds_ || open != shownOpen_) {
    clearLayout(lineRows_);
    lineWidgets_.clear();
    for (qsizetype i = 0; i < ids.size(); ++i) {
      if (i > 0) lineRows_->addWidget(catalogue::divider());
      LineWidgets widgets = _lineRow(*byId.value(ids[i]));
      lineRows_->addWidget(widgets.row);
      lineWidgets_.insert(ids[i], widgets);
    }
    shownIds_ = ids;
    shownOpen_ = open;
  }
  for (const QString& id : ids) _fillLine(*byId.value(id), lineWidgets_[id]);
  const qsizetype hidden = count_->lines.size() - ids.size();
  more_->setText(hidden > 0 ? QStringLiteral("%1 more product(s) not shown: scan or search to "
                                             "find one.")
                                  .arg(hidden)
                            : QString());
  more_->setVisible(hidden > 0);
}

StockCountScreen::LineWidgets StockCountScreen::_lineRow(const StockCountLine& line) {
  LineWidgets widgets{};
  widgets.row = new QWidget;
  widgets.row->setObjectName(QStringLiteral("countLine"));
  widgets.row->setProperty("productId", line.productId);
  auto* layout = new QHBoxLayout(widgets.row);
  layout->setContentsMargins(0, 6, 0, 6);
  layout->setSpacing(12);
  auto* name = catalogue::elidedLabel(line.productName, 14, 600);
  name->setObjectName(QStringLiteral("countLineName"));
  layout->addWidget(name, 1);
  const auto number = [&](const char* objectName) {
    auto* cell = label({}, 14);
    cell->setObjectName(QString::fromLatin1(objectName));
    cell->setFixedWidth(kNumberColumn);
    cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(cell);
    return cell;
  };
  widgets.expected = number("countExpected");
  if (count_ && count_->isOpen()) {
    widgets.counted = new QLineEdit;
    widgets.counted->setObjectName(QStringLiteral("countedField"));
    widgets.counted->setAccessibleName(QStringLiteral("Counted, ") + line.productName);
    widgets.counted->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    widgets.counted->setAlignment(Qt::AlignRight);
    widgets.counted->setFixedWidth(kNumberColumn);
    QLineEdit* field = widgets.counted;
    const QString id = line.productId;
    connect(field, &QLineEdit::editingFinished, this, [this, id, field] { _typed(id, field); });
    layout->addWidget(field);
  } else {
    widgets.countedText = number("countedText");
  }
  widgets.difference = number("countDifference");
  widgets.value = number("countDifferenceValue");
  return widgets;
}

void StockCountScreen::_fillLine(const StockCountLine& line, LineWidgets& widgets) {
  widgets.expected->setText(optionalQuantity(line.expected));
  const QString counted = line.counted ? quantityText(*line.counted) : QString();
  // A figure being typed stays as typed; otherwise the field follows the count (a scan while the
  // cursor is in it adds one there too, and leaving the field then sends nothing).
  if (widgets.counted && (!widgets.counted->hasFocus() || !widgets.counted->isModified()))
    widgets.counted->setText(counted);
  if (widgets.countedText)
    widgets.countedText->setText(counted.isEmpty() ? QStringLiteral("—") : counted);
  widgets.difference->setText(optionalQuantity(line.difference, true));
  widgets.value->setText(line.differenceValue ? money(*line.differenceValue, _currencySymbol())
                                              : QStringLiteral("—"));
  const QString tone = line.difference && *line.difference < 0   ? QStringLiteral("danger")
                       : line.difference && *line.difference > 0 ? QStringLiteral("success")
                                                                 : QString();
  for (QLabel* cell : {widgets.difference, widgets.value}) setStyleProperty(cell, "tone", tone);
}

void StockCountScreen::_redrawCounts() {
  clearLayout(countRows_);
  if (counts_.isEmpty()) {
    countRows_->addWidget(
        label(QStringLiteral("No counts yet."), 13, 400, QStringLiteral("faint")));
    return;
  }
  for (qsizetype i = 0; i < counts_.size(); ++i) {
    if (i > 0) countRows_->addWidget(catalogue::divider());
    countRows_->addWidget(_countRow(counts_.at(i)));
  }
}

QWidget* StockCountScreen::_countRow(const StockCount& count) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("countRow"));
  row->setProperty("countId", count.id);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 8, 0, 8);
  layout->setSpacing(12);
  auto* time = label(localTimeText(count.createdAt), 13, 400, QStringLiteral("faint"));
  time->setObjectName(QStringLiteral("countRowTime"));
  time->setMinimumWidth(120);
  layout->addWidget(time);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* scope = catalogue::elidedLabel(count.scopeText(), 14, 600);
  scope->setObjectName(QStringLiteral("countRowScope"));
  texts->addWidget(scope);
  QString who = QStringLiteral("Started by ") + count.createdByName;
  if (count.postedAt) who += QStringLiteral(" · posted ") + localTimeText(*count.postedAt);
  auto* whoLabel = catalogue::elidedLabel(who, 12, 400, QStringLiteral("faint"));
  whoLabel->setObjectName(QStringLiteral("countRowWho"));
  texts->addWidget(whoLabel);
  layout->addLayout(texts, 1);
  auto* status = new AppBadge(count.isOpen() ? QStringLiteral("Open") : QStringLiteral("Posted"),
                              count.isOpen() ? BadgeTone::warning : BadgeTone::neutral);
  status->setObjectName(QStringLiteral("countRowStatus"));
  layout->addWidget(status);
  auto* open = button(count.isOpen() ? QStringLiteral("Resume") : QStringLiteral("Open"),
                      QStringLiteral("openCountButton"));
  connect(open, &QPushButton::clicked, this, [this, id = count.id] { _open(id); });
  layout->addWidget(open);
  return row;
}
