#pragma once

// Small pieces shared by the sign-in and setup forms and the sell screen.

#include <QString>

#include "widgets/themed_icon.h"

class QAction;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// Gives an action a Material Icons glyph in a token colour that follows every theme change.
void setThemedActionIcon(QAction* action, const QString& ligatureName, TokenColor color);

// A text field with its label above it and a glyph at its start, added to `layout`.
QLineEdit* addLabelledField(QVBoxLayout* layout, const QString& label, const QString& glyph,
                            const QString& objectName);

// A small caption with slightly spaced letters ("Secure staff access").
QLabel* spacedCaption(const QString& text, const QString& role);

// A plain-text label with its own style sheet (none when `css` is empty).
QLabel* styledLabel(const QString& text, const QString& css, const char* objectName = nullptr);
