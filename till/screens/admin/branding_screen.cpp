#include "screens/admin/branding_screen.h"

BrandingScreen::BrandingScreen(AppState&, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Branding & settings"), parent) {}
