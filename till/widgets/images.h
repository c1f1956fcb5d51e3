#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <optional>

// The image held in a stored image text ("data:image/png;base64,..."), or a null image when the
// text is not a data URL, its Base64 is bad, or the bytes are not an image. Callers show their
// placeholder for a null image.
QImage imageFromDataUrl(const QString& text);
QImage imageFromDataUrl(const std::optional<QString>& text);
QPixmap pixmapFromDataUrl(const std::optional<QString>& text);

// Media type of an image file by extension (no dot, any case); unknown ones are "image/png".
QString mimeForImageExt(const QString& extension);

// The stored form of a picked image file: "data:" + media type + ";base64," + Base64 of bytes.
QString imageDataUrl(const QString& extension, const QByteArray& bytes);
