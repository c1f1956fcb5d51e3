#include "theme/app_theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include "theme/fonts.h"
#include "theme/style_sheet.h"

namespace {

constexpr int kFadeMs = 200;

struct Current {
  AppTokens tokens = AppTokens::emeraldLight();
  Brightness brightness = Brightness::light;
  bool applied = false;
};

Current& current() {
  static Current state;
  return state;
}

// Lays a snapshot of each visible window over it and fades the snapshot out, so the new colours
// appear to blend in rather than snap.
void crossFadeVisibleWindows() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || window->isMinimized()) continue;
    if (window->windowType() != Qt::Window && window->windowType() != Qt::Dialog) continue;
    auto* snapshot = new QLabel(window);
    snapshot->setObjectName(QStringLiteral("themeFade"));
    snapshot->setAttribute(Qt::WA_TransparentForMouseEvents);
    snapshot->setPixmap(window->grab());
    snapshot->setGeometry(window->rect());
    auto* effect = new QGraphicsOpacityEffect(snapshot);
    snapshot->setGraphicsEffect(effect);
    snapshot->show();
    snapshot->raise();
    auto* fade = new QPropertyAnimation(effect, "opacity", snapshot);
    fade->setDuration(kFadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    QObject::connect(fade, &QPropertyAnimation::finished, snapshot, &QObject::deleteLater);
    fade->start();
  }
}

// The wheel over a closed drop-down scrolls the form around it instead of changing the choice
// (a cashier scrolling a long form would otherwise change fields without noticing). A filtered
// event is not handed on to the parents, so it goes to the nearest scroll area from here.
class ComboWheelGuard : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* combo = qobject_cast<QComboBox*>(watched);
    if (event->type() != QEvent::Wheel || combo == nullptr)
      return QObject::eventFilter(watched, event);
    for (QWidget* up = combo->parentWidget(); up != nullptr; up = up->parentWidget()) {
      if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
        QCoreApplication::sendEvent(area->viewport(), event);
        break;
      }
    }
    event->accept();
    return true;
  }
};

}  // namespace

AppTheme buildTheme(const AppTokens& tokens, Brightness brightness) {
  return AppTheme{tokens, brightness, buildPalette(tokens), buildStyleSheet(tokens, brightness)};
}

void applyTheme(const AppTheme& theme, ThemeTransition transition) {
  Current& now = current();
  if (now.applied && now.tokens == theme.tokens && now.brightness == theme.brightness) return;

  if (!now.applied) {
    // Fusion draws every control from the palette, so unstyled parts follow the tokens too.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
      QApplication::setStyle(fusion);
    }
    loadFonts();
    QApplication::setFont(uiFont(14));
    qApp->installEventFilter(new ComboWheelGuard(qApp));
  } else if (transition == ThemeTransition::animated) {
    crossFadeVisibleWindows();
  }

  now.tokens = theme.tokens;
  now.brightness = theme.brightness;
  now.applied = true;
  QApplication::setPalette(theme.palette);
  qApp->setStyleSheet(theme.styleSheet);
  emit themeNotifier()->themeChanged();
}

const AppTokens& tokensOf() {
  return current().tokens;
}

Brightness currentBrightness() {
  return current().brightness;
}

ThemeNotifier* themeNotifier() {
  static ThemeNotifier* notifier = new ThemeNotifier(qApp);
  return notifier;
}

void setStyleProperty(QWidget* widget, const char* name, const QVariant& value) {
  widget->setProperty(name, value);
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}
