#include "screens/common/catalogue_parts.h"

#include <QHBoxLayout>

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "api/api_exception.h"
#include "screens/common/report_parts.h"
#include "theme/app_theme.h"
#include "widgets/elided_label.h"

namespace catalogue {

namespace {

QLabel* styled(QLabel* result, int pixelSize, int weight, const QString& tone) {
  result->setTextFormat(Qt::PlainText);
  QFont font = result->font();
  font.setPixelSize(pixelSize);
  font.setWeight(static_cast<QFont::Weight>(weight));
  result->setFont(font);
  if (!tone.isEmpty()) setStyleProperty(result, "tone", tone);
  return result;
}

}  // namespace

QLabel* elidedLabel(const QString& text, int pixelSize, int weight, const QString& tone) {
  return styled(new ElidedLabel(text), pixelSize, weight, tone);
}

QLabel* label(const QString& text, int pixelSize, int weight, const QString& tone) {
  return styled(new QLabel(text), pixelSize, weight, tone);
}

QFrame* divider() {
  auto* line = new QFrame;
  line->setFixedHeight(1);
  setStyleRole(line, QStringLiteral("divider"));
  return line;
}

QLineEdit* labelledField(QBoxLayout* into, const QString& labelText, const QString& objectName,
                         bool number, int stretch) {
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  auto* caption = new QLabel(labelText);
  caption->setObjectName(objectName + QStringLiteral("Label"));
  setStyleRole(caption, QStringLiteral("field"));
  column->addWidget(caption);
  auto* field = new QLineEdit;
  field->setObjectName(objectName);
  field->setAccessibleName(labelText);
  if (number) field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  caption->setBuddy(field);
  column->addWidget(field);
  into->addLayout(column, stretch);
  return field;
}

QPushButton* button(const QString& text, const QString& objectName, const QString& role) {
  auto* result = new QPushButton(text);
  result->setObjectName(objectName);
  result->setAutoDefault(false);
  if (!role.isEmpty()) setStyleRole(result, role);
  return result;
}

FormActions addFormActions(QBoxLayout* into, const QString& saveText, const QString& saveName,
                           const QString& cancelName) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  FormActions actions{button(saveText, saveName, QStringLiteral("primary")),
                      button(QStringLiteral("Cancel"), cancelName)};
  row->addWidget(actions.save);
  row->addWidget(actions.cancel);
  row->addStretch(1);
  into->addLayout(row);
  return actions;
}

void setBusyLabel(QPushButton* button, bool busy, const QString& idleText,
                  const QString& busyText) {
  button->setText(busy ? busyText : idleText);
  button->setEnabled(!busy);
}

}  // namespace catalogue
