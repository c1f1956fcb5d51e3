// The printers and cash drawer screen against the real server. The operating system's printer
// list and its print queue are replaced; network test prints go to a listener in this test.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "screens/settings/printers_screen.h"
#include "services/receipt_printer.h"
#include "services/system_printers.h"
#include "support/dialog_answers.h"
#include "support/listening_printer.h"
#include "support/till_fixture.h"
#include "support/widget_driving.h"
#include "widgets/error_banner.h"

using nlohmann::json;
using orvanta::PrintOutcome;
using orvanta::SystemPrinter;
using test_support::child;
using test_support::click;
using test_support::closedPort;
using test_support::DialogAnswers;
using test_support::field;
using test_support::has;
using test_support::ListeningPrinter;
using test_support::text;
using test_support::TillFixture;

namespace {

const QByteArray kDrawerKick("\x1B\x70\x00\x19\xFA", 5);

void typeInto(QLineEdit* edit, const QString& value) {
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  if (value.isEmpty())
    QTest::keyClick(edit, Qt::Key_Backspace);
  else
    QTest::keyClicks(edit, value);
}

// Clicks where a user would: scrolled into view first, since the click lands on whatever is
// drawn at that spot.
void scrollTo(QWidget* target) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  for (QWidget* parent = target->parentWidget(); parent; parent = parent->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(parent))
      scroll->ensureWidgetVisible(target, 0, 0);
}

void press(QWidget* target) {
  scrollTo(target);
  QTest::mouseClick(target, Qt::LeftButton);
}

// A check box takes clicks on its box and caption only, not across its whole width.
void tick(QCheckBox* box) {
  scrollTo(box);
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

void chooseType(QWidget* screen, const QString& type) {
  auto* combo = child<QComboBox>(screen, "connectionTypeCombo");
  combo->setCurrentIndex(combo->findData(type));
}

QWidget* rowNamed(PrintersScreen& screen, const QString& name) {
  for (QWidget* row : screen.printerRows())
    if (test_support::wholeText(row->findChild<QLabel*>(QStringLiteral("rowName"))) == name)
      return row;
  return nullptr;
}

QPushButton* chipNamed(PrintersScreen& screen, const QString& name) {
  for (QPushButton* chip : screen.detectedChips())
    if (chip->text() == name) return chip;
  return nullptr;
}

bool highlighted(QPushButton* chip) {
  return chip->property("role").toString() == QLatin1String("primary");
}

json storedPrinters(TillFixture& till) {
  return till.server().get("/api/printers", till.ownerToken()).json["printers"];
}

json storedNamed(TillFixture& till, const std::string& name) {
  for (const json& printer : storedPrinters(till))
    if (printer["name"] == name) return printer;
  return nullptr;
}

json addPrinter(TillFixture& till, const json& body) {
  const auto reply = till.server().post("/api/printers", body, till.ownerToken());
  if (reply.status != 201) qFatal("printer refused: %d %s", reply.status, reply.body.c_str());
  return reply.json["printer"];
}

// The print queue: records every job and answers with the outcome the test sets.
class FakeSpooler : public orvanta::RawSpooler {
 public:
  struct Job {
    QString queue;
    QByteArray bytes;
  };

  PrintOutcome writeRaw(const QString& queueName, const QByteArray& bytes) override {
    std::lock_guard lock(mutex_);
    jobs_.push_back({queueName, bytes});
    return accept_ ? PrintOutcome{true, QStringLiteral("ok")}
                   : PrintOutcome{false, QStringLiteral("OpenPrinter failed (error 1801)")};
  }

  void setAccept(bool accept) {
    std::lock_guard lock(mutex_);
    accept_ = accept;
  }
  QList<Job> jobs() {
    std::lock_guard lock(mutex_);
    return jobs_;
  }

 private:
  std::mutex mutex_;
  QList<Job> jobs_;
  bool accept_ = true;
};

}  // namespace

class PrintersScreenTest : public QObject {
  Q_OBJECT

  std::shared_ptr<FakeSpooler> spooler_;
  QTemporaryDir logDir_;
  orvanta::SystemPrinterSource originalSource_;

 private slots:
  void initTestCase() {
    QVERIFY(logDir_.isValid());
    originalSource_ = orvanta::systemPrinterSource();
    orvanta::receiptPrinterSetup().logDir = logDir_.path();
  }

  void init() {
    spooler_ = std::make_shared<FakeSpooler>();
    orvanta::receiptPrinterSetup().spooler = spooler_;
  }

  void cleanupTestCase() {
    orvanta::systemPrinterSource() = originalSource_;
    orvanta::receiptPrinterSetup().spooler.reset();
  }

  void pickingADetectedPrinterFillsTheDraftAndSavesItAsDefault() {
    TillFixture till;
    PrintersScreen* screenPtr = nullptr;
    int scans = 0;
    bool busyWhileScanning = false;
    orvanta::systemPrinterSource() = [&] {
      ++scans;
      auto* scan = child<QPushButton>(screenPtr, "scanAgainButton");
      busyWhileScanning = screenPtr->scanning() && scan->text() == QStringLiteral("Scanning…") &&
                          !scan->isEnabled();
      return QList<SystemPrinter>{{QStringLiteral("XP-58 Thermal"), QStringLiteral("XP58_USB")},
                                  {QStringLiteral("Office Laser"), QStringLiteral("laser-1")}};
    };
    PrintersScreen screen(till.signIn(QStringLiteral("ADMIN")));
    screenPtr = &screen;
    screen.show();
    QTRY_VERIFY(child(&screen, "noPrinters")->isVisible());
    QCOMPARE(text(&screen, "noPrinters"), QStringLiteral("No printers configured yet."));
    QVERIFY(!child(&screen, "printerForm")->isVisible());
    QTest::qWait(50);
    QCOMPARE(scans, 0);  // opening the screen does not scan

    click(&screen, "addPrinterButton");
    QTRY_COMPARE(screen.detectedChips().size(), 2);
    QCOMPARE(scans, 1);
    QVERIFY(busyWhileScanning);
    QVERIFY(!child(&screen, "scanProgress")->isVisible());
    QCOMPARE(child<QPushButton>(&screen, "scanAgainButton")->text(), QStringLiteral("Scan again"));
    QVERIFY(!child(&screen, "scanMessage")->isVisible());
    // A new draft: a network printer on port 9100.
    QCOMPARE(child<QComboBox>(&screen, "connectionTypeCombo")->currentText(),
             QStringLiteral("Network (Wi-Fi / Ethernet)"));
    QCOMPARE(field(&screen, "portField")->text(), QStringLiteral("9100"));
    QVERIFY(field(&screen, "hostField")->isVisible());
    QVERIFY(!field(&screen, "printerAddressField")->isVisible());

    typeInto(field(&screen, "printerNameField"), QStringLiteral("Typed name"));
    chooseType(&screen, QStringLiteral("BLUETOOTH"));
    typeInto(field(&screen, "printerAddressField"), QStringLiteral("AA:BB"));
    QVERIFY(!highlighted(chipNamed(screen, QStringLiteral("XP-58 Thermal"))));

    press(chipNamed(screen, QStringLiteral("XP-58 Thermal")));
    QCOMPARE(screen.draft()->type, QStringLiteral("USB"));
    QCOMPARE(child<QComboBox>(&screen, "connectionTypeCombo")->currentText(),
             QStringLiteral("USB / system printer"));
    QCOMPARE(field(&screen, "printerNameField")->text(), QStringLiteral("XP-58 Thermal"));
    QCOMPARE(field(&screen, "printerAddressField")->text(), QStringLiteral("XP58_USB"));
    QCOMPARE(text(&screen, "printerAddressFieldLabel"),
             QStringLiteral("Printer identifier (auto-filled by scan)"));
    QVERIFY(child(&screen, "connectionNote")->isVisible());
    QVERIFY(text(&screen, "connectionNote").startsWith(QStringLiteral("USB printers are driven")));
    QVERIFY(highlighted(chipNamed(screen, QStringLiteral("XP-58 Thermal"))));
    QVERIFY(!highlighted(chipNamed(screen, QStringLiteral("Office Laser"))));

    tick(child<QCheckBox>(&screen, "defaultCheck"));
    click(&screen, "savePrinterButton");
    QTRY_COMPARE(screen.printerRows().size(), 1);
    QVERIFY(!screen.draft().has_value());
    QVERIFY(!child(&screen, "printerForm")->isVisible());
    const json usb = storedNamed(till, "XP-58 Thermal");
    QCOMPARE(usb["type"], json("USB"));
    QCOMPARE(usb["address"], json("XP58_USB"));
    QVERIFY(usb["host"].is_null() && usb["port"].is_null());
    QCOMPARE(usb["isDefault"], json(true));
    QWidget* row = rowNamed(screen, QStringLiteral("XP-58 Thermal"));
    QCOMPARE(text(row, "defaultBadge"), QStringLiteral("Default"));
    QCOMPARE(text(row, "rowDetail"), QStringLiteral("XP58_USB"));
    QCOMPARE(text(row, "typeBadge"), QStringLiteral("USB"));
    QVERIFY(!has(row, "makeDefaultButton"));
    QVERIFY(has(row, "testPrintButton"));

    // A network printer, with an identifier typed under another type first: it is not sent.
    click(&screen, "addPrinterButton");
    QTRY_COMPARE(scans, 2);
    QCOMPARE(field(&screen, "printerNameField")->text(), QString());
    QVERIFY(!highlighted(chipNamed(screen, QStringLiteral("XP-58 Thermal"))));
    chooseType(&screen, QStringLiteral("USB"));
    typeInto(field(&screen, "printerAddressField"), QStringLiteral("stale-queue"));
    chooseType(&screen, QStringLiteral("NETWORK"));
    QCOMPARE(field(&screen, "portField")->text(), QStringLiteral("9100"));
    typeInto(field(&screen, "printerNameField"), QStringLiteral(" Kitchen "));
    typeInto(field(&screen, "hostField"), QStringLiteral(" 10.0.0.9 "));
    typeInto(field(&screen, "portField"), QStringLiteral("9101"));
    click(&screen, "savePrinterButton");
    QTRY_COMPARE(screen.printerRows().size(), 2);
    const json kitchen = storedNamed(till, "Kitchen");
    QCOMPARE(kitchen["host"], json("10.0.0.9"));
    QCOMPARE(kitchen["port"], json(9101));
    QVERIFY(kitchen["address"].is_null());
    QCOMPARE(kitchen["isDefault"], json(false));
    row = rowNamed(screen, QStringLiteral("Kitchen"));
    QCOMPARE(text(row, "rowDetail"), QStringLiteral("10.0.0.9:9101"));
    QVERIFY(!has(row, "defaultBadge"));

    // Making it the default takes the badge from the other.
    click(row, "makeDefaultButton");
    QTRY_VERIFY(has(rowNamed(screen, QStringLiteral("Kitchen")), "defaultBadge"));
    QVERIFY(!has(rowNamed(screen, QStringLiteral("XP-58 Thermal")), "defaultBadge"));
    QVERIFY(has(rowNamed(screen, QStringLiteral("XP-58 Thermal")), "makeDefaultButton"));
    QCOMPARE(storedNamed(till, "XP-58 Thermal")["isDefault"], json(false));
  }

  void refusedDraftsStayOpenWithTheirMessage() {
    TillFixture till;
    orvanta::systemPrinterSource() = [] { return QList<SystemPrinter>{}; };
    PrintersScreen screen(till.signIn(QStringLiteral("ADMIN")));
    screen.show();
    QTRY_VERIFY(child(&screen, "noPrinters")->isVisible());
    click(&screen, "addPrinterButton");
    QVERIFY(!child(&screen, "errorBanner")->isVisible());

    typeInto(field(&screen, "printerNameField"), QStringLiteral("   "));
    typeInto(field(&screen, "hostField"), QStringLiteral("10.0.0.5"));
    click(&screen, "savePrinterButton");
    QCOMPARE(child<ErrorBanner>(&screen, "errorBanner")->message(),
             QStringLiteral("Give the printer a name, e.g. \"Front counter\"."));

    // A port that is not a whole number goes out as null, which the backend refuses for a
    // network printer; nothing is stored and the draft keeps what was typed.
    typeInto(field(&screen, "printerNameField"), QStringLiteral("Bar"));
    typeInto(field(&screen, "portField"), QStringLiteral("91a0"));
    click(&screen, "savePrinterButton");
    QTRY_COMPARE(child<ErrorBanner>(&screen, "errorBanner")->message(),
                 QStringLiteral("Port must be a whole number from 1 to 65535."));
    QVERIFY(child<QPushButton>(&screen, "savePrinterButton")->isEnabled());
    QCOMPARE(child<QPushButton>(&screen, "savePrinterButton")->text(),
             QStringLiteral("Save printer"));
    QVERIFY(screen.draft().has_value());
    QCOMPARE(field(&screen, "portField")->text(), QStringLiteral("91a0"));
    QCOMPARE(storedPrinters(till).size(), 0u);

    // Cancel closes the draft; the next one starts clean.
    click(&screen, "cancelButton");
    QVERIFY(!child(&screen, "printerForm")->isVisible());
    click(&screen, "addPrinterButton");
    QCOMPARE(field(&screen, "portField")->text(), QStringLiteral("9100"));
    QCOMPARE(field(&screen, "hostField")->text(), QString());
    QVERIFY(!child(&screen, "errorBanner")->isVisible());
  }

  void scansReportEmptyAndFailedAsks() {
    TillFixture till;
    QList<SystemPrinter> answer;
    std::optional<std::string> failure;
    orvanta::systemPrinterSource() = [&] {
      if (failure) throw std::runtime_error(*failure);
      return answer;
    };
    PrintersScreen screen(till.signIn(QStringLiteral("ADMIN")));
    screen.show();
    click(&screen, "addPrinterButton");
    QTRY_VERIFY(child(&screen, "scanMessage")->isVisible());
    QCOMPARE(text(&screen, "scanMessage"),
             QStringLiteral("No printers detected on this PC. Make sure the Xprinter (or other "
                            "USB printer) is powered on, connected, and its driver is installed "
                            "as a system printer."));

    answer = {{QStringLiteral("XP-80"), QStringLiteral("xp80")}};
    click(&screen, "scanAgainButton");
    QTRY_COMPARE(screen.detectedChips().size(), 1);
    QVERIFY(!child(&screen, "scanMessage")->isVisible());

    // A failed ask keeps the printers of the scan before.
    failure = "the print service is not running";
    click(&screen, "scanAgainButton");
    QTRY_VERIFY(child(&screen, "scanMessage")->isVisible());
    QCOMPARE(text(&screen, "scanMessage"),
             QStringLiteral("Could not scan for printers: the print service is not running"));
    QCOMPARE(screen.detectedChips().size(), 1);
    QVERIFY(screen.detectedChips().at(0)->isVisible());

    // An empty answer empties the list.
    failure.reset();
    answer.clear();
    click(&screen, "scanAgainButton");
    QTRY_VERIFY(text(&screen, "scanMessage").startsWith(QStringLiteral("No printers detected")));
    QCOMPARE(screen.detectedChips().size(), 0);
  }

  void eachPrinterKeepsItsRollWidthAndWhetherCardSalesOpenTheDrawer() {
    TillFixture till;
    orvanta::systemPrinterSource() = [] { return QList<SystemPrinter>{}; };
    PrintersScreen screen(till.signIn(QStringLiteral("ADMIN")));
    screen.show();
    QTRY_VERIFY(child(&screen, "noPrinters")->isVisible());
    click(&screen, "addPrinterButton");
    // A new printer takes a 58 mm roll and opens the drawer for cash only.
    auto* paper = child<QComboBox>(&screen, "paperWidthCombo");
    QCOMPARE(paper->currentData().toInt(), 32);
    QVERIFY(!child<QCheckBox>(&screen, "drawerForCardCheck")->isChecked());
    QCOMPARE(child<QCheckBox>(&screen, "drawerForCardCheck")->text(),
             QStringLiteral("Open the drawer for card and transfer sales"));
    chooseType(&screen, QStringLiteral("USB"));
    typeInto(field(&screen, "printerNameField"), QStringLiteral("Counter"));
    typeInto(field(&screen, "printerAddressField"), QStringLiteral("XP80"));
    paper->setCurrentIndex(paper->findData(48));
    tick(child<QCheckBox>(&screen, "drawerForCardCheck"));
    click(&screen, "savePrinterButton");
    QTRY_COMPARE(screen.printerRows().size(), 1);
    QCOMPARE(storedNamed(till, "Counter")["paperColumns"], json(48));
    QCOMPARE(storedNamed(till, "Counter")["drawerForCardAndTransfer"], json(true));

    // Changed later from the printer's row.
    QWidget* row = rowNamed(screen, QStringLiteral("Counter"));
    auto* rowPaper = child<QComboBox>(row, "rowPaperWidth");
    QCOMPARE(rowPaper->currentData().toInt(), 48);
    rowPaper->setCurrentIndex(rowPaper->findData(32));
    emit rowPaper->activated(rowPaper->currentIndex());
    QTRY_COMPARE(storedNamed(till, "Counter")["paperColumns"], json(32));
    QTRY_VERIFY(rowNamed(screen, QStringLiteral("Counter")) != nullptr);
    row = rowNamed(screen, QStringLiteral("Counter"));
    QVERIFY(child<QCheckBox>(row, "rowDrawerForCard")->isChecked());
    tick(child<QCheckBox>(row, "rowDrawerForCard"));
    QTRY_COMPARE(storedNamed(till, "Counter")["drawerForCardAndTransfer"], json(false));

    // The test print is laid out for the roll.
    QTRY_VERIFY(rowNamed(screen, QStringLiteral("Counter")) != nullptr);
    click(rowNamed(screen, QStringLiteral("Counter")), "testPrintButton");
    QTRY_COMPARE(spooler_->jobs().size(), 1);
    QVERIFY(spooler_->jobs().at(0).bytes.contains(QByteArray(32, '-') + "\n"));
    QVERIFY(!spooler_->jobs().at(0).bytes.contains(QByteArray(33, '-')));
  }

  void usbTestPrintGoesThroughTheSpoolerAndOpensTheDrawer() {
    TillFixture till;
    till.updateSettings({{"softwareName", "Corner Shop"}, {"currencySymbol", "$"}});
    addPrinter(till, {{"name", "Counter"}, {"type", "USB"}, {"address", "XP58"}});
    addPrinter(till, {{"name", "Handheld"}, {"type", "BLUETOOTH"}, {"address", "AA:BB"}});
    PrintersScreen screen(till.signIn(QStringLiteral("ADMIN")));
    screen.show();
    QTRY_COMPARE(screen.printerRows().size(), 2);
    QWidget* bluetooth = rowNamed(screen, QStringLiteral("Handheld"));
    QVERIFY(!has(bluetooth, "testPrintButton"));
    QCOMPARE(text(bluetooth, "typeBadge"), QStringLiteral("BLUETOOTH"));
    QCOMPARE(text(bluetooth, "rowDetail"), QStringLiteral("AA:BB"));

    click(rowNamed(screen, QStringLiteral("Counter")), "testPrintButton");
    QTRY_COMPARE(text(&screen, "testMessage"), QStringLiteral("Counter: test print sent."));
    QCOMPARE(spooler_->jobs().size(), 1);
    const auto job = spooler_->jobs().at(0);
    // The job goes to the system queue stored as the identifier, not to the till's own name.
    QCOMPARE(job.queue, QStringLiteral("XP58"));
    for (const QByteArray& expected :
         {QByteArray("Test Shop\n"),  // headed by the business, not the software name
          QByteArray("1 x Test print             $0.00"),
          QByteArray("Total:                     $0.00"),
          QByteArray("Change:                    $0.00"),
          QByteArray("Cashier: ") + till.state().user()->name.toUtf8(), kDrawerKick})
      QVERIFY2(job.bytes.contains(expected), expected.constData());

    spooler_->setAccept(false);
    click(rowNamed(screen, QStringLiteral("Counter")), "testPrintButton");
    QTRY_COMPARE(
        text(&screen, "testMessage"),
        QStringLiteral("Counter: printer did not accept the job — check it is on and connected."));
    QCOMPARE(spooler_->jobs().size(), 2);
  }

  void networkTestPrintIsSentByTheServer() {
    TillFixture till;
    ListeningPrinter listener;
    const int deadPort = closedPort();
    addPrinter(till, {{"name", "Bar"},
                      {"type", "NETWORK"},
                      {"host", "127.0.0.1"},
                      {"port", listener.port()},
                      {"isDefault", true}});
    addPrinter(till,
               {{"name", "Patio"}, {"type", "NETWORK"}, {"host", "127.0.0.1"}, {"port", deadPort}});
    PrintersScreen screen(till.signIn(QStringLiteral("ADMIN")));
    screen.show();
    QTRY_COMPARE(screen.printerRows().size(), 2);

    click(rowNamed(screen, QStringLiteral("Bar")), "testPrintButton");
    QCOMPARE(text(&screen, "testMessage"), QStringLiteral("Testing Bar…"));
    QTRY_COMPARE(text(&screen, "testMessage"), QStringLiteral("Bar: test print sent."));
    QTRY_VERIFY(listener.received().contains(kDrawerKick));
    QVERIFY(listener.received().contains("Test print"));
    QVERIFY(spooler_->jobs().isEmpty());

    click(rowNamed(screen, QStringLiteral("Patio")), "testPrintButton");
    QTRY_COMPARE(
        text(&screen, "testMessage"),
        QStringLiteral("Patio: Could not reach the printer at 127.0.0.1:%1.").arg(deadPort));

    // Removal asks nothing and reloads the list.
    DialogAnswers answers;
    click(rowNamed(screen, QStringLiteral("Patio")), "removeButton");
    QTRY_COMPARE(screen.printerRows().size(), 1);
    QVERIFY(answers.questions().isEmpty());
    QCOMPARE(storedPrinters(till).size(), 1u);
    QVERIFY(has(rowNamed(screen, QStringLiteral("Bar")), "defaultBadge"));
  }
};

QTEST_MAIN(PrintersScreenTest)
#include "printers_screen_test.moc"
