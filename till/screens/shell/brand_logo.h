#pragma once

#include <QPixmap>
#include <QString>
#include <optional>

class AppState;

// The business's name and logo as the sign-in screen and the sidebar show them: the settings'
// software name, or "Orvanta" with no settings loaded.
QString softwareNameOf(const AppState& state);

// The settings' logo when it is a data URL that decodes, else the product's built-in image;
// scaled to `size` and clipped to rounded corners of `radius` (size / 2 gives a circle).
QPixmap brandLogo(const AppState& state, int size, qreal radius);
