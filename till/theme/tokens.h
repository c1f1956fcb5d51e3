#pragma once

// The colour tokens of the till. Screens never hard-code a colour: they read the current set
// through tokensOf() (theme/app_theme.h), so a change of palette or brightness recolours them.

#include <QColor>
#include <QString>

enum class Brightness { light, dark };

// "emerald" is the brand palette ("Orvanta Green"); every other palette name means slate-indigo.
enum class AccentPalette { emerald, slateIndigo };

// "emerald" -> emerald; anything else, the empty text included -> slateIndigo. Callers without
// loaded business settings use AccentPalette::emerald directly.
AccentPalette accentPaletteFromName(const QString& name);

struct AppTokens {
  QColor background;    // window background
  QColor surface;       // cards, panels, text-field fill
  QColor surfaceAlt;    // neutral badges, empty image frames
  QColor border;        // card and field borders, dividers
  QColor borderStrong;  // outline of outlined buttons
  QColor text;          // main text
  QColor textMuted;     // labels, subtitles, neutral badge text
  QColor textFaint;     // captions, empty-list messages, meta lines
  QColor accent;        // brand colour: primary buttons, focus, selection
  QColor accentStrong;  // stronger shade of the accent
  QColor onAccent;      // text and icons on the accent
  QColor accentSoft;    // light accent fill
  QColor success;
  QColor successSoft;
  QColor warning;
  QColor warningSoft;
  QColor danger;
  QColor dangerSoft;

  bool operator==(const AppTokens&) const = default;

  static const AppTokens& emeraldLight();
  static const AppTokens& emeraldDark();
  static const AppTokens& slateIndigoLight();
  static const AppTokens& slateIndigoDark();

  // One of the four sets above.
  static const AppTokens& of(AccentPalette palette, Brightness brightness);
};
