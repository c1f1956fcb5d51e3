#pragma once

// Held sales on the sell screen: holding the cart at the backend with an optional note, and from
// the list of held sales resuming one into the cart or discarding it. The screen owns the cart
// and its error line; the flows change them and have the screen redraw or reload.

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "models/product_search_index.h"
#include "screens/selling/cart.h"

class ApiClient;
class AppState;
class QWidget;

class HeldSalesFlow {
 public:
  // What the flows use of the screen that owns this (and outlives it).
  struct Screen {
    QWidget* widget = nullptr;  // the dialogs' parent; a flow stops once it is gone
    Cart* cart = nullptr;
    QString* errorText = nullptr;
    const orvanta::ProductSearchIndex* products = nullptr;  // what held lines are looked up in
    std::function<void()> redraw;
    // After a sale was held or discarded: the held sales count and the lists again.
    std::function<QCoro::Task<>()> reload;
  };

  HeldSalesFlow(AppState& state, Screen screen);

  // Asks for a note and holds the cart; the screen starts a new one. A resumed cart replaces the
  // held sale it came from, which stays held until then.
  QCoro::Task<> hold();
  // The held sales, amounts in `currencySymbol`; the one picked is resumed or discarded.
  QCoro::Task<> showList(QString currencySymbol);
  // Replaces the cart with `heldSale` (asking first when the cart has lines); lines whose product
  // is gone are left out, and the error line says how many.
  QCoro::Task<> resume(nlohmann::json heldSale);
  QCoro::Task<> discard(QString id);

 private:
  // Sends one request. None when it failed (the error line then says why) or when the screen
  // went away meanwhile.
  QCoro::Task<std::optional<nlohmann::json>> _send(
      std::function<QCoro::Task<nlohmann::json>(ApiClient&)> request);

  AppState& state_;
  Screen screen_;
};
