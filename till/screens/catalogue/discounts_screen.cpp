#include "screens/catalogue/discounts_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "screens/common/catalogue_parts.h"
#include "screens/common/dialogs.h"
#include "screens/common/pricing.h"
#include "state/app_state.h"
#include "widgets/ui.h"

using catalogue::button;
using catalogue::label;
using catalogue::labelledField;

namespace {

const QString kPercent = QStringLiteral("PERCENT");
const QString kFlat = QStringLiteral("FLAT");

}  // namespace

DiscountsScreen::DiscountsScreen(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("discountsScreen"));
  QVBoxLayout* page = scrollingPage(this);

  auto* add = button(QStringLiteral("Add rule"), QStringLiteral("addRuleButton"),
                     QStringLiteral("primary"));
  connect(add, &QPushButton::clicked, this, [this] { _openDraft(); });
  page->addWidget(new PageHeader(
      QStringLiteral("Discounts"),
      QStringLiteral("Spend-threshold discounts apply automatically at checkout — the "
                     "best-qualifying rule wins unless the cashier types a larger discount."),
      add));

  formCard_ = new SectionCard(20);
  formCard_->setObjectName(QStringLiteral("ruleForm"));
  QVBoxLayout* body = formCard_->bodyLayout();
  body->setSpacing(12);
  body->addWidget(label(QStringLiteral("New discount rule"), 16, 600));
  auto* first = new QHBoxLayout;
  first->setSpacing(12);
  name_ = labelledField(first, QStringLiteral("Rule name"), QStringLiteral("ruleNameField"));
  minAmount_ =
      labelledField(first, QStringLiteral("Minimum spend"), QStringLiteral("minSpendField"), true);
  body->addLayout(first);
  // The captions are found once their rows hang in the card.
  minAmountLabel_ = formCard_->findChild<QLabel*>(QStringLiteral("minSpendFieldLabel"));

  auto* second = new QHBoxLayout;
  second->setSpacing(12);
  auto* typeColumn = new QVBoxLayout;
  typeColumn->setSpacing(4);
  auto* typeCaption = new QLabel(QStringLiteral("Discount type"));
  setStyleRole(typeCaption, QStringLiteral("field"));
  typeColumn->addWidget(typeCaption);
  type_ = new QComboBox;
  type_->setObjectName(QStringLiteral("discountTypeCombo"));
  type_->setAccessibleName(QStringLiteral("Discount type"));
  type_->addItem(QStringLiteral("Percent off"), kPercent);
  type_->addItem(QStringLiteral("Flat amount off"), kFlat);
  typeColumn->addWidget(type_);
  second->addLayout(typeColumn, 1);
  value_ = labelledField(second, QStringLiteral("Discount (%)"),
                         QStringLiteral("discountValueField"), true);
  body->addLayout(second);
  valueLabel_ = formCard_->findChild<QLabel*>(QStringLiteral("discountValueFieldLabel"));

  errorBanner_ = new ErrorBanner;
  body->addWidget(errorBanner_);
  const catalogue::FormActions actions =
      catalogue::addFormActions(body, QStringLiteral("Save rule"), QStringLiteral("saveRuleButton"),
                                QStringLiteral("cancelButton"));
  saveButton_ = actions.save;
  QPushButton* cancel = actions.cancel;
  page->addWidget(formCard_);

  connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (draft_) draft_->name = text;
  });
  connect(minAmount_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (draft_) draft_->minAmount = text;
  });
  connect(value_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (draft_) draft_->discountValue = text;
  });
  connect(type_, &QComboBox::currentIndexChanged, this, [this] {
    if (!draft_) return;
    // An empty choice counts as a percentage.
    const QString type = type_->currentData().toString();
    draft_->discountType = type.isEmpty() ? kPercent : type;
    _redraw();
  });
  connect(saveButton_, &QPushButton::clicked, this, [this] { _save(); });
  connect(cancel, &QPushButton::clicked, this, [this] {
    draft_.reset();
    error_.clear();
    ++draftGeneration_;
    _redraw();
  });

  auto* list = new SectionCard(20);
  empty_ = label(QStringLiteral("No discount rules yet — every sale goes through at full price."),
                 13, 400, QStringLiteral("faint"));
  empty_->setObjectName(QStringLiteral("noRules"));
  list->bodyLayout()->addWidget(empty_);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(0);
  list->bodyLayout()->addLayout(rows_);
  page->addWidget(list);
  page->addStretch(1);

  connect(&state_, &AppState::changed, this, [this] { _redraw(); });
  _redraw();
  _refresh();
}

QList<QWidget*> DiscountsScreen::ruleRows() const {
  QList<QWidget*> rows;
  for (int i = 0; i < rows_->count(); ++i)
    if (QWidget* row = rows_->itemAt(i)->widget();
        row && row->objectName() == QLatin1String("ruleRow") && !row->isHidden())
      rows.append(row);
  return rows;
}

QString DiscountsScreen::_currencySymbol() const {
  return state_.settings() ? state_.settings()->currencySymbol : kDefaultCurrencySymbol;
}

void DiscountsScreen::_openDraft() {
  draft_ = RuleForm{};
  error_.clear();
  ++draftGeneration_;
  for (QLineEdit* field : {name_, minAmount_, value_}) {
    const QSignalBlocker blocker(field);
    field->clear();
  }
  {
    const QSignalBlocker blocker(type_);
    type_->setCurrentIndex(0);
  }
  _redraw();
  name_->setFocus();
}

QCoro::Task<> DiscountsScreen::_refresh() {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<DiscountsScreen> self(this);
  QList<DiscountRule> rules;
  try {
    const ApiClient::Json answer = co_await api->listDiscounts();
    rules = listFromJson<DiscountRule>(answer.at("rules"), "DiscountRule");
  } catch (const std::exception&) {
    co_return;
  }
  if (!self) co_return;
  self->rules_ = rules;
  self->_redraw();
}

QCoro::Task<> DiscountsScreen::_save() {
  error_.clear();
  if (!draft_) co_return;
  const QString name = draft_->name.trimmed();
  const std::optional<double> minAmount = catalogue::readNumber(draft_->minAmount);
  const std::optional<double> value = catalogue::readNumber(draft_->discountValue);
  if (name.isEmpty()) {
    error_ = QStringLiteral("Give this rule a name, e.g. \"Bulk buyer discount\".");
  } else if (!minAmount || *minAmount < 0) {
    error_ = QStringLiteral("Enter a valid minimum spend amount.");
  } else if (!value || *value <= 0) {
    error_ = QStringLiteral("Enter a valid discount value.");
  }
  if (!error_.isEmpty()) {
    _redraw();
    co_return;
  }
  ApiClient* api = state_.api();
  if (!api) co_return;
  const nlohmann::json body = {
      {"name", name.toStdString()},
      {"minAmount", *minAmount},
      {"discountType", draft_->discountType.toStdString()},
      {"discountValue", *value},
      {"active", true},
  };
  saving_ = true;
  _redraw();
  QPointer<DiscountsScreen> self(this);
  const int generation = draftGeneration_;
  std::optional<QString> failure;
  try {
    co_await api->createDiscount(body);
  } catch (const std::exception& error) {
    failure = catalogue::failureText(error);
  }
  if (!self) co_return;
  saving_ = false;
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

QCoro::Task<> DiscountsScreen::_toggleActive(DiscountRule rule) {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<DiscountsScreen> self(this);
  try {
    nlohmann::json body = nlohmann::json::object();
    body["active"] = !rule.active;
    co_await api->updateDiscount(rule.id, std::move(body));
  } catch (const std::exception&) {
    co_return;
  }
  if (!self) co_return;
  co_await _refresh();
}

QCoro::Task<> DiscountsScreen::_remove(DiscountRule rule) {
  QPointer<DiscountsScreen> self(this);
  dialogs::Question question{
      QStringLiteral("Remove discount rule?"),
      QStringLiteral("Remove \"%1\"? This won't affect past sales.").arg(rule.name),
      QStringLiteral("Remove")};
  QCoro::Task<bool> asking = dialogs::confirm(this, std::move(question));
  const bool confirmed = co_await std::move(asking);
  if (!self || !confirmed) co_return;
  ApiClient* api = state_.api();
  if (!api) co_return;
  try {
    co_await api->deleteDiscount(rule.id);
  } catch (const std::exception&) {
    co_return;
  }
  if (!self) co_return;
  co_await _refresh();
}

void DiscountsScreen::_redraw() {
  const QString symbol = _currencySymbol();
  formCard_->setVisible(draft_.has_value());
  if (minAmountLabel_) minAmountLabel_->setText(QStringLiteral("Minimum spend (%1)").arg(symbol));
  const bool flat = draft_ && draft_->discountType == kFlat;
  if (valueLabel_)
    valueLabel_->setText(flat ? QStringLiteral("Discount (%1)").arg(symbol)
                              : QStringLiteral("Discount (%)"));
  errorBanner_->setMessage(error_);
  catalogue::setBusyLabel(saveButton_, saving_, QStringLiteral("Save rule"));

  empty_->setVisible(rules_.isEmpty());
  clearLayout(rows_);
  for (int i = 0; i < rules_.size(); ++i) {
    if (i > 0) rows_->addWidget(catalogue::divider());
    rows_->addWidget(_row(rules_.at(i)));
  }
}

QWidget* DiscountsScreen::_row(const DiscountRule& rule) {
  const QString symbol = _currencySymbol();
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("ruleRow"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 10, 0, 10);
  layout->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* name = label(rule.name, 14, 600);
  name->setObjectName(QStringLiteral("rowName"));
  texts->addWidget(name);
  const QString value = catalogue::wholeNumberText(rule.discountValue);
  const QString off = rule.discountType == kFlat ? symbol + value + QStringLiteral(" off")
                                                 : value + QStringLiteral("% off");
  auto* terms = label(QStringLiteral("Spend ") + symbol +
                          catalogue::wholeNumberText(rule.minAmount) + QStringLiteral("+ → ") + off,
                      12, 400, QStringLiteral("faint"));
  terms->setObjectName(QStringLiteral("rowTerms"));
  texts->addWidget(terms);
  layout->addLayout(texts, 1);

  auto* badge = new AppBadge(rule.active ? QStringLiteral("Active") : QStringLiteral("Disabled"),
                             rule.active ? BadgeTone::success : BadgeTone::neutral);
  badge->setObjectName(QStringLiteral("rowBadge"));
  layout->addWidget(badge);
  auto* toggle = button(rule.active ? QStringLiteral("Disable") : QStringLiteral("Enable"),
                        QStringLiteral("toggleButton"));
  connect(toggle, &QPushButton::clicked, this, [this, rule] { _toggleActive(rule); });
  layout->addWidget(toggle);
  auto* remove =
      button(QStringLiteral("Remove"), QStringLiteral("removeButton"), QStringLiteral("danger"));
  connect(remove, &QPushButton::clicked, this, [this, rule] { _remove(rule); });
  layout->addWidget(remove);
  return row;
}
