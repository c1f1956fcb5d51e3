#include "screens/shell/brand_logo.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "state/app_state.h"
#include "theme/icons.h"
#include "widgets/images.h"

QString softwareNameOf(const AppState& state) {
  return state.settings() ? state.settings()->softwareName : QStringLiteral("Orvanta");
}

QPixmap brandLogo(const AppState& state, int size, qreal radius) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const qreal dpr = screen ? screen->devicePixelRatio() : 1.0;

  QImage logo;
  if (state.settings()) logo = imageFromDataUrl(state.settings()->logoUrl);
  const QPixmap source = logo.isNull() ? appLogo(size) : QPixmap::fromImage(logo);

  QPixmap result(QSize(size, size) * dpr);
  result.setDevicePixelRatio(dpr);
  result.fill(Qt::transparent);
  QPainter painter(&result);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
  painter.setClipPath(clip);
  painter.drawPixmap(QRectF(0, 0, size, size), source, QRectF(source.rect()));
  return result;
}
