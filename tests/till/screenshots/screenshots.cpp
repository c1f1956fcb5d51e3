// Renders first-run setup, sign-in (wide and narrow) and every screen of the shell, in light and
// dark, into PNG files: till_screenshots <output folder>. Run it under a real X server (Xvfb) so
// fonts and anti-aliasing look as they will on a till. Besides: the sell screen at 1024×700 with
// a long cart, the products screen with a very long name, an open drop-down and the date picker
// (these two are grabbed from the screen, since they are windows of their own), a split payment,
// the shift forms and report, and the return dialog.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/orvanta_app.h"
#include "screens/common/dialogs.h"
#include "screens/reports/reports_screen.h"
#include "screens/selling/sell_screen.h"
#include "screens/selling/shift_dialogs.h"
#include "screens/shell/app_shell.h"
#include "support/run_task.h"
#include "support/till_fixture.h"

using test_support::TillFixture;
using json = nlohmann::json;

namespace {

// Lets queued answers and repaints land before a picture is taken.
void settle(int ms = 400) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool waitFor(const std::function<bool()>& ready) {
  for (int i = 0; i < 100 && !ready(); ++i) settle(50);
  return ready();
}

void save(QWidget& window, const QDir& folder, const QString& name) {
  settle();
  const QString path = folder.filePath(name + QStringLiteral(".png"));
  if (!window.grab().save(path)) std::fprintf(stderr, "could not write %s\n", qPrintable(path));
  std::printf("%s\n", qPrintable(path));
}

// The visible top-level dialog named `name`, once it is up.
QDialog* shownDialog(const char* name) {
  QDialog* found = nullptr;
  waitFor([&] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->objectName() == QLatin1String(name) && widget->isVisible())
        found = qobject_cast<QDialog*>(widget);
    return found != nullptr;
  });
  return found;
}

// The screen under `window`, popups and dialogs included.
void saveScreen(QWidget& window, const QDir& folder, const QString& name) {
  settle();
  const QRect area = window.frameGeometry().adjusted(-40, -40, 40, 260);
  const QPixmap shot =
      window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  const QString path = folder.filePath(name + QStringLiteral(".png"));
  if (!shot.save(path)) std::fprintf(stderr, "could not write %s\n", qPrintable(path));
  std::printf("%s\n", qPrintable(path));
}

OrvantaApp::StartStep noSupervisor() {
  return []() -> QCoro::Task<> { co_return; };
}

void addDemoData(TillFixture& till) {
  const std::string token = till.ownerToken();
  till.server().post("/api/categories", {{"name", "Bakery"}}, token);
  const struct {
    const char* name;
    double price;
    int stock;
    const char* barcode;
  } products[] = {{"Sourdough loaf", 1850, 24, "6001234000011"},
                  {"Croissant", 650, 3, "6001234000028"},
                  {"Whole milk 1L", 1200, 40, "6001234000035"},
                  {"Espresso beans 500g", 7400, 0, "6001234000042"},
                  {"Orange juice", 980, 12, "6001234000059"},
                  {"Greek yoghurt", 1450, 9, "6001234000066"},
                  {"Flat-screen television 65 inch with wall bracket, sound bar and five-year "
                   "extended warranty",
                   400000, 3, "6001234000073"}};
  std::string first;
  for (const auto& p : products) {
    const auto reply = till.server().post("/api/products",
                                          {{"name", p.name},
                                           {"sellingPrice", p.price},
                                           {"costPrice", p.price * 0.6},
                                           {"stockQty", p.stock},
                                           {"lowStockThreshold", 5},
                                           {"barcode", p.barcode},
                                           {"unlimitedStock", false}},
                                          token);
    if (first.empty() && reply.status == 201) first = reply.json["product"]["id"];
  }
  if (!first.empty()) {
    till.server().post("/api/sales",
                       {{"items", {{{"productId", first}, {"quantity", 2}}}},
                        {"paymentMethod", "CASH"},
                        {"amountTendered", 5000.0}},
                       token);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: till_screenshots <output folder>\n");
    return 2;
  }
  QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!folder.mkpath(QStringLiteral("."))) return 1;

  for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
    TillFixture till;
    OrvantaApp root(till.makeState(), noSupervisor());
    root.state().setThemeOverride(mode);
    root.resize(1280, 800);
    root.show();
    if (!waitFor([&] { return root.page() == OrvantaApp::Page::setup; })) return 1;
    save(root, folder, QStringLiteral("setup-") + mode);

    till.runSetup(QStringLiteral("Corner Bakery"), QStringLiteral("RETAIL"));
    addDemoData(till);
    {
      // A restart of the till on the set-up server opens sign-in.
      OrvantaApp signIn(till.makeState(), noSupervisor());
      signIn.state().setThemeOverride(mode);
      signIn.resize(1280, 800);
      signIn.show();
      if (!waitFor([&] { return signIn.page() == OrvantaApp::Page::login; })) return 1;
      save(signIn, folder, QStringLiteral("login-wide-") + mode);
      signIn.resize(760, 800);
      save(signIn, folder, QStringLiteral("login-narrow-") + mode);
    }

    std::unique_ptr<AppState> state = till.makeState();
    AppState* raw = state.get();
    OrvantaApp shellRoot(std::move(state), noSupervisor());
    raw->setThemeOverride(mode);
    shellRoot.resize(1280, 800);
    shellRoot.show();
    if (!waitFor([&] { return shellRoot.page() == OrvantaApp::Page::login; })) return 1;
    test_support::runTask(raw->login(TillFixture::kOwnerEmail, TillFixture::kOwnerPassword));
    if (!waitFor([&] { return shellRoot.page() == OrvantaApp::Page::shell; })) return 1;
    auto* shell = qobject_cast<AppShell*>(shellRoot.currentPage());
    if (!shell) return 1;
    const QStringList labels = shell->visibleLabels();
    for (int i = 0; i < labels.size(); ++i) {
      shell->select(i);
      settle(700);
      QString name = labels[i].toLower();
      name.replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char('&'));
      name.replace(QStringLiteral("--"), QStringLiteral("-"));
      save(shellRoot, folder, QStringLiteral("shell-") + name + QLatin1Char('-') + mode);
    }

    // An open drop-down: the payment methods on the sell screen.
    shell->select(0);
    settle(700);
    if (auto* method = shell->findChild<QComboBox*>(QStringLiteral("paymentMethod"))) {
      method->showPopup();
      saveScreen(shellRoot, folder, QStringLiteral("dropdown-open-") + mode);
      method->hidePopup();
    }

    // The date picker, as the attendance screen's "Change month" opens it.
    QTimer::singleShot(900, [&] {
      if (QWidget* dialog = QApplication::activeModalWidget()) {
        saveScreen(*dialog, folder, QStringLiteral("date-picker-") + mode);
        dialog->close();
      }
    });
    test_support::runTask(
        dialogs::pickDate(&shellRoot, QDate(2026, 12, 15), QDate(2020, 1, 1), QDate(2100, 1, 1)));

    // A long cart on a small screen: the sell screen at 1024×700.
    shellRoot.resize(1024, 700);
    settle(500);
    if (auto* sell = shell->findChild<SellScreen*>()) {
      for (const char* code :
           {"6001234000011", "6001234000028", "6001234000035", "6001234000059", "6001234000066",
            "6001234000073", "6001234000073", "6001234000073", "6001234000011"}) {
        test_support::runTask(sell->_onBarcodeSubmit(QString::fromLatin1(code)));
      }
      save(shellRoot, folder, QStringLiteral("sell-1024x700-long-cart-") + mode);
    }
    shellRoot.resize(1280, 800);

    // A very long product name on the products screen.
    const int products = static_cast<int>(labels.indexOf(QStringLiteral("Products")));
    if (products >= 0) {
      shell->select(products);
      settle(900);
      save(shellRoot, folder, QStringLiteral("products-long-name-") + mode);
    }

    // A split payment on the sell screen, and the shift forms from its header.
    shell->select(0);
    settle(700);
    if (auto* sell = shell->findChild<SellScreen*>()) {
      for (int i = 0; i < 2; ++i) test_support::runTask(sell->_onBarcodeSubmit("6001234000011"));
      auto* method = sell->findChild<QComboBox*>(QStringLiteral("paymentMethod"));
      method->setCurrentIndex(method->findData(QStringLiteral("SPLIT")));
      emit method->activated(method->currentIndex());
      settle();
      const QList<QLineEdit*> amounts =
          sell->findChildren<QLineEdit*>(QStringLiteral("partAmount"));
      if (amounts.size() >= 2) {
        amounts[0]->setText(QStringLiteral("2000"));
        emit amounts[0]->textEdited(amounts[0]->text());
        amounts[1]->setText(QStringLiteral("2000"));
        emit amounts[1]->textEdited(amounts[1]->text());
      }
      save(shellRoot, folder, QStringLiteral("sell-split-payment-") + mode);

      if (auto* open = sell->findChild<QPushButton*>(QStringLiteral("openShiftButton"))) {
        open->click();
        if (QDialog* form = shownDialog("shiftForm")) {
          save(*form, folder, QStringLiteral("shift-open-form-") + mode);
          form->findChild<QLineEdit*>(QStringLiteral("openingFloatField"))
              ->setText(QStringLiteral("5000"));
          form->accept();
        }
        settle(700);
        save(shellRoot, folder, QStringLiteral("sell-shift-open-") + mode);
        if (auto* close = sell->findChild<QPushButton*>(QStringLiteral("closeShiftButton"))) {
          close->click();
          if (QDialog* form = shownDialog("shiftForm")) {
            save(*form, folder, QStringLiteral("shift-close-form-") + mode);
            form->findChild<QLineEdit*>(QStringLiteral("countedCashField"))
                ->setText(QStringLiteral("8650"));
            form->accept();
          }
          if (QDialog* report = shownDialog("shiftReportDialog")) {
            save(*report, folder, QStringLiteral("shift-report-") + mode);
            report->accept();
          }
        }
      }
    }

    // The return dialog, from a sale's detail on the reports screen.
    const int reports = static_cast<int>(labels.indexOf(QStringLiteral("Reports")));
    if (reports >= 0) {
      shell->select(reports);
      settle(900);
      auto* screen = shell->findChild<ReportsScreen*>();
      waitFor([&] { return screen && !screen->sales().isEmpty(); });
      if (screen && !screen->sales().isEmpty()) {
        screen->_returnItems(screen->sales().last());  // waits for the dialog; not awaited here
        if (QDialog* dialog = shownDialog("returnDialog")) {
          if (auto* quantity = dialog->findChild<QSpinBox*>(QStringLiteral("returnQuantity")))
            quantity->setValue(1);
          dialog->findChild<QLineEdit*>(QStringLiteral("returnReason"))
              ->setText(QStringLiteral("Stale on opening"));
          save(*dialog, folder, QStringLiteral("return-dialog-") + mode);
          dialog->reject();
          settle();
        }
      }
    }
  }
  return 0;
}
