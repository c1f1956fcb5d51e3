#pragma once

// Icons of the till: Material Icons glyphs by ligature name, painted in a token colour, and the
// product's own image.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// A Material Icons glyph ("point_of_sale", "inventory_2", "print") as a square pixmap of `size`
// logical pixels, in `color`. Drawn for the primary screen's device pixel ratio.
QPixmap iconPixmap(const QString& ligatureName, const QColor& color, int size = 20);

// The same glyph as an icon; the disabled mode is drawn at reduced opacity.
QIcon icon(const QString& ligatureName, const QColor& color, int size = 20);

// The product's own image (the application icon and the built-in logo).
QIcon appIcon();
QPixmap appLogo(int size);
