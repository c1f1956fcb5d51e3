#include "screens/settings/scale_labels_card.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "screens/common/catalogue_parts.h"
#include "widgets/clear_layout.h"
#include "widgets/money_text.h"
#include "widgets/themed_icon.h"

using catalogue::button;
using catalogue::label;

namespace {

QSpinBox* digitsBox(const QString& objectName, const QString& tip, int low, int high, int value) {
  auto* box = new QSpinBox;
  box->setObjectName(objectName);
  box->setRange(low, high);
  box->setValue(value);
  box->setToolTip(tip);
  box->setAccessibleName(tip);
  return box;
}

QLabel* caption(const QString& text) {
  QLabel* line = label(text, 12, 400, QStringLiteral("faint"));
  return line;
}

}  // namespace

QString scaleLayoutExample(const std::vector<orvanta::ScaleLabelLayout>& layouts, std::size_t index,
                           const QString& currencySymbol) {
  const orvanta::ScaleLabelLayout& layout = layouts[index];
  // The fault of this layout alone, or of it beside the ones above it (a prefix used twice).
  const std::vector<orvanta::ScaleLabelLayout> upTo(layouts.begin(),
                                                    layouts.begin() + static_cast<long>(index) + 1);
  if (const auto problem = orvanta::scaleLayoutsProblem({layout})) {
    return QString::fromStdString(*problem);
  }
  if (const auto problem = orvanta::scaleLayoutsProblem(upTo)) {
    return QString::fromStdString(*problem);
  }
  const std::string code = orvanta::exampleScaleLabel(layout);
  const orvanta::ScaleLabelRead read = orvanta::readScaleLabel(code, {layout});
  const QString value = read.value == orvanta::ScaleValue::Weight
                            ? QString::number(read.amount(), 'f', 3) + QStringLiteral(" kg")
                            : money(read.amount(), currencySymbol);
  return QStringLiteral("e.g. %1 — item %2, %3")
      .arg(QString::fromStdString(code), QString::fromStdString(read.itemCode), value);
}

ScaleLabelsCard::ScaleLabelsCard(std::vector<orvanta::ScaleLabelLayout>& layouts,
                                 QString currencySymbol, QWidget* parent)
    : SectionCard(20, parent), layouts_(layouts), symbol_(std::move(currencySymbol)) {
  setObjectName(QStringLiteral("scaleLabelsCard"));
  QVBoxLayout* body = bodyLayout();
  body->setSpacing(10);
  body->addWidget(label(QStringLiteral("Scale labels"), 16, 600));
  QLabel* intro =
      caption(QStringLiteral("Labels whose code starts with 20–29 carry a weight or a price. Each "
                             "layout: prefix, item code digits, value digits, and whether the "
                             "value has its own check digit."));
  intro->setWordWrap(true);
  body->addWidget(intro);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(12);
  body->addLayout(rows_);
  QPushButton* add = button(QStringLiteral("Add layout"), QStringLiteral("addScaleLayoutButton"));
  connect(add, &QPushButton::clicked, this, [this] {
    // The next prefix no layout has, with the usual 5 + 5 split.
    int prefix = 20;
    for (int candidate = 29; candidate >= 20; --candidate) {
      bool used = false;
      for (const auto& layout : layouts_) used = used || layout.prefix == candidate;
      if (!used) prefix = candidate;
    }
    layouts_.push_back({prefix, 5, 5, orvanta::ScaleValue::Weight, false});
    _rebuild();
    Q_EMIT edited();
  });
  body->addWidget(add, 0, Qt::AlignLeft);
  _rebuild();
}

void ScaleLabelsCard::_rebuild() {
  clearLayout(rows_);
  examples_.clear();
  for (std::size_t i = 0; i < layouts_.size(); ++i) {
    const orvanta::ScaleLabelLayout& layout = layouts_[i];
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("scaleLayoutRow"));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* fields = new QHBoxLayout;
    fields->setSpacing(6);
    QSpinBox* prefix = digitsBox(QStringLiteral("scalePrefixBox"), QStringLiteral("Prefix"), 20, 29,
                                 layout.prefix);
    QSpinBox* item = digitsBox(QStringLiteral("scaleItemDigitsBox"),
                               QStringLiteral("Item code digits"), 1, 9, layout.itemDigits);
    QSpinBox* value = digitsBox(QStringLiteral("scaleValueDigitsBox"),
                                QStringLiteral("Value digits"), 1, 9, layout.valueDigits);
    auto* kind = new QComboBox;
    kind->setObjectName(QStringLiteral("scaleValueKindBox"));
    kind->setAccessibleName(QStringLiteral("Value"));
    kind->addItem(QStringLiteral("Weight (kg)"));
    kind->addItem(QStringLiteral("Price"));
    kind->setCurrentIndex(layout.value == orvanta::ScaleValue::Price ? 1 : 0);
    auto* check = new QCheckBox(QStringLiteral("Check digit"));
    check->setObjectName(QStringLiteral("scaleCheckDigitBox"));
    check->setToolTip(QStringLiteral("The value carries its own price/weight check digit"));
    check->setChecked(layout.valueCheckDigit);
    auto* remove = new QPushButton;
    remove->setObjectName(QStringLiteral("removeScaleLayoutButton"));
    remove->setProperty("role", QStringLiteral("icon"));
    remove->setToolTip(QStringLiteral("Remove layout"));
    remove->setAccessibleName(QStringLiteral("Remove layout"));
    remove->setFixedSize(26, 26);
    setThemedIcon(remove, QStringLiteral("close"), &AppTokens::textMuted, 16);
    fields->addWidget(prefix);
    fields->addWidget(item);
    fields->addWidget(value);
    fields->addWidget(kind, 1);
    fields->addWidget(check);
    fields->addWidget(remove);
    column->addLayout(fields);
    QLabel* example = caption({});
    example->setObjectName(QStringLiteral("scaleLayoutExample"));
    example->setWordWrap(true);
    example->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(example);
    examples_.append(example);
    rows_->addWidget(row);

    const auto changed = [this, i, prefix, item, value, kind, check] {
      if (i >= layouts_.size()) return;
      layouts_[i] = {
          prefix->value(), item->value(), value->value(),
          kind->currentIndex() == 1 ? orvanta::ScaleValue::Price : orvanta::ScaleValue::Weight,
          check->isChecked()};
      _redrawExamples();
      Q_EMIT edited();
    };
    connect(prefix, &QSpinBox::valueChanged, this, changed);
    connect(item, &QSpinBox::valueChanged, this, changed);
    connect(value, &QSpinBox::valueChanged, this, changed);
    connect(kind, &QComboBox::currentIndexChanged, this, changed);
    connect(check, &QCheckBox::toggled, this, changed);
    connect(remove, &QPushButton::clicked, this, [this, i] {
      if (i >= layouts_.size()) return;
      layouts_.erase(layouts_.begin() + static_cast<long>(i));
      // The row that was clicked goes once its click is over.
      QMetaObject::invokeMethod(
          this, [this] { _rebuild(); }, Qt::QueuedConnection);
      Q_EMIT edited();
    });
  }
  _redrawExamples();
}

void ScaleLabelsCard::_redrawExamples() {
  for (qsizetype i = 0; i < examples_.size() && static_cast<std::size_t>(i) < layouts_.size();
       ++i) {
    examples_[i]->setText(scaleLayoutExample(layouts_, static_cast<std::size_t>(i), symbol_));
  }
}
