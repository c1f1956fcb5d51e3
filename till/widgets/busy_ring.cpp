/*
 * Paints a turning arc and swaps it in and out of push buttons. The animation is started by the
 * show event and stopped by the hide event; each step stores an angle and asks for a repaint.
 * setButtonBusy() keeps the idle state in dynamic properties on the button, and a direct child
 * ring is itself the busy flag.
 */
#include "widgets/busy_ring.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

#include "theme/app_theme.h"

namespace {
constexpr int kTurnMs = 900;
constexpr char kIdleText[] = "orvantaIdleText";
constexpr char kIdleEnabled[] = "orvantaIdleEnabled";
constexpr char kIdleMinWidth[] = "orvantaIdleMinWidth";
}  // namespace

BusyRing::BusyRing(int diameter, QWidget* parent)
    : QWidget(parent), diameter_(diameter), spin_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("busyRing"));
  setFixedSize(diameter, diameter);
  // Clicks on the ring go to the widget beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  spin_->setStartValue(0);
  spin_->setEndValue(360);
  spin_->setDuration(kTurnMs);
  // -1 loops until stop() is called.
  spin_->setLoopCount(-1);
  connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    angle_ = value.toInt();
    update();
  });
  connect(themeNotifier(), &ThemeNotifier::themeChanged, this, qOverload<>(&QWidget::update));
}

void BusyRing::setColor(const QColor& color) {
  color_ = color;
  update();
}

bool BusyRing::isSpinning() const {
  return spin_->state() == QAbstractAnimation::Running;
}

void BusyRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The stroke grows with the ring but is at least 2 px: diameter 18 gives 2, 36 gives 4.
  const qreal width = qMax(2.0, diameter_ / 9.0);
  QPen pen(color_.isValid() ? color_ : tokensOf().accent, width);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // Half the stroke falls outside the rectangle, so the inset keeps it within the widget: diameter
  // 18 leaves a 14 by 14 box at (2, 2).
  const QRectF ring = QRectF(rect()).adjusted(width, width, -width, -width);
  // A three-quarter arc that turns; Qt angles are sixteenths of a degree, counter-clockwise.
  painter.drawArc(ring, -angle_ * 16, 270 * 16);
}

void BusyRing::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  spin_->start();
}

void BusyRing::hideEvent(QHideEvent* event) {
  spin_->stop();
  QWidget::hideEvent(event);
}

bool isButtonBusy(const QPushButton* button) {
  return button->findChild<BusyRing*>(QStringLiteral("busyRing"), Qt::FindDirectChildrenOnly);
}

void setButtonBusy(QPushButton* button, bool busy) {
  // Without this check a second busy=true would save the empty text and the disabled state as the
  // idle ones.
  if (busy == isButtonBusy(button)) return;
  if (busy) {
    button->setProperty(kIdleText, button->text());
    button->setProperty(kIdleEnabled, button->isEnabled());
    button->setProperty(kIdleMinWidth, button->minimumWidth());
    // Keep the width the text gave it, so the layout does not jump.
    button->setMinimumWidth(qMax(button->minimumWidth(), button->width()));
    button->setText(QString());
    button->setEnabled(false);
    auto* ring = new BusyRing(18, button);
    if (button->property("role").toString() == QLatin1String("primary")) {
      ring->setColor(tokensOf().onAccent);
      // A colour set explicitly does not follow the theme, so it is set again on each change. With
      // the ring as context, the connection ends when the ring is deleted.
      QObject::connect(themeNotifier(), &ThemeNotifier::themeChanged, ring,
                       [ring] { ring->setColor(tokensOf().onAccent); });
    }
    // The layout outlives the ring and is reused the next time, as a widget can have only one.
    auto* layout = button->layout() ? button->layout() : new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ring);
    layout->setAlignment(ring, Qt::AlignCenter);
    ring->show();
    return;
  }
  // Deleted at once rather than later, so isButtonBusy() is false on return.
  delete button->findChild<BusyRing*>(QStringLiteral("busyRing"), Qt::FindDirectChildrenOnly);
  button->setText(button->property(kIdleText).toString());
  button->setEnabled(button->property(kIdleEnabled).toBool());
  button->setMinimumWidth(button->property(kIdleMinWidth).toInt());
}
