#pragma once

// What the stock screen tests share: products and vendors made straight on the server, figures
// read back from it, and scanner bursts delivered the way the platform delivers keys.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <string>

#include "screens/common/scan_catcher.h"
#include "support/till_fixture.h"

namespace stock_test {

using nlohmann::json;

inline json created(const orvanta::test::Reply& reply, const char* member) {
  if (reply.status != 201 && reply.status != 200)
    qFatal("refused: %d %s", reply.status, reply.body.c_str());
  return reply.json[member];
}

inline std::string product(test_support::TillFixture& till, json body) {
  body.emplace("sellingPrice", 100.0);
  body.emplace("unlimitedStock", false);
  return created(till.server().post("/api/products", body, till.ownerToken()), "product")["id"];
}

inline std::string vendor(test_support::TillFixture& till, const std::string& name) {
  return created(till.server().post("/api/vendors", {{"name", name}}, till.ownerToken()),
                 "vendor")["id"];
}

// The product as the server lists it now; null when it is not listed.
inline json stored(test_support::TillFixture& till, const std::string& id) {
  const auto reply = till.server().get("/api/products", till.ownerToken());
  for (const json& p : reply.json["products"])
    if (p["id"] == id) return p;
  return nullptr;
}

inline void sell(test_support::TillFixture& till, const std::string& productId, int quantity) {
  created(till.server().post("/api/sales",
                             {{"items", {{{"productId", productId}, {"quantity", quantity}}}},
                              {"paymentMethod", "CARD"}},
                             till.ownerToken()),
          "sale");
}

// A scanner: keys a few milliseconds apart on the injected clock, then Enter, each delivered to
// the window as the platform does (the window hands it to the focused field).
class Scanner {
 public:
  Scanner() {
    ScanCatcher::setKeyClock([this] { return clock_; });
  }
  ~Scanner() { ScanCatcher::setKeyClock(nullptr); }

  void scan(QWidget* screen, const QString& code) {
    for (QChar c : code) key(screen, static_cast<Qt::Key>(c.unicode()), QString(c));
    key(screen, Qt::Key_Return, QStringLiteral("\r"));
  }

 private:
  void key(QWidget* screen, Qt::Key code, const QString& text) {
    clock_ += 5000;
    QWindow* window = screen->window()->windowHandle();
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(window, &release);
  }

  qint64 clock_ = 1'000'000;
};

}  // namespace stock_test
