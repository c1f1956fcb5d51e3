#pragma once

#include <QPalette>
#include <QString>

#include "theme/tokens.h"

// The application-wide style sheet for one token set. The hooks it offers are listed in
// theme/app_theme.h.
QString buildStyleSheet(const AppTokens& tokens, Brightness brightness);

// The palette behind the style sheet: it colours what the sheet leaves alone (check boxes,
// calendar cells, the window itself, standard dialogs).
QPalette buildPalette(const AppTokens& tokens);
