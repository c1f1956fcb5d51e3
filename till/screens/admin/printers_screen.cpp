#include "screens/admin/printers_screen.h"

PrintersScreen::PrintersScreen(AppState&, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Printers & drawer"), parent) {}
