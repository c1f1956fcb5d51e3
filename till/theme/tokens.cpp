/*
 * Builds four fixed colour sets and picks one by palette and brightness. Each set is a
 * function-local static, made on the first call that needs it and then handed out by const
 * reference, so the reference stays good while the program runs. accentPaletteFromName() turns a
 * name into the enum that AppTokens::of() takes.
 */
#include "theme/tokens.h"

namespace {

// The status colours are shared by both palettes; only neutrals and the accent differ.
struct Status {
  QRgb success, successSoft, warning, warningSoft, danger, dangerSoft;
};
constexpr Status kLightStatus{0x16A34A, 0xE7F6ED, 0xB4740A, 0xFCF1DC, 0xDC2626, 0xFBEAEA};
constexpr Status kDarkStatus{0x4ADE80, 0x17301F, 0xFBBF24, 0x332A0E, 0xF87171, 0x3A1D1D};

// The values fill AppTokens by position, so this order must match the member order in the header.
// Twelve parameters share one type, and swapping two still compiles. QColor(QRgb) ignores the
// alpha byte, so 0xF4F8F5 comes out opaque.
AppTokens make(QRgb background, QRgb surface, QRgb surfaceAlt, QRgb border, QRgb borderStrong,
               QRgb text, QRgb textMuted, QRgb textFaint, QRgb accent, QRgb accentStrong,
               QRgb onAccent, QRgb accentSoft, const Status& s) {
  return AppTokens{QColor(background),    QColor(surface),       QColor(surfaceAlt),
                   QColor(border),        QColor(borderStrong),  QColor(text),
                   QColor(textMuted),     QColor(textFaint),     QColor(accent),
                   QColor(accentStrong),  QColor(onAccent),      QColor(accentSoft),
                   QColor(s.success),     QColor(s.successSoft), QColor(s.warning),
                   QColor(s.warningSoft), QColor(s.danger),      QColor(s.dangerSoft)};
}

}  // namespace

AccentPalette accentPaletteFromName(const QString& name) {
  // The match is exact and case-sensitive: "Emerald" gives slateIndigo.
  return name == QLatin1String("emerald") ? AccentPalette::emerald : AccentPalette::slateIndigo;
}

const AppTokens& AppTokens::emeraldLight() {
  static const AppTokens tokens =
      make(0xF4F8F5, 0xFFFFFF, 0xE9F2EB, 0xDCEBE0, 0xBFDAC8, 0x0B2038, 0x4B5F55, 0x7C8F84, 0x2E9E44,
           0x257F37, 0xFFFFFF, 0xE1F3E4, kLightStatus);
  return tokens;
}

// In the dark sets accentStrong is lighter than accent (0x4CD067 to 0x63DD7D), while in the light
// ones it is darker; onAccent turns near-black to stay readable.
const AppTokens& AppTokens::emeraldDark() {
  static const AppTokens tokens =
      make(0x0A1410, 0x10201A, 0x172A22, 0x22362C, 0x304A3D, 0xE8F3EC, 0xA7C2B2, 0x75907F, 0x4CD067,
           0x63DD7D, 0x06210F, 0x163425, kDarkStatus);
  return tokens;
}

const AppTokens& AppTokens::slateIndigoLight() {
  static const AppTokens tokens =
      make(0xF5F6FA, 0xFFFFFF, 0xEEF0F7, 0xE3E5EE, 0xC7CBDC, 0x1B1F2A, 0x565D70, 0x8A90A3, 0x3654D6,
           0x2C46B8, 0xFFFFFF, 0xE7ECFB, kLightStatus);
  return tokens;
}

const AppTokens& AppTokens::slateIndigoDark() {
  static const AppTokens tokens =
      make(0x10131C, 0x171B26, 0x1E2331, 0x262C3D, 0x343B52, 0xE8EAF0, 0xA5ABBE, 0x767D91, 0x6C8CFF,
           0x83A0FF, 0x0B0E17, 0x202A4A, kDarkStatus);
  return tokens;
}

const AppTokens& AppTokens::of(AccentPalette palette, Brightness brightness) {
  const bool dark = brightness == Brightness::dark;
  if (palette == AccentPalette::emerald) return dark ? emeraldDark() : emeraldLight();
  return dark ? slateIndigoDark() : slateIndigoLight();
}
