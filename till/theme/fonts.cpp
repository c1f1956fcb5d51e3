/*
 * Registers the fonts built into the program on first demand and hands out QFont objects for text
 * and icons; uiFont() and iconFont() call loadFonts() themselves, so their callers need not.
 */
#include "theme/fonts.h"

#include <QFontDatabase>

namespace {

QStringList registerEmbeddedFonts() {
  static const char* const kFiles[] = {
      ":/orvanta/fonts/Inter-Regular.otf",         ":/orvanta/fonts/Inter-Medium.otf",
      ":/orvanta/fonts/Inter-SemiBold.otf",        ":/orvanta/fonts/Inter-Bold.otf",
      ":/orvanta/fonts/MaterialIcons-Regular.ttf",
  };
  QStringList families;
  for (const char* file : kFiles) {
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    // A file that fails to load is skipped. Several files may report the same family, which is
    // listed once.
    if (id < 0) continue;
    for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
      if (!families.contains(family)) families.append(family);
    }
  }
  return families;
}

}  // namespace

QStringList loadFonts() {
  static const QStringList families = registerEmbeddedFonts();
  return families;
}

QFont uiFont(int pixelSize, QFont::Weight weight) {
  loadFonts();
  QFont font(QString::fromLatin1(kUiFontFamily));
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  return font;
}

QFont iconFont(int pixelSize) {
  loadFonts();
  QFont font(QString::fromLatin1(kIconFontFamily));
  font.setPixelSize(pixelSize);
  // Without merging, a character the icon font lacks is not borrowed from another font.
  font.setStyleStrategy(QFont::NoFontMerging);
  return font;
}
