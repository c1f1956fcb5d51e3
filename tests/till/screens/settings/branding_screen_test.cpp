// The branding and settings screen against the real server.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "screens/selling/sell_screen.h"
#include "screens/settings/branding_screen.h"
#include "screens/settings/settings_form.h"
#include "screens/shell/app_shell.h"
#include "support/dialog_answers.h"
#include "support/red_png.h"
#include "support/run_task.h"
#include "support/till_fixture.h"
#include "support/widget_driving.h"
#include "widgets/error_banner.h"
#include "widgets/notice.h"

using nlohmann::json;
using namespace test_support;

namespace {

// Picks `label` in a drop-down the way a user does (activated, not just the index).
void choose(QWidget* parent, const char* name, const QString& label) {
  auto* box = child<QComboBox>(parent, name);
  const int index = box->findText(label);
  if (index < 0) qFatal("no item %s in %s", qPrintable(label), name);
  box->setCurrentIndex(index);
  emit box->activated(index);
}

json storedSettings(TillFixture& till) {
  return till.server().get("/api/settings", till.ownerToken()).json["settings"];
}

QStringList storedCategories(TillFixture& till, const std::string& token) {
  const json answer = till.server().get("/api/categories", token).json;
  QStringList names;
  for (const json& category : answer["categories"])
    names << QString::fromStdString(category["name"].get<std::string>());
  return names;
}

// The logo file the tests pick.
QByteArray pngBytes() {
  return redPng(QSize(4, 4), QImage::Format_ARGB32);
}

// Runs `act` on the next modal dialog once it is open; the screen waits inside it meanwhile.
void whenDialogOpens(QObject* owner, std::function<void(QWidget*)> act) {
  auto* timer = new QTimer(owner);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, owner, [timer, act] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(dialog);
  });
  timer->start();
}

// What the typed confirmation showed while it was answered.
struct TypedAnswer {
  QString title;
  QString placeholder;
  QMap<QString, bool> enabledAfter;  // typed text -> "Replace data" enabled
};

// Types each of `attempts` into the confirmation, then presses `finalButton`.
void answerTypedConfirmation(QObject* owner, TypedAnswer& seen, const QStringList& attempts,
                             const char* finalButton) {
  whenDialogOpens(owner, [&seen, attempts, finalButton](QWidget* dialog) {
    seen.title = dialog->windowTitle();
    QLineEdit* typed = child<QLineEdit>(dialog, "typedConfirmField");
    auto* accept = child<QPushButton>(dialog, "typedConfirmAccept");
    seen.placeholder = typed->placeholderText();
    for (const QString& attempt : attempts) {
      typeInto(typed, attempt);
      seen.enabledAfter[attempt] = accept->isEnabled();
    }
    QTest::mouseClick(child<QPushButton>(dialog, finalButton), Qt::LeftButton);
  });
}

QWidget* openImportComplete() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == QLatin1String("importCompleteDialog") && widget->isVisible())
      return widget;
  return nullptr;
}

}  // namespace

class BrandingScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void superAdminNeedsASoftwareNameAndSavesTheIdentity() {
    TillFixture till;
    AppState& state = till.signIn(QStringLiteral("SUPER_ADMIN"));
    BrandingScreen screen(state);
    screen.resize(1300, 900);
    screen.show();
    QCOMPARE(text(&screen, "pageTitle"), QStringLiteral("Branding & settings"));
    for (const char* card : {"identityCard", "businessCard", "categoriesCard", "syncCard",
                             "receiptCard", "backupCard"})
      QVERIFY2(child(&screen, card)->isVisible(), card);
    QCOMPARE(field(&screen, "softwareNameField")->text(), QStringLiteral("Orvanta"));
    QVERIFY(!child(&screen, "logoPreview")->isVisible());

    typeInto(field(&screen, "softwareNameField"), QStringLiteral("   "));
    click(&screen, "saveButton");
    QCOMPARE(child<ErrorBanner>(&screen, "errorBanner")->message(),
             QStringLiteral("Software name is required."));
    QVERIFY(!screen.isSaving());
    QCOMPARE(storedSettings(till)["softwareName"], json("Orvanta"));

    DialogAnswers answers;
    answers.openNext(dialogs::PickedFile{QStringLiteral("shop.logo.PNG"), pngBytes()});
    click(&screen, "chooseLogoButton");
    QCOMPARE(answers.openRequests().at(0).extensions, dialogs::kImageExtensions);
    QVERIFY(child(&screen, "logoPreview")->isVisible());
    QVERIFY(!child(&screen, "faviconPreview")->isVisible());
    click(&screen, "chooseFaviconButton");  // cancelled: nothing changes
    QVERIFY(!screen.form().faviconUrl.has_value());

    typeInto(field(&screen, "softwareNameField"), QStringLiteral("  Corner Shop "));
    choose(&screen, "accentBox", QStringLiteral("Slate Indigo"));
    choose(&screen, "themeModeBox", QStringLiteral("Dark"));
    click(&screen, "saveButton");
    QTRY_VERIFY(screen.isSaved());
    QVERIFY(child(&screen, "savedLine")->isVisible());
    QVERIFY(!child(&screen, "errorBanner")->isVisible());
    const json stored = storedSettings(till);
    QCOMPARE(stored["softwareName"], json("Corner Shop"));
    QCOMPARE(stored["accentPalette"], json("slate-indigo"));
    QCOMPARE(stored["themeMode"], json("dark"));
    QCOMPARE(QString::fromStdString(stored["logoUrl"].get<std::string>()),
             QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBytes().toBase64()));
    QVERIFY(stored["faviconUrl"].is_null());
    // The whole till follows at once.
    QCOMPARE(state.settings()->softwareName, QStringLiteral("Corner Shop"));

    // A refusal keeps the form as typed and clears the saved line.
    typeInto(field(&screen, "taxRateField"), QStringLiteral("150"));
    click(&screen, "saveButton");
    QVERIFY(!child(&screen, "savedLine")->isVisible());
    QTRY_COMPARE(child<ErrorBanner>(&screen, "errorBanner")->message(),
                 QStringLiteral("Tax rate must be between 0 and 100."));
    QCOMPARE(field(&screen, "taxRateField")->text(), QStringLiteral("150"));
    QCOMPARE(child<QPushButton>(&screen, "saveButton")->text(), QStringLiteral("Save settings"));
  }

  void adminSeesBusinessCardsAndSavesWithoutIdentityKeys() {
    TillFixture till;
    till.updateSettings({{"softwareName", "Kept Name"}, {"companyPhone", "0803"}});
    const test_support::Account admin = till.account(QStringLiteral("ADMIN"));
    AppState& state = till.state();
    runTask(state.login(admin.email, admin.password));
    BrandingScreen screen(state);
    screen.resize(1300, 900);
    screen.show();
    QCOMPARE(text(&screen, "pageTitle"), QStringLiteral("Settings"));
    QCOMPARE(text(&screen, "pageSubtitle"),
             QStringLiteral("Business, tax, and receipt settings for this store. Logo and "
                            "branding are managed by the super admin."));
    QVERIFY(!has(&screen, "identityCard") && !has(&screen, "backupCard"));
    QVERIFY(!has(&screen, "cloudAddressField") && !has(&screen, "syncKeyField"));
    for (const char* card : {"businessCard", "categoriesCard", "syncCard", "receiptCard"})
      QVERIFY2(child(&screen, card)->isVisible(), card);

    // The server would refuse any identity key from an admin.
    const std::string adminToken =
        till.server().login(admin.email.toStdString(), admin.password.toStdString()).token;
    const auto refused = till.server().put("/api/settings", {{"themeMode", "dark"}}, adminToken);
    QCOMPARE(refused.status, 403);
    QCOMPARE(refused.json["error"], json("Only the super admin can change branding."));

    QCOMPARE(field(&screen, "phoneField")->text(), QStringLiteral("0803"));
    typeInto(field(&screen, "phoneField"), QStringLiteral("   "));
    typeInto(field(&screen, "websiteField"), QStringLiteral(" shop.example "));
    QVERIFY(!child<QCheckBox>(&screen, "requireShiftSwitch")->isChecked());
    child<QCheckBox>(&screen, "requireShiftSwitch")->click();
    click(&screen, "saveButton");
    QTRY_VERIFY(screen.isSaved());
    const json stored = storedSettings(till);
    QCOMPARE(stored["requireOpenShift"], json(true));
    QVERIFY(stored["companyPhone"].is_null());
    QCOMPARE(stored["companyWebsite"], json("shop.example"));
    QCOMPARE(stored["softwareName"], json("Kept Name"));
  }

  void saveBodyReadsTheForm() {
    settings_form::Form form = settings_form::fromSettings(std::nullopt);
    QCOMPARE(form.taxRate, QStringLiteral("0.0"));
    QCOMPARE(form.currencySymbol, QStringLiteral("₦"));
    form.cloudSyncEnabled = false;
    form.syncIntervalMinutes = 300;
    form.phone = QStringLiteral("   ");
    form.returnPolicy = QStringLiteral(" No refunds.\n");

    const json admin = settings_form::body(form, false);
    for (const char* key : {"softwareName", "logoUrl", "faviconUrl", "themeMode", "accentPalette"})
      QVERIFY2(!admin.contains(key), key);
    QCOMPARE(admin["cloudSyncEnabled"], json(false));
    QCOMPARE(admin["syncIntervalMinutes"], json(300));
    QVERIFY(admin["companyPhone"].is_null());
    QCOMPARE(admin["returnPolicy"], json("No refunds."));
    QCOMPARE(admin["requireOpenShift"], json(false));
    QCOMPARE(admin.size(), 11u);

    for (const char* key : {"cloudApiUrl", "cloudSyncKey"}) QVERIFY2(!admin.contains(key), key);
    json owner = settings_form::body(form, true);
    QCOMPARE(owner.size(), 17u);
    QVERIFY(owner["logoUrl"].is_null());
    QVERIFY(owner["cloudApiUrl"].is_null());
    // The key goes only when one was typed: an empty field keeps the saved key.
    QVERIFY(!owner.contains("cloudSyncKey"));
    form.cloudSyncKey = QStringLiteral(" key-123 ");
    form.cloudApiUrl = QStringLiteral(" https://cloud.example.com ");
    owner = settings_form::body(form, true);
    QCOMPARE(owner["cloudSyncKey"], json("key-123"));
    QCOMPARE(owner["cloudApiUrl"], json("https://cloud.example.com"));

    const struct {
      const char* typed;
      double sent;
    } taxes[] = {{"7.5", 7.5}, {" 12 ", 12}, {"abc", 0}, {"", 0}, {"7.5%", 0}};
    for (const auto& tax : taxes) {
      form.taxRate = QString::fromLatin1(tax.typed);
      QVERIFY2(settings_form::body(form, false)["taxRate"] == json(tax.sent), tax.typed);
    }
  }

  void lastSyncedTimeIsShownInLocalTime() {
    const QDateTime utc(QDate(2025, 3, 7), QTime(13, 5, 0, 120), Qt::UTC);
    const QString local = utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QCOMPARE(settings_form::localTimeText(QStringLiteral("2025-03-07T14:05:00.120+01:00")),
             std::optional<QString>(local));
    QCOMPARE(settings_form::localTimeText(QStringLiteral("2025-03-07T13:05:00.120456Z")),
             std::optional<QString>(local + QStringLiteral("456")));
    QCOMPARE(settings_form::localTimeText(QStringLiteral("2025-03-07T09:30:00")),
             std::optional<QString>(QStringLiteral("2025-03-07 09:30:00.000")));
    QVERIFY(!settings_form::localTimeText(QStringLiteral("yesterday")).has_value());
  }

  void taxAndCurrencyFollowThroughTheTill() {
    TillFixture till;
    AppState& state = till.signIn(QStringLiteral("SUPER_ADMIN"));
    {
      BrandingScreen screen(state);
      screen.resize(1300, 900);
      screen.show();
      QCOMPARE(field(&screen, "taxRateField")->text(), QStringLiteral("0.0"));
      auto* box = child<QComboBox>(&screen, "currencyBox");
      QCOMPARE(box->currentText(), QStringLiteral("Nigerian Naira (₦)"));

      typeInto(field(&screen, "currencySymbolField"), QStringLiteral("Br"));
      QCOMPARE(box->currentIndex(), -1);
      QCOMPARE(box->placeholderText(), QStringLiteral("Custom symbol"));
      choose(&screen, "currencyBox", QStringLiteral("US Dollar ($)"));
      QCOMPARE(field(&screen, "currencySymbolField")->text(), QStringLiteral("$"));
      typeInto(field(&screen, "currencySymbolField"), QStringLiteral("KSh"));
      QCOMPARE(box->currentText(), QStringLiteral("Kenyan Shilling (KSh)"));

      typeInto(field(&screen, "taxRateField"), QStringLiteral("7.5"));
      click(&screen, "saveButton");
      QTRY_VERIFY(screen.isSaved());
    }
    QCOMPARE(storedSettings(till)["taxRate"], json(7.5));

    BrandingScreen reopened(state);
    QCOMPARE(field(&reopened, "taxRateField")->text(), QStringLiteral("7.5"));
    QCOMPARE(field(&reopened, "currencySymbolField")->text(), QStringLiteral("KSh"));

    SellScreen sell(state);
    sell.show();
    QCOMPARE(child<QLabel>(&sell, "vatLabel")->text(), QStringLiteral("VAT (7.5%)"));
    QCOMPARE(child<QLabel>(&sell, "subtotalValue")->text(), QStringLiteral("KSh0.00"));

    // A custom symbol is saved as typed, without surrounding blanks.
    BrandingScreen custom(state);
    typeInto(field(&custom, "currencySymbolField"), QStringLiteral(" Br "));
    click(&custom, "saveButton");
    QTRY_VERIFY(custom.isSaved());
    QCOMPARE(storedSettings(till)["currencySymbol"], json("Br"));
  }

  void savingTheHotelProfileAddsRoomsToTheShell() {
    TillFixture till;
    AppShell shell(till.signIn(QStringLiteral("ADMIN")));
    shell.resize(1400, 900);
    shell.show();
    QVERIFY(!shell.visibleLabels().contains(QStringLiteral("Rooms")));
    shell.select(static_cast<int>(shell.visibleLabels().indexOf("Branding & settings")));
    QPointer<BrandingScreen> screen = qobject_cast<BrandingScreen*>(shell.currentScreen());
    QVERIFY(screen);

    choose(screen, "profileBox", QStringLiteral("Hotel / service apartment"));
    QVERIFY(!shell.visibleLabels().contains(QStringLiteral("Rooms")));  // not before the save
    click(screen, "saveButton");
    QTRY_VERIFY(shell.visibleLabels().contains(QStringLiteral("Rooms")));
    QCOMPARE(storedSettings(till)["businessProfile"], json("HOTEL"));
    // The settings item's position now holds "Printers & drawer", which opens in its place.
    QCOMPARE(shell.currentLabel(), QStringLiteral("Printers & drawer"));
    QTRY_VERIFY(!screen);
  }

  void categoriesAreAddedAndDeletedAtOnce() {
    TillFixture till;
    BrandingScreen screen(till.signIn(QStringLiteral("ADMIN")));
    screen.resize(1300, 900);
    screen.show();
    QTRY_VERIFY(child(&screen, "noCategories")->isVisible());
    QCOMPARE(text(&screen, "noCategories"), QStringLiteral("No categories yet."));

    click(&screen, "addCategoryButton");  // nothing typed: nothing sent
    QLineEdit* entry = field(&screen, "newCategoryField");
    typeInto(entry, QStringLiteral("  Drinks "));
    QTest::keyClick(entry, Qt::Key_Return);
    QTRY_COMPARE(screen.categoryRows().size(), 1);
    QCOMPARE(text(screen.categoryRows().at(0), "categoryName"), QStringLiteral("Drinks"));
    QCOMPARE(entry->text(), QString());
    QVERIFY(!child(&screen, "noCategories")->isVisible());

    typeInto(entry, QStringLiteral("drinks"));
    click(&screen, "addCategoryButton");
    QTRY_VERIFY(currentNotice(&screen) && currentNotice(&screen)->isVisible());
    QCOMPARE(currentNotice(&screen)->text(),
             QStringLiteral("A category named \"drinks\" already exists."));
    QCOMPARE(entry->text(), QStringLiteral("drinks"));

    typeInto(entry, QStringLiteral("Snacks"));
    click(&screen, "addCategoryButton");
    QTRY_COMPARE(screen.categoryRows().size(), 2);
    click(screen.categoryRows().at(0), "deleteCategoryButton");
    QTRY_COMPARE(screen.categoryRows().size(), 1);
    QCOMPARE(storedCategories(till, till.ownerToken()), QStringList{QStringLiteral("Snacks")});
  }

  void cloudSyncShowsTheRefusalAndKeepsTheFrequency() {
    TillFixture till;
    BrandingScreen screen(till.signIn(QStringLiteral("ADMIN")));
    screen.resize(1300, 900);
    screen.show();
    QCOMPARE(text(&screen, "lastSynced"), QStringLiteral("Never synced yet."));
    QVERIFY(!child(&screen, "syncMessage")->isVisible());

    click(&screen, "syncNowButton");
    QCOMPARE(child<QPushButton>(&screen, "syncNowButton")->text(), QStringLiteral("Syncing…"));
    QTRY_VERIFY(!screen.isSyncing());
    QCOMPARE(text(&screen, "syncMessage"),
             QStringLiteral("Sync failed: Cloud sync isn't configured for this install."));
    QVERIFY(child<QPushButton>(&screen, "syncNowButton")->isEnabled());

    choose(&screen, "syncIntervalBox", QStringLiteral("Every 5 hours"));
    child<QCheckBox>(&screen, "syncSwitch")->click();
    for (const char* hidden : {"syncIntervalBox", "lastSynced", "syncNowButton"})
      QVERIFY2(!child(&screen, hidden)->isVisible(), hidden);
    click(&screen, "saveButton");
    QTRY_VERIFY(screen.isSaved());
    const json stored = storedSettings(till);
    QCOMPARE(stored["cloudSyncEnabled"], json(false));
    QCOMPARE(stored["syncIntervalMinutes"], json(300));
  }

  void ownerSetsTheCloudAddressAndAKeyThatIsNeverShown() {
    TillFixture till;
    BrandingScreen screen(till.signIn(QStringLiteral("SUPER_ADMIN")));
    screen.resize(1300, 900);
    screen.show();
    QLineEdit* key = field(&screen, "syncKeyField");
    QCOMPARE(key->echoMode(), QLineEdit::Password);
    QCOMPARE(key->placeholderText(), QStringLiteral("Paste this shop's sync key"));

    typeInto(field(&screen, "cloudAddressField"), QStringLiteral("https://cloud.example.com"));
    typeInto(key, QStringLiteral("shop-key-0123456789"));
    click(&screen, "saveButton");
    QTRY_VERIFY(screen.isSaved());
    const json stored = storedSettings(till);
    QCOMPARE(stored["cloudApiUrl"], json("https://cloud.example.com"));
    QCOMPARE(stored["cloudSyncKeySet"], json(true));
    QVERIFY(key->text().isEmpty());
    QCOMPARE(key->placeholderText(), QStringLiteral("Saved — type to replace"));

    // Saving again without typing a key keeps the saved one; a bad address is refused.
    typeInto(field(&screen, "cloudAddressField"), QStringLiteral("http://cloud.example.com"));
    click(&screen, "saveButton");
    QTRY_COMPARE(child<ErrorBanner>(&screen, "errorBanner")->message(),
                 QStringLiteral("The cloud address must use https://; plain http:// is only "
                                "allowed to this computer (localhost)."));
    typeInto(field(&screen, "cloudAddressField"), QStringLiteral("https://cloud.example.com"));
    click(&screen, "saveButton");
    QTRY_VERIFY(screen.isSaved());
    QCOMPARE(storedSettings(till)["cloudSyncKeySet"], json(true));
  }

  void exportWritesABackupThatImportRestores() {
    TillFixture till;
    till.server().post("/api/categories", {{"name", "Before"}}, till.ownerToken());
    BrandingScreen screen(till.signIn(QStringLiteral("SUPER_ADMIN")));
    screen.resize(1300, 900);
    screen.show();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("backup.db"));
    DialogAnswers answers;

    // Cancelling the save dialog writes nothing and says nothing.
    answers.saveNext(std::nullopt);
    click(&screen, "exportButton");
    QTRY_VERIFY(!screen.isExporting());
    QCOMPARE(answers.saveRequests().size(), 1);
    QCOMPARE(answers.saveRequests().at(0).title, QStringLiteral("Save database backup"));
    QCOMPARE(answers.saveRequests().at(0).suggestedName,
             QStringLiteral("orvanta-backup-") +
                 QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                 QStringLiteral(".db"));
    QCOMPARE(answers.saveRequests().at(0).extensions, QStringList{QStringLiteral("db")});
    QVERIFY(!child(&screen, "backupMessage")->isVisible());

    answers.saveNext(path);
    click(&screen, "exportButton");
    QTRY_COMPARE(screen.backupMessage(), QStringLiteral("Backup saved to ") + path);
    QVERIFY(child(&screen, "backupMessage")->isVisible());
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray backup = saved.readAll();
    QVERIFY(backup.startsWith("SQLite format 3"));

    till.server().post("/api/categories", {{"name", "After"}}, till.ownerToken());
    till.server().put("/api/settings", {{"softwareName", "After"}}, till.ownerToken());
    AppState& state = till.state();
    runTask(state.refreshSettings());
    QCOMPARE(state.settings()->softwareName, QStringLiteral("After"));
    answers.openNext(dialogs::PickedFile{QStringLiteral("backup.db"), backup});
    TypedAnswer seen;
    answerTypedConfirmation(&screen, seen, {QStringLiteral("IMPORT")}, "typedConfirmAccept");
    click(&screen, "importButton");
    QCOMPARE(answers.openRequests().at(0).extensions, QStringList{QStringLiteral("db")});
    // The typed question is answered from the event loop, after the click returns.
    QTRY_COMPARE(screen.backupMessage(),
                 QStringLiteral("Import complete. The imported data is in use now."));
    QVERIFY(!screen.isImporting());
    QTRY_VERIFY(openImportComplete());
    auto* done = qobject_cast<QMessageBox*>(openImportComplete());
    QCOMPARE(done->windowTitle(), QStringLiteral("Import complete"));
    QCOMPARE(done->informativeText(),
             QStringLiteral("This install now uses the imported data, with its settings. Nothing "
                            "needs restarting."));
    // Nothing restarted: the till is still signed in and already shows the imported settings.
    QVERIFY(state.user());
    QCOMPARE(state.settings()->softwareName, QStringLiteral("Orvanta"));
    QTest::mouseClick(child<QPushButton>(done, "importCompleteOk"), Qt::LeftButton);
    QTRY_VERIFY(!openImportComplete());

    const std::string token = till.server()
                                  .login(TillFixture::kOwnerEmail.toStdString(),
                                         TillFixture::kOwnerPassword.toStdString())
                                  .token;
    QCOMPARE(storedCategories(till, token), QStringList{QStringLiteral("Before")});
  }

  // A backup made before this sign-in does not know it: the till goes back to sign-in.
  void importOfDataWithoutThisSignInSignsOut() {
    TillFixture till;
    const auto exported = till.server().get("/api/backup/export", till.ownerToken());
    QCOMPARE(exported.status, 200);
    AppState& state = till.signIn(QStringLiteral("SUPER_ADMIN"));
    BrandingScreen screen(state);
    screen.resize(1300, 900);
    screen.show();
    DialogAnswers answers;
    answers.openNext(
        dialogs::PickedFile{QStringLiteral("backup.db"), QByteArray::fromStdString(exported.body)});
    TypedAnswer seen;
    answerTypedConfirmation(&screen, seen, {QStringLiteral("IMPORT")}, "typedConfirmAccept");
    click(&screen, "importButton");
    QTRY_VERIFY(openImportComplete());
    QCOMPARE(qobject_cast<QMessageBox*>(openImportComplete())->informativeText(),
             QStringLiteral("This install now uses the imported data. Your sign-in is not part "
                            "of it: sign in with an account from the imported data."));
    QVERIFY(!state.user());
    QTest::mouseClick(child<QPushButton>(openImportComplete(), "importCompleteOk"), Qt::LeftButton);
    QTRY_VERIFY(!openImportComplete());
  }

  void importAsksForTheTypedWordAndRefusesOtherFiles() {
    TillFixture till;
    till.server().post("/api/categories", {{"name", "Kept"}}, till.ownerToken());
    BrandingScreen screen(till.signIn(QStringLiteral("SUPER_ADMIN")));
    screen.resize(1300, 900);
    screen.show();
    DialogAnswers answers;
    const dialogs::PickedFile notes{QStringLiteral("notes.db"), QByteArray("just some notes")};

    // Cancel ends the import before anything is sent.
    answers.openNext(notes);
    TypedAnswer cancelled;
    answerTypedConfirmation(&screen, cancelled, {QStringLiteral("IMPORT")}, "typedConfirmCancel");
    click(&screen, "importButton");
    QTRY_COMPARE(cancelled.title, QStringLiteral("Replace all data on this install?"));
    QVERIFY(!screen.isImporting());
    QCOMPARE(screen.backupMessage(), QString());

    answers.openNext(notes);
    TypedAnswer seen;
    answerTypedConfirmation(
        &screen, seen,
        {QStringLiteral("import"), QStringLiteral("IMPORTS"), QStringLiteral("  IMPORT  ")},
        "typedConfirmAccept");
    click(&screen, "importButton");
    QTRY_VERIFY(!screen.backupMessage().isEmpty());
    QCOMPARE(seen.placeholder, QStringLiteral("IMPORT"));
    QCOMPARE(seen.enabledAfter.value(QStringLiteral("import")), false);
    QCOMPARE(seen.enabledAfter.value(QStringLiteral("IMPORTS")), false);
    QCOMPARE(seen.enabledAfter.value(QStringLiteral("  IMPORT  ")), true);
    QCOMPARE(screen.backupMessage(),
             QStringLiteral("Import failed: That file isn't an Orvanta backup."));
    QVERIFY(!screen.isImporting());
    QCOMPARE(child<QPushButton>(&screen, "importButton")->text(),
             QStringLiteral("Import database"));
    QVERIFY(!openImportComplete());
    QCOMPARE(storedCategories(till, till.ownerToken()), QStringList{QStringLiteral("Kept")});
  }
};

QTEST_MAIN(BrandingScreenTest)
#include "branding_screen_test.moc"
