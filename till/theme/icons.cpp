/*
 * Paints icons into transparent pixmaps at the primary screen's pixel density: glyphs come from
 * text drawn in the icon font, the product image from an embedded SVG. The QIcon builders combine
 * such pixmaps by mode or by size.
 */
#include "theme/icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

#include "theme/fonts.h"

namespace {

constexpr const char* kAppIconPath = ":/orvanta/icons/orvanta.svg";

qreal devicePixelRatio() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->devicePixelRatio() : 1.0;
}

}  // namespace

QPixmap iconPixmap(const QString& ligatureName, const QColor& color, int size) {
  const qreal dpr = devicePixelRatio();
  // Size 20 at ratio 1.5 allocates 30 x 30 device pixels; setting the ratio lets the painting
  // below keep to 20 x 20 logical units.
  QPixmap pixmap(QSize(size, size) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  // A new pixmap's contents are undefined until filled.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(iconFont(size));
  painter.setPen(color);
  painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, ligatureName);
  return pixmap;
}

QIcon icon(const QString& ligatureName, const QColor& color, int size) {
  QIcon result;
  result.addPixmap(iconPixmap(ligatureName, color, size), QIcon::Normal);
  QColor faded = color;
  faded.setAlphaF(0.38f);
  result.addPixmap(iconPixmap(ligatureName, faded, size), QIcon::Disabled);
  return result;
}

QIcon appIcon() {
  QIcon result;
  // Each size is rendered from the SVG itself, so small ones are not scaled-down large ones.
  for (int size : {16, 24, 32, 48, 64, 128, 256}) result.addPixmap(appLogo(size));
  return result;
}

QPixmap appLogo(int size) {
  const qreal dpr = devicePixelRatio();
  QPixmap pixmap(QSize(size, size) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(QString::fromLatin1(kAppIconPath));
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, size, size));
  return pixmap;
}
