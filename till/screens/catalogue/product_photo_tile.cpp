#include "screens/catalogue/product_photo_tile.h"

#include <QPainter>
#include <QPainterPath>

#include "theme/app_theme.h"
#include "theme/icons.h"

PhotoTile::PhotoTile(int side, QWidget* parent) : QAbstractButton(parent), side_(side) {
  setFixedSize(side, side);
  setCursor(Qt::PointingHandCursor);
  // Recoloured with the theme: the frame is painted here, not by the style sheet.
  connect(themeNotifier(), &ThemeNotifier::themeChanged, this, qOverload<>(&QWidget::update));
}

void PhotoTile::setImage(const QImage& image) {
  image_ = image;
  update();
}

void PhotoTile::paintEvent(QPaintEvent*) {
  const AppTokens& tokens = tokensOf();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath clip;
  clip.addRoundedRect(frame, 8, 8);

  if (image_.isNull()) {
    painter.fillPath(clip, tokens.surfaceAlt);
    const QPixmap glyph = iconPixmap(QStringLiteral("add_a_photo"), tokens.textMuted, 32);
    const QSizeF glyphSize = glyph.deviceIndependentSize();
    painter.drawPixmap(
        QPointF((width() - glyphSize.width()) / 2, (height() - glyphSize.height()) / 2), glyph);
  } else {
    // Cover: scale until both sides fill the frame, then cut the overflow evenly.
    const QSizeF source = image_.size();
    const double scale = std::max(width() / source.width(), height() / source.height());
    const QSizeF shown(source.width() * scale, source.height() * scale);
    const QRectF target((width() - shown.width()) / 2, (height() - shown.height()) / 2,
                        shown.width(), shown.height());
    painter.save();
    painter.setClipPath(clip);
    painter.drawImage(target, image_);
    painter.restore();
  }
  painter.setPen(QPen(hasFocus() ? tokens.accent : tokens.border, 1));
  painter.drawPath(clip);
}
