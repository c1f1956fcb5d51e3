#pragma once

// The look of the whole till. The root builds an AppTheme from the current token set whenever
// the application state changes and applies it; every window restyles at once.
//
//   applyTheme(buildTheme(AppTokens::of(accentPaletteFromName(name), brightness), brightness));
//
// Screens read colours through tokensOf() and otherwise ask for a look through the style hooks
// below (set them with setStyleRole / setStyleProperty so that a change after the widget is
// shown takes effect):
//
//   QPushButton  (default)       outlined: `text` on transparent, `borderStrong` outline
//                role=primary    filled `accent`, text `onAccent` (disabled: half-strength accent)
//                role=danger     filled `danger`, white text
//                role=text       plain text button in `textFaint` ("Sign out")
//                role=link       plain text button in `accent`
//                role=icon       borderless icon button
//                role=nav        sidebar tile; add selected=true for the current item
//   QLabel       role=title      20 px, weight 600 (PageHeader uses it)
//                role=headline   22 px, weight 600 (sign-in and setup titles)
//                role=muted      `textMuted`, 13 px (subtitles, notes)
//                role=faint      `textFaint`, 12 px (captions, empty-list messages, meta lines)
//                role=caption    `textFaint`, 12 px, weight 600 (small headings)
//                role=field      `textMuted`, 13 px (the label above a text field)
//                role=icon       a Material Icons glyph: set the ligature name as the text
//                tone=neutral|success|warning|danger|accent|faint   text colour only
//   QLineEdit, QComboBox  error=true   `danger` outline
//   QFrame       role=card       `surface`, 1 px `border`, radius 12 (SectionCard looks the same)
//                role=sidebar    `surface` with a right-hand `border` line
//                role=banner     `accentSoft` strip
//                role=divider / role=vdivider   1 px line in `border`
//                role=imageFrame `surfaceAlt` frame for an image or its placeholder
//   Classes styled by name: SectionCard, ErrorBanner, AppBadge[tone=...], Notice.
// Text fields, combo boxes, spin boxes, lists, tables, tabs, menus, scroll bars and the calendar
// are styled without any hook.

#include <QObject>
#include <QPalette>
#include <QString>
#include <QVariant>

#include "theme/tokens.h"

class QWidget;

struct AppTheme {
  AppTokens tokens;
  Brightness brightness = Brightness::light;
  QPalette palette;
  QString styleSheet;
};

// The theme of the whole application for one token set and brightness.
AppTheme buildTheme(const AppTokens& tokens, Brightness brightness);

enum class ThemeTransition { animated, immediate };

// Makes `theme` the look of the whole application: font, palette and style sheet. Applying the
// theme that is already current does nothing, so the root may call this on every state change.
// An animated change cross-fades every visible window over 200 ms.
void applyTheme(const AppTheme& theme, ThemeTransition transition = ThemeTransition::animated);

// The tokens and brightness of the theme applied last (emerald light before any).
const AppTokens& tokensOf();
Brightness currentBrightness();

// Emits themeChanged() after every applyTheme that changed the look; widgets that paint with
// token colours themselves (icons, custom painting) refresh on it.
class ThemeNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
 signals:
  void themeChanged();
};
ThemeNotifier* themeNotifier();

// Sets a style-hook property and restyles the widget at once.
void setStyleProperty(QWidget* widget, const char* name, const QVariant& value);
inline void setStyleRole(QWidget* widget, const QString& role) {
  setStyleProperty(widget, "role", role);
}
