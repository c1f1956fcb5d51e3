// The amount the till's cart shows is the amount the server stores, over thousands of generated
// carts: prices with and without kobo, quantities, typed discounts, spend-threshold rules whose
// minimums sit near the subtotal, every usual tax rate and consumption charges. A few hundred go
// through the real server as exact-cash sales; the rest are compared with the server's own
// pricing function.

#include <gtest/gtest.h>
#include <orvanta/numbers.h>

#include <cmath>
#include <random>

#include "pricing.h"  // the server's sale pricing
#include "screens/selling/cart.h"
#include "test_server.h"

namespace {

using nlohmann::json;
using orvanta::formatFixed2;
using orvanta::round2;

QString fixed2(double value) {
  return QString::fromStdString(formatFixed2(value));
}

// Cash of hundredths, as prices are stored.
double kobo(std::mt19937_64& rng, long long maxKobo) {
  return static_cast<double>(std::uniform_int_distribution<long long>(1, maxKobo)(rng)) / 100;
}

std::vector<Product> productPool(std::mt19937_64& rng) {
  std::vector<Product> pool;
  const auto add = [&](double price) {
    Product p;
    p.id = QStringLiteral("p%1").arg(pool.size());
    p.name = QStringLiteral("Item %1").arg(pool.size());
    p.sellingPrice = price;
    pool.push_back(p);
  };
  for (double price : {1007.00, 499.99, 1250.00, 0.10, 0.01, 10800.00, 2.67, 1.11}) add(price);
  for (int i = 0; i < 8; ++i) add(std::round(kobo(rng, 2000000) / 100));  // whole naira
  for (int i = 0; i < 8; ++i) add(kobo(rng, 2000000));                    // with kobo
  for (int i = 0; i < 4; ++i) add(kobo(rng, 999));                        // under ten naira
  return pool;
}

// A cart as the cashier would ring it up, with the shop's tax rate and active rules.
Cart generateCart(std::mt19937_64& rng, const std::vector<Product>& pool) {
  static const double rates[] = {0, 2.5, 5, 7.5, 12.5, 15};
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  Cart cart;
  cart.taxRate = rates[pick(6)];
  const int lineCount = 1 + pick(4);
  for (int i = 0; i < lineCount; ++i) {
    cart.add(pool[pick(static_cast<int>(pool.size()))]);
    cart.lines.last().quantity = pick(3) == 0 ? 1 + pick(50) : 1 + pick(4);
  }
  const double subtotal = cart.subtotal();

  switch (pick(5)) {
    case 0:
      cart.discountText = fixed2(kobo(rng, static_cast<long long>(subtotal * 100) + 1));
      break;
    case 1:
      cart.discountText = QString::number(1 + pick(500));
      break;
    case 2:
      cart.discountText = fixed2(subtotal + kobo(rng, 10000));  // beyond the subtotal
      break;
    default:
      break;  // "0": the rules decide
  }
  if (pick(3) == 0) cart.consumptionChargeText = fixed2(kobo(rng, 500000));

  const int ruleCount = pick(4);
  for (int i = 0; i < ruleCount; ++i) {
    DiscountRule rule;
    rule.id = QStringLiteral("r%1").arg(i);
    rule.name = QStringLiteral("Rule %1").arg(i);
    const double nearby[] = {subtotal, round2(subtotal - 0.01), round2(subtotal + 0.01), 0,
                             round2(subtotal * 0.5)};
    rule.minAmount = std::max(0.0, nearby[pick(5)]);
    if (pick(2) == 0) {
      static const double percents[] = {2.5, 5, 7.5, 10, 12.5, 33.33, 50};
      rule.discountType = QStringLiteral("PERCENT");
      rule.discountValue = percents[pick(7)];
    } else {
      rule.discountType = QStringLiteral("FLAT");
      rule.discountValue = pick(4) == 0 ? round2(subtotal * 2) + 1 : kobo(rng, 100000);
    }
    cart.activeRules.append(rule);
  }
  return cart;
}

std::vector<orvanta::DiscountRuleTerms> ruleTerms(const Cart& cart) {
  std::vector<orvanta::DiscountRuleTerms> terms;
  for (const DiscountRule& rule : cart.activeRules) {
    terms.push_back({rule.name.toStdString(), rule.minAmount,
                     rule.discountType == QLatin1String("PERCENT"), rule.discountValue});
  }
  return terms;
}

std::string describe(const Cart& cart) {
  json lines = json::array();
  for (const CartLine& line : cart.lines) {
    lines.push_back({line.product.sellingPrice, line.quantity});
  }
  json rules = json::array();
  for (const DiscountRule& rule : cart.activeRules) {
    rules.push_back({rule.minAmount, rule.discountType.toStdString(), rule.discountValue});
  }
  return json{{"lines", lines},
              {"tax", cart.taxRate},
              {"discount", cart.discountText.toStdString()},
              {"charge", cart.consumptionChargeText.toStdString()},
              {"rules", rules}}
      .dump();
}

TEST(CartAgainstServerPricing, ThousandsOfCartsShowWhatTheServerWouldStore) {
  std::mt19937_64 rng(20261215);
  const std::vector<Product> pool = productPool(rng);
  int withRule = 0;
  int typedSetAside = 0;
  for (int i = 0; i < 5000; ++i) {
    Cart cart = generateCart(rng, pool);
    cart.tenderedText = fixed2(cart.total());  // exact cash for the shown total

    std::vector<orvanta::server::sales::PricedLine> lines;
    for (const CartLine& line : cart.lines) {
      lines.push_back(
          {line.product.id.toStdString(), {}, line.product.sellingPrice, 0, line.quantity, 0});
    }
    const auto server = orvanta::server::sales::priceSale(
        lines, cart.discount(), cart.consumptionCharge(), cart.taxRate, ruleTerms(cart),
        readAmount(cart.tenderedText));
    const std::string what = describe(cart);
    ASSERT_EQ(cart.subtotal(), server.subtotal) << what;
    ASSERT_EQ(cart.appliedDiscount(), server.discount) << what;
    ASSERT_EQ(cart.appliedRuleName().value_or("").toStdString(), server.appliedRule.value_or(""))
        << what;
    ASSERT_EQ(cart.typedDiscountSetAside(), server.typedDiscountSetAside) << what;
    ASSERT_EQ(cart.taxAmount(), server.tax) << what;
    ASSERT_EQ(cart.total(), server.total) << what;
    ASSERT_TRUE(server.tenderCoversTotal) << what;
    ASSERT_EQ(cart.change(), 0) << what;
    ASSERT_TRUE(cart.tenderCoversTotal()) << what;

    // Every figure is whole kobo and the total adds up in kobo.
    const auto inKobo = [](double v) { return std::llround(v * 100); };
    for (double v : {server.subtotal, server.discount, server.tax, server.total}) {
      ASSERT_EQ(round2(v), v) << what;
    }
    ASSERT_EQ(inKobo(server.total),
              inKobo(server.taxable) + inKobo(server.tax) + inKobo(server.consumptionCharge))
        << what;
    long long subtotalKobo = 0;
    for (const CartLine& line : cart.lines) {
      subtotalKobo += inKobo(line.product.sellingPrice) * line.quantity;
    }
    ASSERT_EQ(inKobo(server.subtotal), subtotalKobo) << what;
    ASSERT_LE(std::fabs(server.tax - server.taxable * cart.taxRate / 100), 0.005 + 1e-9) << what;
    if (server.appliedRule) ++withRule;
    if (server.typedDiscountSetAside) ++typedSetAside;
  }
  EXPECT_GT(withRule, 1000);      // the table does exercise the rules
  EXPECT_GT(typedSetAside, 100);  // and typed discounts that lose to them
}

// Exact-cash sales through the real server: the total the cart shows is the total stored.
TEST(CartAgainstServer, ExactCashForTheShownTotalIsAcceptedAndStored) {
  orvanta::test::TestServer server;
  const std::string owner = server.setupAndLogin().token;
  std::mt19937_64 rng(77);
  std::vector<Product> pool = productPool(rng);
  for (Product& p : pool) {
    const auto reply = server.post("/api/products",
                                   {{"name", p.name.toStdString()},
                                    {"sellingPrice", p.sellingPrice},
                                    {"costPrice", 0},
                                    {"unlimitedStock", true}},
                                   owner);
    ASSERT_EQ(reply.status, 201) << reply.body;
    p.id = QString::fromStdString(reply.json["product"]["id"].get<std::string>());
  }

  std::vector<std::string> ruleIds;
  double shopRate = -1;
  int withRule = 0;
  for (int i = 0; i < 300; ++i) {
    Cart cart = generateCart(rng, pool);
    const std::string what = describe(cart);
    if (cart.taxRate != shopRate) {
      ASSERT_EQ(server.put("/api/settings", {{"taxRate", cart.taxRate}}, owner).status, 200);
      shopRate = cart.taxRate;
    }
    for (const std::string& id : ruleIds) {
      ASSERT_EQ(server.del("/api/discounts/" + id, owner).status, 200);
    }
    ruleIds.clear();
    for (const DiscountRule& rule : cart.activeRules) {
      const auto reply = server.post("/api/discounts",
                                     {{"name", rule.name.toStdString()},
                                      {"minAmount", rule.minAmount},
                                      {"discountType", rule.discountType.toStdString()},
                                      {"discountValue", rule.discountValue}},
                                     owner);
      ASSERT_EQ(reply.status, 201) << reply.body;
      ruleIds.push_back(reply.json["rule"]["id"]);
    }

    cart.tenderedText = fixed2(cart.total());
    json items = json::array();
    for (const CartLine& line : cart.lines) {
      items.push_back({{"productId", line.product.id.toStdString()}, {"quantity", line.quantity}});
    }
    const auto reply = server.post("/api/sales",
                                   {{"items", items},
                                    {"discountAmount", cart.discount()},
                                    {"consumptionCharge", cart.consumptionCharge()},
                                    {"paymentMethod", "CASH"},
                                    {"amountTendered", cart.tendered()}},
                                   owner);
    ASSERT_EQ(reply.status, 201) << reply.body << " " << what;
    const json& receipt = reply.json["receipt"];
    ASSERT_EQ(receipt["subtotal"].get<double>(), cart.subtotal()) << what;
    ASSERT_EQ(receipt["discountAmount"].get<double>(), cart.appliedDiscount()) << what;
    ASSERT_EQ(receipt["taxAmount"].get<double>(), cart.taxAmount()) << what;
    ASSERT_EQ(receipt["total"].get<double>(), cart.total()) << what;
    ASSERT_EQ(reply.json["sale"]["total"].get<double>(), cart.total()) << what;
    ASSERT_EQ(receipt["changeDue"].get<double>(), cart.change()) << what;
    const auto rule = cart.appliedRuleName();
    if (rule) {
      ++withRule;
      ASSERT_EQ(reply.json["appliedDiscountRule"], rule->toStdString()) << what;
    } else {
      ASSERT_TRUE(reply.json["appliedDiscountRule"].is_null()) << what;
    }
  }
  EXPECT_GT(withRule, 50);
}

}  // namespace
