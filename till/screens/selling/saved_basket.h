#pragma once

// The sell screen's cart as the basket store keeps it on disk (state/basket_store.h), and the
// cart made from a kept basket when the till starts again.
//
// The kept form, a JSON object: "version" 1; "lines", each {"productId", "quantity"};
// "discountText", "consumptionChargeText", "tenderedText", "paymentMethod", "transferBank"
// (text or null), "otherBankText", "prescriptionRefText", "payments" (each {"method",
// "amountText", "transferBank", "otherBankText"}), "heldSaleId" (text or null) and
// "idempotencyKey". Members are added without a new version (a customer, say), and a reader
// passes over members it does not know; a member of the wrong type reads as the cart's default.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>

#include "models/product_search_index.h"
#include "screens/selling/cart.h"

nlohmann::json basketJson(const Cart& cart);

struct RestoredBasket {
  Cart cart;        // tax rate and discount rules as a new cart has them
  int leftOut = 0;  // lines whose product is no longer loaded
};

// The cart of a kept basket, its lines with the loaded products as they are now. None when the
// basket is of another version.
std::optional<RestoredBasket> restoreBasket(const nlohmann::json& basket,
                                            const orvanta::ProductSearchIndex& products);

// "Restore the basket from 14:32 — 6 items, ₦12,450.00?": the local time it was last changed
// (with the date when that was not `today`), the units in it and its total.
QString restoreQuestion(const Cart& cart, const QDateTime& savedAt, const QString& symbol,
                        const QDate& today);
