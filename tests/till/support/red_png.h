#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QSize>

namespace test_support {

// The bytes of a small all-red PNG file, as a picked logo or product photo holds them.
inline QByteArray redPng(QSize size, QImage::Format format) {
  QImage image(size, format);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace test_support
