#pragma once

#include "screens/placeholder_screen.h"

class AppState;

// Being built: shows its page header until the screen itself lands.
class PrintersScreen : public PlaceholderScreen {
  Q_OBJECT
 public:
  explicit PrintersScreen(AppState& state, QWidget* parent = nullptr);
};
