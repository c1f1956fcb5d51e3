#pragma once

#include "screens/placeholder_screen.h"

class AppState;

// Being built: shows its page header until the screen itself lands.
class BrandingScreen : public PlaceholderScreen {
  Q_OBJECT
 public:
  explicit BrandingScreen(AppState& state, QWidget* parent = nullptr);
};
