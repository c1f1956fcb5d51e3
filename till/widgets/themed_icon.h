#pragma once

#include <QColor>
#include <QString>

#include "theme/tokens.h"

class QAbstractButton;
class QLabel;

// Which token colours an icon: &AppTokens::accent, &AppTokens::textMuted, ...
using TokenColor = QColor AppTokens::*;

// Gives a button a Material Icons glyph in a token colour that follows every theme change.
void setThemedIcon(QAbstractButton* button, const QString& ligatureName, TokenColor color,
                   int size = 18);

// A label showing a Material Icons glyph, coloured by the `tone` style property
// ("neutral" = `textMuted` when empty; "accent", "success", "warning", "danger", "faint").
QLabel* makeIconLabel(const QString& ligatureName, int size = 20, const QString& tone = {});
