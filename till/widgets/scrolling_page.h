#pragma once

class QVBoxLayout;
class QWidget;

// Fills `screen` with a frameless scrolling page (24 px margins, 16 px between sections) and
// returns the page's layout, to fill top to bottom.
QVBoxLayout* scrollingPage(QWidget* screen);
