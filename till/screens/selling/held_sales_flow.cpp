#include "screens/selling/held_sales_flow.h"

#include <orvanta/numbers.h>
#include <QDialog>
#include <QPointer>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "api/api_client.h"
#include "api/failure_text.h"
#include "screens/common/dialogs.h"
#include "screens/selling/held_sales_dialog.h"
#include "screens/selling/sell_dialogs.h"
#include "state/app_state.h"

using Json = nlohmann::json;

namespace {

// A held amount as the cashier would have typed it: whole numbers without a point, others
// with at least one decimal; null counts as 0.
QString amountText(const Json& sale, const char* key) {
  const auto it = sale.find(key);
  if (it == sale.end() || !it->is_number()) return QStringLiteral("0");
  if (it->is_number_integer()) {
    return it->is_number_unsigned() ? QString::number(it->get<std::uint64_t>())
                                    : QString::number(it->get<std::int64_t>());
  }
  return QString::fromStdString(orvanta::formatShortest(it->get<double>()));
}

std::optional<QString> stringMember(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

HeldSalesFlow::HeldSalesFlow(AppState& state, Screen screen)
    : state_(state), screen_(std::move(screen)) {}

QCoro::Task<std::optional<Json>> HeldSalesFlow::_send(
    std::function<QCoro::Task<Json>(ApiClient&)> request) {
  QPointer<QWidget> self(screen_.widget);
  Json answer;
  std::exception_ptr failure;
  try {
    ApiClient* api = state_.api();
    if (api == nullptr) throw std::runtime_error("Not connected to the backend.");
    answer = co_await request(*api);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return std::nullopt;
  if (failure) {
    *screen_.errorText = failureText(failure);
    screen_.redraw();
    co_return std::nullopt;
  }
  co_return answer;
}

QCoro::Task<> HeldSalesFlow::hold() {
  const Cart& cart = *screen_.cart;
  if (cart.isEmpty()) co_return;
  QPointer<QWidget> self(screen_.widget);
  QPointer<QDialog> dialog = makeHoldDialog(screen_.widget);
  const std::optional<int> result = co_await waitUntilClosed(dialog);
  const QString note = dialog ? holdNote(dialog).trimmed() : QString();
  if (dialog) dialog->deleteLater();
  if (!self || result != QDialog::Accepted) co_return;

  Json items = Json::array();
  for (const CartLine& line : std::as_const(cart.lines)) {
    items.push_back({{"productId", line.product.id.toStdString()}, {"quantity", line.quantity}});
  }
  Json body = {{"items", items},
               {"discountAmount", cart.discount()},
               {"consumptionCharge", cart.consumptionCharge()},
               // A split is tendered when the sale is charged; a held one comes back as cash.
               {"paymentMethod", (cart.isSplit() ? kCash : cart.paymentMethod).toStdString()}};
  if (const auto bank = cart.resolvedBank();
      cart.paymentMethod == kTransfer && bank && !bank->isEmpty()) {
    body["transferBank"] = bank->toStdString();
  }
  if (!note.isEmpty()) body["label"] = note.toStdString();
  body["idempotencyKey"] = cart.idempotencyKey.toStdString();
  // A resumed cart held again takes the place of the held sale it came from.
  if (cart.heldSaleId) body["heldSaleId"] = cart.heldSaleId->toStdString();

  // Started in its own statement: GCC 12 destroys temporaries of a co_await expression twice.
  auto sending = _send([body](ApiClient& api) { return api.holdSale(body); });
  const std::optional<Json> answer = co_await std::move(sending);
  if (!answer) co_return;
  screen_.cart->reset();
  screen_.redraw();
  co_await screen_.reload();
}

QCoro::Task<> HeldSalesFlow::showList(QString currencySymbol) {
  QPointer<QWidget> self(screen_.widget);
  auto sending = _send([](ApiClient& api) { return api.listHeldSales(); });
  const std::optional<Json> answer = co_await std::move(sending);
  if (!answer) co_return;
  Json heldSales = Json::array();
  const auto list = answer->find("heldSales");
  if (list != answer->end() && list->is_array()) heldSales = *list;

  QPointer<HeldSalesDialog> dialog = new HeldSalesDialog(heldSales, currencySymbol, screen_.widget);
  co_await waitUntilClosed(dialog);
  const auto choice = dialog ? dialog->choice() : std::nullopt;
  if (dialog) dialog->deleteLater();
  if (!self || !choice) co_return;
  const Json& sale = heldSales[static_cast<std::size_t>(choice->index)];
  if (choice->kind == HeldSalesDialog::Choice::resume) {
    co_await resume(sale);
  } else {
    co_await discard(stringMember(sale, "id").value_or(QString()));
  }
}

QCoro::Task<> HeldSalesFlow::resume(Json heldSale) {
  QPointer<QWidget> self(screen_.widget);
  Cart& cart = *screen_.cart;
  if (!cart.isEmpty()) {
    dialogs::Question question{
        QStringLiteral("Replace current cart?"),
        QStringLiteral("There's already a cart on screen. Resuming this held sale will "
                       "replace it — hold the current cart first if you need it."),
        QStringLiteral("Replace"), QStringLiteral("Cancel"), true};
    QCoro::Task<bool> asking = dialogs::confirm(screen_.widget, std::move(question));
    const bool replace = co_await std::move(asking);
    if (!self || !replace) co_return;
  }

  QList<CartLine> lines;
  int leftOut = 0;
  const auto items = heldSale.find("items");
  if (items != heldSale.end() && items->is_array()) {
    for (const Json& item : *items) {
      const auto available = item.find("available");
      const auto productId = stringMember(item, "productId");
      const auto quantity = item.find("quantity");
      const Product* product = nullptr;
      if (available != item.end() && available->is_boolean() && available->get<bool>() &&
          productId) {
        product = screen_.products->byId(*productId);
      }
      // A quantity below one whole unit cannot make a cart line.
      const double whole =
          quantity != item.end() && quantity->is_number() ? std::trunc(quantity->get<double>()) : 0;
      if (product == nullptr || whole < 1 || whole > std::numeric_limits<int>::max()) {
        ++leftOut;
        continue;
      }
      lines.append(CartLine{*product, static_cast<int>(whole)});
    }
  }

  cart.lines = lines;
  cart.discountText = amountText(heldSale, "discountAmount");
  cart.consumptionChargeText = amountText(heldSale, "consumptionCharge");
  cart.paymentMethod = stringMember(heldSale, "paymentMethod").value_or(kCash);
  const QString bank = stringMember(heldSale, "transferBank").value_or(QString());
  if (bank.isEmpty()) {
    cart.transferBank.reset();
    cart.otherBankText.clear();
  } else if (transferBanks().contains(bank)) {
    cart.transferBank = bank;
    cart.otherBankText.clear();
  } else {
    cart.transferBank = kOtherBank;
    cart.otherBankText = bank;
  }
  cart.heldSaleId = stringMember(heldSale, "id");
  cart.idempotencyKey =
      stringMember(heldSale, "idempotencyKey").value_or(Cart::newIdempotencyKey());
  *screen_.errorText =
      leftOut > 0 ? QString::number(leftOut) + QStringLiteral(
                                                   " item(s) from this held sale are no longer "
                                                   "available and were left out.")
                  : QString();
  screen_.redraw();
}

QCoro::Task<> HeldSalesFlow::discard(QString id) {
  auto sending = _send([id](ApiClient& api) { return api.discardHeldSale(id); });
  const std::optional<Json> answer = co_await std::move(sending);
  if (answer) co_await screen_.reload();
}
