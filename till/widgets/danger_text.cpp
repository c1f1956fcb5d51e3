/*
 * Gives the button its own style sheet, rebuilt on each theme change for as long as the button
 * exists.
 */
#include "widgets/danger_text.h"

#include <QPushButton>

#include "theme/app_theme.h"

void paintDangerText(QPushButton* button) {
  const auto paint = [button] {
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; }").arg(tokensOf().danger.name()));
  };
  paint();
  QObject::connect(themeNotifier(), &ThemeNotifier::themeChanged, button, paint);
}
