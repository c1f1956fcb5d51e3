#pragma once

// The till's embedded fonts: Inter for text and Material Icons for icon glyphs. Both are taken
// from the installed Debian font packages when the till is built, so the till looks the same on
// a PC that lacks them.

#include <QFont>
#include <QStringList>

// Registers the embedded fonts with the application's font database (once; later calls only
// return the result). Returns the families registered, normally {"Inter", "Material Icons"}.
QStringList loadFonts();

inline constexpr const char* kUiFontFamily = "Inter";
inline constexpr const char* kIconFontFamily = "Material Icons";

// The UI font at a pixel size and weight.
QFont uiFont(int pixelSize = 14, QFont::Weight weight = QFont::Normal);

// The icon font at a pixel size; text drawn in it turns ligature names ("print") into glyphs.
QFont iconFont(int pixelSize);
