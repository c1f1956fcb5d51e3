/*
 * Converts between stored data URL text and Qt images. Decoding fails softly: absent text, a
 * failed decode or empty bytes give a null image, which callers can test.
 */
#include "widgets/images.h"

#include <orvanta/data_url.h>

QImage imageFromDataUrl(const QString& text) {
  const std::string utf8 = text.toStdString();
  const std::optional<orvanta::DataUrl> decoded = orvanta::decodeDataUrl(utf8);
  if (!decoded || decoded->bytes.empty()) return {};
  QImage image = QImage::fromData(QByteArray::fromStdString(decoded->bytes));
  // A ratio of 1.0 makes one image pixel count as one logical pixel, whatever the decoder set.
  if (!image.isNull()) image.setDevicePixelRatio(1.0);
  return image;
}

QImage imageFromDataUrl(const std::optional<QString>& text) {
  return text ? imageFromDataUrl(*text) : QImage();
}

QPixmap pixmapFromDataUrl(const std::optional<QString>& text) {
  return QPixmap::fromImage(imageFromDataUrl(text));
}

QString mimeForImageExt(const QString& extension) {
  return QString::fromStdString(orvanta::mimeForImageExt(extension.toStdString()));
}

QString imageDataUrl(const QString& extension, const QByteArray& bytes) {
  // The byte count is passed along, so zero bytes inside the image do not cut it short.
  return QString::fromStdString(
      orvanta::makeDataUrl(orvanta::mimeForImageExt(extension.toStdString()),
                           std::string_view(bytes.constData(), std::size_t(bytes.size()))));
}
