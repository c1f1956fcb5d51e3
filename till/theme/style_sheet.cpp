/*
 * Turns one token set into the two forms in which Qt takes colours: a style sheet and a palette.
 * The sheet starts as a template; buildStyleSheet() maps placeholder names to colour texts or to
 * paths of glyph images, which glyphFile() writes on demand, and splices the values in during a
 * single pass. buildPalette() covers what is drawn from palette roles rather than sheet rules, so
 * a colour used in both has to be changed in both. The two builders share no state and can run in
 * either order.
 */
#include "theme/style_sheet.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

// "@token" placeholders keep the sheet readable; they are replaced by #RRGGBB below, and
// "@@glyph" by the path of a glyph image drawn in the matching token colour.
// "@accentHalf" is the accent at half strength, for the face of a busy primary button.
constexpr const char* kSheet = R"QSS(
QToolTip { background: @surface; color: @text; border: 1px solid @border; padding: 4px 8px; }

QLabel[role="title"] { font-size: 20px; font-weight: 600; }
QLabel[role="headline"] { font-size: 22px; font-weight: 600; }
QLabel[role="muted"] { color: @textMuted; font-size: 13px; }
QLabel[role="faint"] { color: @textFaint; font-size: 12px; }
QLabel[role="caption"] { color: @textFaint; font-size: 12px; font-weight: 600; }
QLabel[role="icon"] { font-family: "Material Icons"; font-size: 20px; color: @textMuted; }
QLabel[tone="neutral"] { color: @textMuted; }
QLabel[tone="success"] { color: @success; }
QLabel[tone="warning"] { color: @warning; }
QLabel[tone="danger"] { color: @danger; }
QLabel[tone="accent"] { color: @accent; }
QLabel[tone="faint"] { color: @textFaint; }

QPushButton {
  background: transparent; color: @text; border: 1px solid @borderStrong; border-radius: 8px;
  padding: 7px 16px; font-weight: 500; min-height: 20px;
}
QPushButton:hover { background: @surfaceAlt; }
QPushButton:pressed { background: @border; }
QPushButton:disabled { color: @textFaint; border-color: @border; }
QPushButton[role="primary"] { background: @accent; color: @onAccent; border: 1px solid @accent; }
QPushButton[role="primary"]:hover { background: @accentStrong; border-color: @accentStrong; }
QPushButton[role="primary"]:disabled { background: @accentHalf; border-color: @accentHalf; color: @onAccent; }
QPushButton[role="danger"] { background: @danger; color: #FFFFFF; border: 1px solid @danger; }
QPushButton[role="danger"]:disabled { background: @dangerSoft; border-color: @dangerSoft; color: @textFaint; }
QPushButton[role="text"] { background: transparent; border: 1px solid transparent; color: @textFaint; padding: 4px 8px; }
QPushButton[role="text"]:hover { color: @text; }
QPushButton[role="link"] { background: transparent; border: 1px solid transparent; color: @accent; padding: 4px 8px; }
QPushButton[role="link"]:hover { color: @accentStrong; }
QPushButton[role="icon"], QToolButton {
  background: transparent; border: 1px solid transparent; border-radius: 8px; padding: 4px; min-height: 0;
}
QPushButton[role="icon"]:hover, QToolButton:hover { background: @surfaceAlt; }
QPushButton[role="nav"] {
  text-align: left; background: transparent; border: none; border-radius: 8px;
  padding: 9px 12px; color: @textMuted; font-weight: 400;
}
QPushButton[role="nav"]:hover { background: @surfaceAlt; }
QPushButton[role="nav"][selected="true"] { background: @accentSoft; color: @accent; font-weight: 600; }

QPushButton, QToolButton, QCheckBox, QRadioButton { outline: none; }
QPushButton:focus, QToolButton:focus { border-color: @accent; }
QPushButton[role="primary"]:focus { border-color: @accentStrong; }
QPushButton[role="nav"] { border: 1px solid transparent; padding: 8px 11px; }
QPushButton[role="nav"]:focus { border-color: @accent; }

QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox, QComboBox {
  background: @surface; color: @text; border: 1px solid @border; border-radius: 8px;
  padding: 7px 10px; selection-background-color: @accent; selection-color: @onAccent;
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QAbstractSpinBox:focus, QComboBox:focus {
  border: 2px solid @accent; padding: 6px 9px;
}
QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled, QAbstractSpinBox:disabled,
QComboBox:disabled { color: @textFaint; background: @background; }
QLineEdit[error="true"], QComboBox[error="true"] { border-color: @danger; }
QComboBox { combobox-popup: 0; }
QComboBox::drop-down { border: none; width: 28px; subcontrol-origin: padding; subcontrol-position: center right; }
QComboBox::down-arrow { image: url(@@chevron); width: 18px; height: 18px; }
QComboBox QAbstractItemView {
  background: @surface; color: @text; border: 1px solid @border; outline: none;
  selection-background-color: @accentSoft; selection-color: @text;
}
/* Spin boxes keep their steppers in a column of their own at the right, clear of the number. */
QAbstractSpinBox { padding-right: 34px; }
QAbstractSpinBox:focus { padding-right: 33px; }
QAbstractSpinBox::up-button, QAbstractSpinBox::down-button {
  subcontrol-origin: border; width: 26px; background: transparent; border: none;
  border-left: 1px solid @border;
}
QAbstractSpinBox::up-button { subcontrol-position: top right; border-top-right-radius: 8px; }
QAbstractSpinBox::down-button {
  subcontrol-position: bottom right; border-bottom-right-radius: 8px; border-top: 1px solid @border;
}
QAbstractSpinBox::up-button:hover, QAbstractSpinBox::down-button:hover { background: @surfaceAlt; }
QAbstractSpinBox::up-button:pressed, QAbstractSpinBox::down-button:pressed { background: @border; }
QAbstractSpinBox::up-arrow { image: url(@@chevronUp); width: 16px; height: 16px; }
QAbstractSpinBox::down-arrow { image: url(@@chevron); width: 16px; height: 16px; }
QAbstractSpinBox::up-arrow:disabled, QAbstractSpinBox::up-arrow:off { image: url(@@chevronUpFaint); }
QAbstractSpinBox::down-arrow:disabled, QAbstractSpinBox::down-arrow:off { image: url(@@chevronFaint); }
QCheckBox, QRadioButton { spacing: 8px; }
QCheckBox::indicator, QRadioButton::indicator {
  width: 16px; height: 16px; background: @surface; border: 1px solid @borderStrong;
}
QCheckBox::indicator { border-radius: 4px; }
QCheckBox::indicator:checked { background: @accent; border-color: @accent; image: url(@@check); }
QRadioButton::indicator { border-radius: 9px; }
QRadioButton::indicator:checked { border: 5px solid @accent; width: 8px; height: 8px; }
QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { background: @background; border-color: @border; }
QLabel[role="field"] { color: @textMuted; font-size: 13px; }

SectionCard, QFrame[role="card"] { background: @surface; border: 1px solid @border; border-radius: 12px; }
QFrame[role="sidebar"] { background: @surface; border: none; border-right: 1px solid @border; }
QFrame[role="banner"] { background: @accentSoft; border: none; }
QFrame[role="divider"] { background: @border; border: none; min-height: 1px; max-height: 1px; }
QFrame[role="vdivider"] { background: @border; border: none; min-width: 1px; max-width: 1px; }
QFrame[role="imageFrame"] { background: @surfaceAlt; border: 1px solid @border; border-radius: 8px; }

ErrorBanner {
  background: @dangerSoft; color: @danger; font-size: 13px; border-radius: 8px;
  padding: 10px 12px; margin-top: 8px;
}

AppBadge { border-radius: 10px; padding: 0px 8px; font-size: 12px; font-weight: 500; }
AppBadge[tone="neutral"] { color: @textMuted; background: @surfaceAlt; }
AppBadge[tone="success"] { color: @success; background: @successSoft; }
AppBadge[tone="warning"] { color: @warning; background: @warningSoft; }
AppBadge[tone="danger"] { color: @danger; background: @dangerSoft; }
AppBadge[tone="accent"] { color: @accent; background: @accentSoft; }

Notice { background: @text; color: @background; border-radius: 8px; padding: 12px 18px; font-size: 13px; }

QAbstractItemView {
  background: @surface; color: @text; alternate-background-color: @background;
  border: 1px solid @border; border-radius: 8px; gridline-color: @border;
  selection-background-color: @accentSoft; selection-color: @text; outline: none;
}
QHeaderView::section {
  background: @surface; color: @textMuted; border: none; border-bottom: 1px solid @border;
  padding: 8px; font-size: 12px; font-weight: 600;
}
QTableCornerButton::section { background: @surface; border: none; }

QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0px; }
QScrollBar::handle { background: @border; border-radius: 4px; margin: 1px; }
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::handle:horizontal { min-width: 24px; }
QScrollBar::handle:hover { background: @borderStrong; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }

QTabWidget::pane { border: none; }
QTabBar::tab {
  background: transparent; color: @textMuted; padding: 8px 16px; border: none;
  border-bottom: 2px solid transparent;
}
QTabBar::tab:selected { color: @accent; border-bottom-color: @accent; font-weight: 600; }
QTabBar::tab:hover { color: @text; }

QMenu { background: @surface; color: @text; border: 1px solid @border; padding: 4px; }
QMenu::item { padding: 6px 16px; border-radius: 6px; }
QMenu::item:selected { background: @accentSoft; }

QCalendarWidget QWidget#qt_calendar_navigationbar { background: @surface; }
QCalendarWidget QToolButton {
  color: @text; font-weight: 600; min-height: 24px; min-width: 24px; padding: 4px 8px;
}
QCalendarWidget QToolButton::menu-indicator { image: none; width: 0px; }
QCalendarWidget QSpinBox { min-height: 24px; padding: 2px 32px 2px 6px; }
QCalendarWidget QAbstractItemView {
  border: none; selection-background-color: @accent; selection-color: @onAccent;
}
)QSS";

// HexRgb leaves out alpha, so a translucent token comes out opaque. QColor(16, 185, 129) gives
// "#10B981"; glyphFile() uses the same text in file names, so equal colours lead to equal names.
QString hex(const QColor& color) {
  return color.name(QColor::HexRgb).toUpper();
}

// Style sheets take images only from files, so the few glyphs they need are written once per
// colour into a folder of this process and referenced from there.
constexpr const char* kChevronSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
    R"(<path fill="%1" d="M16.59 8.59 12 13.17 7.41 8.59 6 10l6 6 6-6z"/></svg>)";
// The down chevron turned upside down within the same 24 by 24 box (a y of 8.59 becomes 15.41), so
// both steppers of a spin box look alike. glyphFile() puts the fill colour in place of %1.
constexpr const char* kChevronUpSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
    R"(<path fill="%1" d="M7.41 15.41 12 10.83l4.59 4.58L18 14l-6-6-6 6z"/></svg>)";
// Drawn in onAccent, because the sheet shows it on a checked box whose background is the accent.
constexpr const char* kCheckSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
    R"(<path fill="%1" d="M9 16.17 4.83 12l-1.42 1.41L9 19 21 7l-1.41-1.41z"/></svg>)";

// Returns the path of the glyph in the given colour, writing the file on first request. The file
// is found by name and colour alone, not by its drawing, so a name must stay tied to one template:
// "chevron" serves both the muted and the faint arrow, which differ only in colour. On failure the
// result is empty and the sheet's url() names no image.
QString glyphFile(const char* name, const char* svgTemplate, const QColor& color) {
  // Created on the first call and removed with its contents when the process exits normally. Being
  // static, it keeps the paths in sheets already built valid; a folder per call would be gone
  // before Qt loads the images.
  static QTemporaryDir folder;
  if (!folder.isValid()) return {};
  // Colour #10B981 gives "chevron-10B981.svg"; mid(1) drops the '#'. Two tokens of the same colour
  // share one file.
  const QString path =
      folder.filePath(QStringLiteral("%1-%2.svg").arg(QLatin1String(name), hex(color).mid(1)));
  if (!QFile::exists(path)) {
    // QSaveFile writes to a temporary file and renames it on commit(), so a half-written glyph
    // does not appear under the final name. The exists() test above relies on that, as it would
    // take such a file for finished.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(QString::fromLatin1(svgTemplate).arg(hex(color)).toUtf8());
    // commit() also fails when an earlier write did, which is why the result of write() needs no
    // check of its own.
    if (!file.commit()) return {};
  }
  return path;
}

}  // namespace

QString buildStyleSheet(const AppTokens& t, Brightness brightness) {
  // Written as rgba() since hex() drops alpha. An accent of (16, 185, 129) becomes "rgba(16, 185,
  // 129, 55%)"; arg() leaves the last percent sign alone because no digit follows it.
  const QString accentHalf = QStringLiteral("rgba(%1, %2, %3, 55%)")
                                 .arg(t.accent.red())
                                 .arg(t.accent.green())
                                 .arg(t.accent.blue());
  // Keys are the placeholder names without their first '@', so glyph entries keep one of the two:
  // "@@check" in the sheet is looked up as "@check". A new placeholder in the sheet needs an entry
  // here. Building the glyph entries writes their files before the sheet refers to them.
  const QHash<QString, QString> values{
      {QStringLiteral("background"), hex(t.background)},
      {QStringLiteral("surface"), hex(t.surface)},
      {QStringLiteral("surfaceAlt"), hex(t.surfaceAlt)},
      {QStringLiteral("border"), hex(t.border)},
      {QStringLiteral("borderStrong"), hex(t.borderStrong)},
      {QStringLiteral("text"), hex(t.text)},
      {QStringLiteral("textMuted"), hex(t.textMuted)},
      {QStringLiteral("textFaint"), hex(t.textFaint)},
      {QStringLiteral("accent"), hex(t.accent)},
      {QStringLiteral("accentStrong"), hex(t.accentStrong)},
      {QStringLiteral("onAccent"), hex(t.onAccent)},
      {QStringLiteral("accentSoft"), hex(t.accentSoft)},
      {QStringLiteral("accentHalf"), accentHalf},
      {QStringLiteral("success"), hex(t.success)},
      {QStringLiteral("successSoft"), hex(t.successSoft)},
      {QStringLiteral("warning"), hex(t.warning)},
      {QStringLiteral("warningSoft"), hex(t.warningSoft)},
      {QStringLiteral("danger"), hex(t.danger)},
      {QStringLiteral("dangerSoft"), hex(t.dangerSoft)},
      {QStringLiteral("@chevron"), glyphFile("chevron", kChevronSvg, t.textMuted)},
      {QStringLiteral("@chevronFaint"), glyphFile("chevron", kChevronSvg, t.textFaint)},
      {QStringLiteral("@chevronUp"), glyphFile("chevron-up", kChevronUpSvg, t.textMuted)},
      {QStringLiteral("@chevronUpFaint"), glyphFile("chevron-up", kChevronUpSvg, t.textFaint)},
      {QStringLiteral("@check"), glyphFile("check", kCheckSvg, t.onAccent)},
  };

  // The optional second '@' separates glyphs from colours. The letters match greedily, so
  // "@accentSoft" is read as one name; replacing names one after another in the text could turn it
  // into the accent colour followed by "Soft". A name ends at the first character that is not a
  // letter, so digits cannot be part of one.
  static const QRegularExpression placeholder(QStringLiteral("@(@?[A-Za-z]+)"));
  // Substitution keeps the order of the rules, and the sheet depends on it: of two equally
  // specific rules the later wins. The second nav rule thus replaces a 9px 12px padding by 8px
  // 11px, which with its 1px border takes the same room. Focused fields use the same sum, 2px
  // border plus 6px padding for 1px plus 7px, so the text does not shift.
  const QString source = QString::fromUtf8(kSheet);
  QString sheet;
  sheet.reserve(source.size() + 1024);
  // Brightness is recorded so the sheet of a light and a dark set never coincide, even for
  // token sets that a future palette might share between the two.
  sheet +=
      brightness == Brightness::dark ? QStringLiteral("/* dark */") : QStringLiteral("/* light */");
  // `last` is the end of the source already copied. In "color: @text; }" the match spans 7 to 12:
  // "color: " is copied, the colour is added, and "; }" waits for the next round or for the copy
  // after the loop.
  qsizetype last = 0;
  for (auto it = placeholder.globalMatch(source); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    sheet += QStringView(source).mid(last, match.capturedStart() - last);
    // An unknown name keeps its placeholder text, so a misspelt one stays visible in the finished
    // sheet instead of becoming an empty value.
    sheet += values.value(match.captured(1), match.captured(0));
    last = match.capturedEnd();
  }
  sheet += QStringView(source).mid(last);
  return sheet;
}

// setColor() without a group sets active, inactive and disabled alike, so the disabled exceptions
// have to come after the general roles or they would be overwritten. Roles not named here keep the
// default palette's colours.
QPalette buildPalette(const AppTokens& t) {
  QPalette p;
  p.setColor(QPalette::Window, t.background);
  p.setColor(QPalette::WindowText, t.text);
  p.setColor(QPalette::Base, t.surface);
  // Matches alternate-background-color in the sheet, so striped rows look the same whichever of
  // the two colours them.
  p.setColor(QPalette::AlternateBase, t.background);
  p.setColor(QPalette::Text, t.text);
  p.setColor(QPalette::PlaceholderText, t.textFaint);
  p.setColor(QPalette::Button, t.surface);
  p.setColor(QPalette::ButtonText, t.text);
  p.setColor(QPalette::BrightText, t.onAccent);
  p.setColor(QPalette::Highlight, t.accent);
  p.setColor(QPalette::HighlightedText, t.onAccent);
  // Links inside rich text take their colour from the palette; the sheet has no rule for them.
  p.setColor(QPalette::Link, t.accent);
  p.setColor(QPalette::LinkVisited, t.accentStrong);
  p.setColor(QPalette::ToolTipBase, t.surface);
  p.setColor(QPalette::ToolTipText, t.text);
  // The roles from Light to Shadow serve bevels and outlines; the three darkest share one tone, so
  // edges drawn from them match.
  p.setColor(QPalette::Light, t.surface);
  p.setColor(QPalette::Midlight, t.border);
  p.setColor(QPalette::Mid, t.borderStrong);
  p.setColor(QPalette::Dark, t.borderStrong);
  p.setColor(QPalette::Shadow, t.borderStrong);
  // The same colour the sheet gives disabled buttons and fields.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, t.textFaint);
  }
  // Disabled fields take the window colour, as in the sheet's :disabled rule.
  p.setColor(QPalette::Disabled, QPalette::Base, t.background);
  return p;
}
