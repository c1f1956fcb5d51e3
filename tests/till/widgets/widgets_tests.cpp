#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "widgets/ui.h"

namespace {

QColor pixelAt(QWidget* widget, QPoint point) {
  return widget->grab().toImage().pixelColor(point);
}

QByteArray pngBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

bool imageHasColour(const QImage& image, const QColor& colour) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() > 200 && qAbs(c.red() - colour.red()) < 8 &&
          qAbs(c.green() - colour.green()) < 8 && qAbs(c.blue() - colour.blue()) < 8) {
        return true;
      }
    }
  }
  return false;
}

bool iconHasColour(const QIcon& icon, const QColor& colour) {
  return imageHasColour(icon.pixmap(18).toImage(), colour);
}

}  // namespace

class WidgetsTests : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    applyTheme(buildTheme(AppTokens::emeraldLight(), Brightness::light),
               ThemeTransition::immediate);
  }

  void moneyTexts_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("expected");
    QTest::newRow("grouped") << 1234.5 << "₦"
                             << "₦1,234.50";
    QTest::newRow("zero") << 0.0 << "₦"
                          << "₦0.00";
    QTest::newRow("carry into a new group") << 999.999 << "₦"
                                            << "₦1,000.00";
    QTest::newRow("minus after symbol") << -1234567.891 << "$"
                                        << "$-1,234,567.89";
    QTest::newRow("no symbol") << 12.0 << ""
                               << "12.00";
    QTest::newRow("multi-character symbol") << 250.0 << "GH₵"
                                            << "GH₵250.00";
  }
  void moneyTexts() {
    QFETCH(double, value);
    QFETCH(QString, symbol);
    QFETCH(QString, expected);
    QCOMPARE(money(value, symbol), expected);
    QCOMPARE(kDefaultCurrencySymbol, QStringLiteral("₦"));
  }

  void errorBannerKeepsItsRoomWhenEmpty() {
    // A column with a hidden banner and with a one-line error: the button below stays put, so
    // an error appearing never moves it from under the pointer.
    auto column = [](ErrorBanner* banner) {
      auto* window = new QWidget;
      auto* layout = new QVBoxLayout(window);
      layout->addWidget(new QLabel(QStringLiteral("Email")));
      if (banner) layout->addWidget(banner);
      auto* after = new QPushButton(QStringLiteral("Sign in"));
      layout->addWidget(after);
      layout->addStretch();
      window->resize(320, 300);
      window->show();
      return std::pair{std::unique_ptr<QWidget>(window), after};
    };
    auto [reference, referenceButton] = column(nullptr);
    auto* banner = new ErrorBanner;
    auto [window, button] = column(banner);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(banner->isHidden());
    QCOMPARE(banner->message(), QString());
    const int emptyY = button->y();
    QVERIFY(emptyY > referenceButton->y() + 10);

    banner->setMessage(QStringLiteral("Invalid credentials"));
    QTest::qWait(20);
    QCOMPARE(button->y(), emptyY);
    QVERIFY(banner->isVisible());
    QCOMPARE(banner->message(), QStringLiteral("Invalid credentials"));
    QCOMPARE(pixelAt(banner, QPoint(banner->width() / 2, banner->height() - 3)),
             tokensOf().dangerSoft);

    banner->clearMessage();
    QTest::qWait(20);
    QCOMPARE(button->y(), emptyY);
    QVERIFY(banner->isHidden());
  }

  // A drop-down in a long scrolling form: the wheel over it scrolls the form and never changes
  // the choice; opened, it shows every choice without a scroll arrow.
  void dropDownsInScrollingForms() {
    QScrollArea scroll;
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->addSpacing(300);
    auto* combo = new QComboBox;
    combo->addItems({"Admin", "Supervisor", "Data entry staff", "Front desk clerk"});
    column->addWidget(combo);
    column->addSpacing(900);
    scroll.setWidget(form);
    scroll.setWidgetResizable(true);
    scroll.resize(400, 500);
    scroll.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scroll));
    combo->setFocus();
    const QPoint at = combo->rect().center();
    QWheelEvent wheel(at, combo->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(combo, &wheel);
    QCOMPARE(combo->currentIndex(), 0);
    QVERIFY(scroll.verticalScrollBar()->value() > 0);  // the form scrolled instead

    combo->showPopup();
    QAbstractItemView* view = combo->view();
    QTRY_VERIFY(view->isVisible());
    const QRect last = view->visualRect(view->model()->index(combo->count() - 1, 0));
    QVERIFY(view->viewport()->rect().contains(last));
    combo->hidePopup();
  }

  // The date picker's navigation bar shows the month and year in the text colour, with room
  // for them, and the arrows to the previous and next month, in light and dark.
  void datePickerShowsMonthYearAndArrows() {
    for (const bool dark : {false, true}) {
      applyTheme(dark ? buildTheme(AppTokens::slateIndigoDark(), Brightness::dark)
                      : buildTheme(AppTokens::emeraldLight(), Brightness::light),
                 ThemeTransition::immediate);
      QCalendarWidget calendar;
      calendar.setSelectedDate(QDate(2026, 12, 15));
      calendar.show();
      QVERIFY(QTest::qWaitForWindowExposed(&calendar));
      for (const char* name : {"qt_calendar_monthbutton", "qt_calendar_yearbutton"}) {
        auto* button = calendar.findChild<QToolButton*>(name);
        QVERIFY2(button->isVisible(), name);
        QVERIFY2(button->height() >= button->fontMetrics().height(), name);
        QVERIFY2(imageHasColour(button->grab().toImage(), tokensOf().text), name);
      }
      for (const char* name : {"qt_calendar_prevmonth", "qt_calendar_nextmonth"}) {
        auto* button = calendar.findChild<QToolButton*>(name);
        QVERIFY2(button->isVisible() && !button->icon().isNull(), name);
        QVERIFY2(button->height() >= button->iconSize().height(), name);
      }
    }
    applyTheme(buildTheme(AppTokens::emeraldLight(), Brightness::light),
               ThemeTransition::immediate);
  }

  void errorBannerShowsBackendTextLiterally() {
    ErrorBanner banner;
    banner.setMessage(QStringLiteral("<b>Name</b> is required"));
    QCOMPARE(banner.textFormat(), Qt::PlainText);
    QCOMPARE(banner.message(), QStringLiteral("<b>Name</b> is required"));
  }

  void badgeTonesTakeTheirColours() {
    const AppTokens& t = tokensOf();
    const QList<std::pair<BadgeTone, QColor>> fills{{BadgeTone::neutral, t.surfaceAlt},
                                                    {BadgeTone::success, t.successSoft},
                                                    {BadgeTone::warning, t.warningSoft},
                                                    {BadgeTone::danger, t.dangerSoft},
                                                    {BadgeTone::accent, t.accentSoft}};
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QList<AppBadge*> badges;
    for (const auto& [tone, fill] : fills) {
      badges << new AppBadge(QStringLiteral("EMP-0042"), tone);
      layout->addWidget(badges.last());
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSet<QRgb> seen;
    for (int i = 0; i < badges.size(); ++i) {
      const QColor fill = pixelAt(badges[i], QPoint(badges[i]->width() / 2, 2));
      QCOMPARE(fill, fills[i].second);
      seen.insert(fill.rgb());
    }
    QCOMPARE(seen.size(), 5);
    QCOMPARE(badges[0]->height(), 20);

    badges[0]->setTone(BadgeTone::danger);
    QCOMPARE(pixelAt(badges[0], QPoint(badges[0]->width() / 2, 2)), t.dangerSoft);
    QCOMPARE(badges[0]->tone(), BadgeTone::danger);
  }

  void imageFromDataUrlDecodesPngs() {
    QImage source(3, 2, QImage::Format_ARGB32);
    source.fill(QColor(0x2E9E44));
    const QString url =
        QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBytes(source).toBase64());
    const QImage image = imageFromDataUrl(url);
    QCOMPARE(image.size(), QSize(3, 2));
    QCOMPARE(image.pixelColor(2, 1), QColor(0x2E9E44));
    QCOMPARE(image.devicePixelRatio(), 1.0);
    QVERIFY(!pixmapFromDataUrl(std::optional<QString>(url)).isNull());

    // A picked file travels the same way back.
    const QString picked = imageDataUrl(QStringLiteral("PNG"), pngBytes(source));
    QVERIFY(picked.startsWith(QStringLiteral("data:image/png;base64,")));
    QCOMPARE(imageFromDataUrl(picked).size(), QSize(3, 2));
  }

  void imageFromDataUrlGivesNothingForJunk_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("not a data url") << "https://example.com/logo.png";
    QTest::newRow("bad base64") << "data:image/png;base64,@@not base64@@";
    QTest::newRow("not an image") << "data:image/png;base64,aGVsbG8gd29ybGQ=";
    QTest::newRow("no payload") << "data:image/png;base64,";
    QTest::newRow("prefix in other case") << "DATA:image/png;base64,aGVsbG8=";
  }
  void imageFromDataUrlGivesNothingForJunk() {
    QFETCH(QString, text);
    QVERIFY(imageFromDataUrl(text).isNull());
  }

  void imageFromAbsentTextIsNull() {
    QVERIFY(imageFromDataUrl(std::optional<QString>()).isNull());
    QVERIFY(pixmapFromDataUrl(std::nullopt).isNull());
  }

  void mimeTypesByExtension() {
    QCOMPARE(mimeForImageExt(QStringLiteral("JPG")), QStringLiteral("image/jpeg"));
    QCOMPARE(mimeForImageExt(QStringLiteral("webp")), QStringLiteral("image/webp"));
    QCOMPARE(mimeForImageExt(QStringLiteral("bmp")), QStringLiteral("image/png"));
  }

  void noticeAppearsAtTheBottomAndGoesAway() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* deep = new QPushButton(QStringLiteral("Remove"));
    layout->addWidget(deep);
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    Notice* first = showNotice(deep, QStringLiteral("Printer removed"), 60000);
    QVERIFY(first && first->isVisible());
    QCOMPARE(first->parentWidget(), &window);
    QCOMPARE(first->text(), QStringLiteral("Printer removed"));
    QVERIFY(first->geometry().bottom() < window.height());
    QVERIFY(first->geometry().top() > window.height() / 2);

    // A second notice replaces the first rather than stacking on it.
    Notice* second = showNotice(&window, QStringLiteral("Could not reach the printer"), 50);
    QCOMPARE(second, first);
    QCOMPARE(window.findChildren<Notice*>().size(), 1);
    QCOMPARE(currentNotice(deep)->text(), QStringLiteral("Could not reach the printer"));

    window.resize(800, 500);
    QTRY_VERIFY(currentNotice(&window) == nullptr);
  }

  void pageHeaderLaysOutTitleSubtitleAndAction() {
    auto* add = new QPushButton(QStringLiteral("Add vendor"));
    PageHeader header(QStringLiteral("Vendors"), QStringLiteral("Suppliers you buy stock from"),
                      add);
    header.resize(700, 120);
    header.show();
    QVERIFY(QTest::qWaitForWindowExposed(&header));
    auto* title = header.findChild<QLabel*>(QStringLiteral("pageTitle"));
    auto* subtitle = header.findChild<QLabel*>(QStringLiteral("pageSubtitle"));
    QVERIFY(title && subtitle);
    QCOMPARE(title->text(), QStringLiteral("Vendors"));
    QCOMPARE(title->font().pixelSize(), 20);
    QCOMPARE(subtitle->palette().color(QPalette::WindowText), tokensOf().textMuted);
    QVERIFY(subtitle->y() >= title->geometry().bottom());
    QVERIFY(add->x() > header.width() / 2);
    QCOMPARE(add->y(), 0);  // top-aligned beside the title block

    QPointer<QPushButton> old(add);
    header.setAction(nullptr);
    QVERIFY(old.isNull());
    header.setSubtitle(QString());
    QVERIFY(subtitle->isHidden());
  }

  void sectionCardFramesItsChild() {
    auto* child = new QLabel(QStringLiteral("Today"));
    SectionCard card(child, 16);
    card.resize(200, 100);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    QCOMPARE(child->x(), 1 + 16);  // inside the 1 px border
    QCOMPARE(pixelAt(&card, QPoint(100, 0)), tokensOf().border);
    QCOMPARE(pixelAt(&card, QPoint(100, 90)), tokensOf().surface);
  }

  void busyButtonShowsARingAndComesBack() {
    QPushButton button(QStringLiteral("Sign in"));
    setStyleRole(&button, QStringLiteral("primary"));
    button.resize(300, 46);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    setButtonBusy(&button, true);
    QVERIFY(isButtonBusy(&button));
    QVERIFY(!button.isEnabled());
    QVERIFY(button.text().isEmpty());
    auto* ring = button.findChild<BusyRing*>(QStringLiteral("busyRing"));
    QVERIFY(ring && ring->isVisible() && ring->isSpinning());
    QVERIFY(qAbs(ring->geometry().center().x() - button.width() / 2) <= 2);

    setButtonBusy(&button, false);
    QVERIFY(!isButtonBusy(&button));
    QVERIFY(button.isEnabled());
    QCOMPARE(button.text(), QStringLiteral("Sign in"));
    QVERIFY(!button.findChild<BusyRing*>());

    // A button that was disabled for its own reasons stays so after the busy spell.
    button.setEnabled(false);
    setButtonBusy(&button, true);
    setButtonBusy(&button, false);
    QVERIFY(!button.isEnabled());
  }

  void themedIconsFollowTheTheme() {
    QPushButton button;
    setThemedIcon(&button, QStringLiteral("print"), &AppTokens::accent);
    QVERIFY(iconHasColour(button.icon(), AppTokens::emeraldLight().accent));

    applyTheme(buildTheme(AppTokens::slateIndigoDark(), Brightness::dark),
               ThemeTransition::immediate);
    QVERIFY(iconHasColour(button.icon(), AppTokens::slateIndigoDark().accent));
    QVERIFY(!iconHasColour(button.icon(), AppTokens::emeraldLight().accent));
    applyTheme(buildTheme(AppTokens::emeraldLight(), Brightness::light),
               ThemeTransition::immediate);
  }

  // Delete, void and cancel buttons keep the danger colour of whichever theme is applied.
  void dangerTextFollowsTheTheme() {
    QPushButton button(QStringLiteral("Delete"));
    paintDangerText(&button);
    button.ensurePolished();
    QCOMPARE(button.palette().color(QPalette::ButtonText), AppTokens::emeraldLight().danger);
    applyTheme(buildTheme(AppTokens::slateIndigoDark(), Brightness::dark),
               ThemeTransition::immediate);
    button.ensurePolished();
    QCOMPARE(button.palette().color(QPalette::ButtonText), AppTokens::slateIndigoDark().danger);
    applyTheme(buildTheme(AppTokens::emeraldLight(), Brightness::light),
               ThemeTransition::immediate);
  }

  void iconLabelsDrawAGlyph() {
    QLabel* label = makeIconLabel(QStringLiteral("storefront"), 24, QStringLiteral("accent"));
    std::unique_ptr<QLabel> owner(label);
    label->show();
    QVERIFY(QTest::qWaitForWindowExposed(label));
    QCOMPARE(label->size(), QSize(24, 24));
    QCOMPARE(label->font().family(), QStringLiteral("Material Icons"));
    QCOMPARE(label->font().pixelSize(), 24);
    QCOMPARE(label->palette().color(QPalette::WindowText), tokensOf().accent);
  }
};

QTEST_MAIN(WidgetsTests)
#include "widgets_tests.moc"
