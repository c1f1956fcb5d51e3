/*
 * Provides icons for buttons and labels. A button gets a painted icon that is redrawn on each
 * theme change, while a label holds the ligature text and leaves its colour to style properties.
 */
#include "widgets/themed_icon.h"

#include <QAbstractButton>
#include <QLabel>

#include "theme/app_theme.h"
#include "theme/icons.h"

void setThemedIcon(QAbstractButton* button, const QString& ligatureName, TokenColor color,
                   int size) {
  // Captures the token member, not a colour, so each run reads the current theme's value.
  auto paint = [button, ligatureName, color, size] {
    button->setIcon(icon(ligatureName, tokensOf().*color, size));
    button->setIconSize(QSize(size, size));
  };
  paint();
  // One connection per button: a later call replaces the glyph rather than stacking repaints.
  const QVariant old = button->property("orvantaIconConnection");
  if (old.isValid()) QObject::disconnect(old.value<QMetaObject::Connection>());
  // With the button as context, Qt drops the connection when the button is destroyed, so paint
  // never meets a dead pointer.
  const QMetaObject::Connection connection =
      QObject::connect(themeNotifier(), &ThemeNotifier::themeChanged, button, paint);
  button->setProperty("orvantaIconConnection", QVariant::fromValue(connection));
}

QLabel* makeIconLabel(const QString& ligatureName, int size, const QString& tone) {
  auto* label = new QLabel(ligatureName);
  label->setProperty("role", QStringLiteral("icon"));
  if (!tone.isEmpty()) label->setProperty("tone", tone);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setFixedSize(size, size);
  if (size != 20) label->setStyleSheet(QStringLiteral("font-size: %1px;").arg(size));
  return label;
}
