#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QVBoxLayout>

#include "theme/app_theme.h"
#include "theme/fonts.h"
#include "theme/icons.h"

namespace {

QColor pixelAt(QWidget* widget, QPoint point) {
  return widget->grab().toImage().pixelColor(point);
}

bool hasPixelNear(const QImage& image, const QColor& color) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() > 200 && qAbs(c.red() - color.red()) < 8 &&
          qAbs(c.green() - color.green()) < 8 && qAbs(c.blue() - color.blue()) < 8) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

class ThemeTests : public QObject {
  Q_OBJECT

 private slots:
  void tokenSetsHoldTheBrandColours_data() {
    QTest::addColumn<AppTokens>("tokens");
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("accent");
    QTest::addColumn<QString>("onAccent");
    QTest::addColumn<QString>("textFaint");
    QTest::addColumn<QString>("danger");
    QTest::newRow("emerald light") << AppTokens::emeraldLight() << "#F4F8F5"
                                   << "#2E9E44"
                                   << "#FFFFFF"
                                   << "#7C8F84"
                                   << "#DC2626";
    QTest::newRow("emerald dark") << AppTokens::emeraldDark() << "#0A1410"
                                  << "#4CD067"
                                  << "#06210F"
                                  << "#75907F"
                                  << "#F87171";
    QTest::newRow("slate-indigo light") << AppTokens::slateIndigoLight() << "#F5F6FA"
                                        << "#3654D6"
                                        << "#FFFFFF"
                                        << "#8A90A3"
                                        << "#DC2626";
    QTest::newRow("slate-indigo dark") << AppTokens::slateIndigoDark() << "#10131C"
                                       << "#6C8CFF"
                                       << "#0B0E17"
                                       << "#767D91"
                                       << "#F87171";
  }
  void tokenSetsHoldTheBrandColours() {
    QFETCH(AppTokens, tokens);
    QFETCH(QString, background);
    QFETCH(QString, accent);
    QFETCH(QString, onAccent);
    QFETCH(QString, textFaint);
    QFETCH(QString, danger);
    QCOMPARE(tokens.background.name().toUpper(), background);
    QCOMPARE(tokens.accent.name().toUpper(), accent);
    QCOMPARE(tokens.onAccent.name().toUpper(), onAccent);
    QCOMPARE(tokens.textFaint.name().toUpper(), textFaint);
    QCOMPARE(tokens.danger.name().toUpper(), danger);
    QCOMPARE(tokens.accent.alpha(), 255);
  }

  void statusColoursAreSharedByBothPalettes() {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      const AppTokens& e = AppTokens::of(AccentPalette::emerald, b);
      const AppTokens& s = AppTokens::of(AccentPalette::slateIndigo, b);
      QCOMPARE(e.successSoft, s.successSoft);
      QCOMPARE(e.warning, s.warning);
      QCOMPARE(e.dangerSoft, s.dangerSoft);
      QVERIFY(e.accent != s.accent);
    }
    QCOMPARE(AppTokens::of(AccentPalette::slateIndigo, Brightness::dark).surfaceAlt.name(),
             QStringLiteral("#1e2331"));
    QCOMPARE(AppTokens::of(AccentPalette::emerald, Brightness::light).borderStrong.name(),
             QStringLiteral("#bfdac8"));
  }

  void onlyEmeraldNamesTheEmeraldPalette() {
    QCOMPARE(accentPaletteFromName(QStringLiteral("emerald")), AccentPalette::emerald);
    for (const char* other : {"", "slate-indigo", "Emerald", " emerald", "violet"}) {
      QCOMPARE(accentPaletteFromName(QString::fromLatin1(other)), AccentPalette::slateIndigo);
    }
  }

  void styleSheetFollowsPaletteAndBrightness() {
    QStringList sheets;
    for (AccentPalette p : {AccentPalette::emerald, AccentPalette::slateIndigo}) {
      for (Brightness b : {Brightness::light, Brightness::dark}) {
        const AppTheme theme = buildTheme(AppTokens::of(p, b), b);
        QVERIFY(theme.styleSheet.contains(theme.tokens.accent.name().toUpper()));
        QVERIFY(!theme.styleSheet.contains(QLatin1Char('@')));
        QCOMPARE(theme.palette.color(QPalette::Window), theme.tokens.background);
        QCOMPARE(theme.palette.color(QPalette::Highlight), theme.tokens.accent);
        sheets << theme.styleSheet;
      }
    }
    sheets.removeDuplicates();
    QCOMPARE(sheets.size(), 4);
  }

  // The steppers sit beside the number, never over it, in both brightnesses and with the focus
  // frame's thicker border; narrow boxes like the return dialog's quantity included.
  void spinBoxSteppersLeaveTheNumberClear() {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      applyTheme(buildTheme(AppTokens::of(AccentPalette::emerald, b), b),
                 ThemeTransition::immediate);
      QWidget window;
      auto* layout = new QVBoxLayout(&window);
      auto* spin = new QSpinBox;
      spin->setRange(0, 999);
      spin->setValue(999);
      spin->setMinimumWidth(72);
      layout->addWidget(spin);
      layout->addStretch(1);
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      for (bool focused : {false, true}) {
        if (focused) {
          spin->setFocus();
          QTRY_VERIFY(spin->hasFocus());
        }
        QStyleOptionSpinBox option;
        option.initFrom(spin);
        option.subControls = QStyle::SC_All;
        option.frame = true;
        option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        const QRect up =
            spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin);
        const QRect down = spin->style()->subControlRect(QStyle::CC_SpinBox, &option,
                                                         QStyle::SC_SpinBoxDown, spin);
        const QLineEdit* field = spin->findChild<QLineEdit*>();
        QVERIFY(field);
        QTRY_VERIFY(field->geometry() == spin->style()->subControlRect(QStyle::CC_SpinBox, &option,
                                                                       QStyle::SC_SpinBoxEditField,
                                                                       spin));
        const QRect number = field->geometry();
        QVERIFY2(!number.intersects(up) && !number.intersects(down),
                 qPrintable(QStringLiteral("field %1,%2 %3 wide; up starts at %4")
                                .arg(number.x())
                                .arg(number.y())
                                .arg(number.width())
                                .arg(up.x())));
        QVERIFY(up.width() >= 16 && up.height() >= 10);
        QVERIFY(spin->rect().contains(up) && spin->rect().contains(down));
        QVERIFY(field->fontMetrics().horizontalAdvance(QStringLiteral("999")) <= number.width());
      }
    }
  }

  void applyingAThemeRecoloursLiveWidgets() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* primary = new QPushButton(QStringLiteral("Charge"));
    setStyleRole(primary, QStringLiteral("primary"));
    layout->addWidget(primary);
    layout->addWidget(new QLineEdit);
    window.resize(240, 120);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QSignalSpy changed(themeNotifier(), &ThemeNotifier::themeChanged);
    const AppTokens& light = AppTokens::emeraldLight();
    applyTheme(buildTheme(light, Brightness::light), ThemeTransition::immediate);
    const QPoint inside(primary->width() / 2, 3);
    QCOMPARE(pixelAt(primary, inside), light.accent);
    QCOMPARE(tokensOf(), light);

    const AppTokens& dark = AppTokens::slateIndigoDark();
    applyTheme(buildTheme(dark, Brightness::dark));
    QCOMPARE(pixelAt(primary, inside), dark.accent);
    QCOMPARE(currentBrightness(), Brightness::dark);
    QCOMPARE(tokensOf(), dark);
    const int changes = changed.count();

    // Re-applying the current theme is a no-op: the root calls it on every state change.
    applyTheme(buildTheme(dark, Brightness::dark));
    QCOMPARE(changed.count(), changes);
    QVERIFY(changes >= 1);

    // The cross-fade overlay goes away after its short animation.
    QTRY_VERIFY(window.findChild<QWidget*>(QStringLiteral("themeFade")) == nullptr);
    QCOMPARE(pixelAt(&window, QPoint(1, 1)), dark.background);
  }

  void embeddedFontsLoad() {
    QVERIFY(QFile::exists(QStringLiteral(":/orvanta/fonts/Inter-Regular.otf")));
    QVERIFY(QFile::exists(QStringLiteral(":/orvanta/fonts/MaterialIcons-Regular.ttf")));
    const QStringList loaded = loadFonts();
    QVERIFY2(loaded.contains(QStringLiteral("Inter")), qPrintable(loaded.join(", ")));
    QVERIFY2(loaded.contains(QStringLiteral("Material Icons")), qPrintable(loaded.join(", ")));
    const QStringList families = QFontDatabase::families();
    QVERIFY(families.contains(QStringLiteral("Inter")));
    QVERIFY(families.contains(QStringLiteral("Material Icons")));
  }

  void iconLigaturesBecomeOneGlyph() {
    // A ligature name collapses to a single square glyph; unshaped text would be far wider.
    const QFontMetrics metrics(iconFont(24));
    QVERIFY2(metrics.horizontalAdvance(QStringLiteral("point_of_sale")) <= 30,
             qPrintable(QString::number(metrics.horizontalAdvance("point_of_sale"))));

    const QColor red(0xDC2626);
    const QImage glyph = iconPixmap(QStringLiteral("print"), red, 24).toImage();
    QVERIFY(hasPixelNear(glyph, red));
    QVERIFY(!icon(QStringLiteral("print"), red, 24).isNull());
  }

  void productImageRendersFromResources() {
    const QImage logo = appLogo(64).toImage();
    QVERIFY(!logo.isNull());
    QCOMPARE(logo.pixelColor(logo.width() / 2, logo.height() / 2).alpha(), 255);
    QCOMPARE(logo.pixelColor(0, 0).alpha(), 0);  // rounded corner stays clear
    QVERIFY(!appIcon().isNull());
  }
};

QTEST_MAIN(ThemeTests)
#include "theme_tests.moc"
