#include "screens/common/form_parts.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "theme/app_theme.h"
#include "theme/icons.h"

void setThemedActionIcon(QAction* action, const QString& ligatureName, TokenColor color) {
  auto paint = [action, ligatureName, color] {
    action->setIcon(icon(ligatureName, tokensOf().*color, 18));
  };
  paint();
  const QVariant old = action->property("orvantaIconConnection");
  if (old.isValid()) QObject::disconnect(old.value<QMetaObject::Connection>());
  const QMetaObject::Connection connection =
      QObject::connect(themeNotifier(), &ThemeNotifier::themeChanged, action, paint);
  action->setProperty("orvantaIconConnection", QVariant::fromValue(connection));
}

QLineEdit* addLabelledField(QVBoxLayout* layout, const QString& label, const QString& glyph,
                            const QString& objectName) {
  auto* caption = new QLabel(label);
  caption->setProperty("role", QStringLiteral("field"));
  auto* field = new QLineEdit;
  field->setObjectName(objectName);
  field->setAccessibleName(label);
  caption->setBuddy(field);
  auto* lead = field->addAction(QIcon(), QLineEdit::LeadingPosition);
  setThemedActionIcon(lead, glyph, &AppTokens::textMuted);
  layout->addWidget(caption);
  layout->addSpacing(4);
  layout->addWidget(field);
  return field;
}

QLabel* spacedCaption(const QString& text, const QString& role) {
  auto* label = new QLabel(text);
  label->setProperty("role", role);
  QFont font = label->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  label->setFont(font);
  return label;
}

QLabel* styledLabel(const QString& text, const QString& css, const char* objectName) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  if (!css.isEmpty()) label->setStyleSheet(css);
  if (objectName != nullptr) label->setObjectName(QString::fromLatin1(objectName));
  return label;
}
