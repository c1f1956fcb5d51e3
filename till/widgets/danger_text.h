#pragma once

class QPushButton;

// Draws a plain or outlined button's text in the theme's `danger` colour and keeps it so when
// the theme changes (the buttons that delete, void or cancel something).
void paintDangerText(QPushButton* button);
