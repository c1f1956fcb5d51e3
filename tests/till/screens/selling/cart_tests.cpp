#include <gtest/gtest.h>

#include "screens/selling/cart.h"
#include "screens/selling/saved_basket.h"

namespace {

Product product(const QString& id, double price, bool prescriptionOnly = false) {
  Product p;
  p.id = id;
  p.name = QStringLiteral("Item ") + id;
  p.sellingPrice = price;
  p.prescriptionOnly = prescriptionOnly;
  return p;
}

// 3 × 1,250.00 and 1 × 499.99, discount 500, VAT 7.5 %, charge 100.
Cart workedExample() {
  Cart cart;
  cart.taxRate = 7.5;
  for (int i = 0; i < 3; ++i) cart.add(product("a", 1250.00));
  cart.add(product("b", 499.99));
  cart.discountText = "500";
  cart.consumptionChargeText = "100";
  cart.tenderedText = "5000";
  return cart;
}

TEST(CartTotals, WorkedExample) {
  const Cart cart = workedExample();
  ASSERT_EQ(cart.lines.size(), 2);
  EXPECT_EQ(cart.lines[0].quantity, 3);
  EXPECT_DOUBLE_EQ(cart.subtotal(), 4249.99);
  EXPECT_DOUBLE_EQ(cart.taxable(), 3749.99);
  EXPECT_DOUBLE_EQ(cart.taxAmount(), 281.25);
  EXPECT_DOUBLE_EQ(cart.total(), 4131.24);
  EXPECT_DOUBLE_EQ(cart.change(), 868.76);
}

TEST(CartTotals, DiscountAboveSubtotalLeavesOnlyTheCharge) {
  Cart cart = workedExample();
  cart.discountText = "100000";
  EXPECT_EQ(cart.taxable(), 0);
  EXPECT_EQ(cart.taxAmount(), 0);
  EXPECT_DOUBLE_EQ(cart.total(), 100);
}

TEST(CartTotals, NegativeDiscountAndChargeAreUsedAsTyped) {
  Cart cart;
  cart.add(product("a", 100));
  cart.discountText = "-10";
  cart.consumptionChargeText = "-5";
  EXPECT_DOUBLE_EQ(cart.taxable(), 110);
  EXPECT_DOUBLE_EQ(cart.total(), 105);
}

TEST(CartTotals, TotalsAreRoundedToHundredthsFromTheStoredValue) {
  Cart cart;
  cart.add(product("a", 1.005));
  EXPECT_DOUBLE_EQ(cart.total(), 1.00);  // 1.005 is stored just below itself
  cart.taxRate = 12.5;
  cart.lines[0].product.sellingPrice = 1;  // VAT 0.125 is an exact half
  EXPECT_DOUBLE_EQ(cart.taxAmount(), 0.13);
}

TEST(CartTotals, ChangeOnlyForCashWithSomethingTendered) {
  Cart cart = workedExample();
  cart.paymentMethod = "CARD";
  EXPECT_EQ(cart.change(), 0);
  cart.paymentMethod = "CASH";
  cart.tenderedText = "";
  EXPECT_EQ(cart.change(), 0);
  cart.tenderedText = "4000";  // short: never negative
  EXPECT_EQ(cart.change(), 0);
}

TEST(CartTotals, NothingTenderedCoversOnlyAFreeSale) {
  Cart cart = workedExample();
  cart.tenderedText = "";
  EXPECT_FALSE(cart.tenderCoversTotal());
  cart.discountText = "100000";  // the whole subtotal: only the consumption charge is left
  cart.consumptionChargeText = "0";
  ASSERT_EQ(cart.total(), 0);
  EXPECT_TRUE(cart.tenderCoversTotal());
  EXPECT_EQ(cart.change(), 0);
  cart.paymentMethod = "CARD";
  EXPECT_FALSE(cart.tenderCoversTotal());
}

TEST(CartAmounts, ReadingTypedAmounts) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"500", 500}, {" 12.5 ", 12.5}, {"-3", -3},   {"+4", 4},  {"1e3", 1000},   {"2.5E-1", 0.25},
      {".5", 0.5},  {"5.", 5},        {"", 0},      {"   ", 0}, {"1,000", 0},    {"12abc", 0},
      {"abc", 0},   {"1 000", 0},     {"0x10", 0},  {"inf", 0}, {"Infinity", 0}, {"-Infinity", 0},
      {"NaN", 0},   {"nan", 0},       {"1e400", 0}, {"e5", 0},  {".", 0},        {"--1", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(readAmount(c.text), c.value) << c.text;
}

TEST(CartAmounts, UnreadableDiscountCountsAsNoneAndKeepsItsText) {
  Cart cart = workedExample();
  cart.discountText = "ten";
  EXPECT_EQ(cart.discount(), 0);
  EXPECT_DOUBLE_EQ(cart.taxable(), 4249.99);
  EXPECT_EQ(cart.discountText, "ten");
}

TEST(CartLines, AddingTheSameProductGrowsItsLine) {
  Cart cart;
  cart.add(product("a", 1));
  cart.add(product("b", 2));
  Product changed = product("a", 99);
  cart.add(changed);
  ASSERT_EQ(cart.lines.size(), 2);
  EXPECT_EQ(cart.lines[0].product.id, "a");
  EXPECT_EQ(cart.lines[0].quantity, 2);
  EXPECT_EQ(cart.lines[0].product.sellingPrice, 1);  // keeps the product as first added
  EXPECT_EQ(cart.lines[1].product.id, "b");
}

TEST(CartLines, OnlyAWholeNumberAboveZeroChangesAQuantity) {
  Cart cart;
  cart.add(product("a", 1));
  for (const char* text : {"", "0", "-2", "1.5", "2x", "abc", "100001", "99999999999"}) {
    EXPECT_FALSE(cart.setQuantityText("a", text)) << text;
    EXPECT_EQ(cart.lines[0].quantity, 1) << text;
  }
  EXPECT_TRUE(cart.setQuantityText("a", "7"));
  EXPECT_EQ(cart.lines[0].quantity, 7);
  EXPECT_TRUE(cart.setQuantityText("a", "+3"));
  EXPECT_EQ(cart.lines[0].quantity, 3);
}

TEST(CartLines, RemoveAndReset) {
  Cart cart = workedExample();
  cart.remove("a");
  ASSERT_EQ(cart.lines.size(), 1);
  EXPECT_EQ(cart.lines[0].product.id, "b");

  cart.paymentMethod = "TRANSFER";
  cart.transferBank = "Other";
  cart.otherBankText = "My bank";
  cart.prescriptionRefText = "RX1";
  cart.heldSaleId = "h1";
  cart.reset();
  EXPECT_TRUE(cart.isEmpty());
  EXPECT_EQ(cart.discountText, "0");
  EXPECT_EQ(cart.consumptionChargeText, "0");
  EXPECT_EQ(cart.tenderedText, "");
  EXPECT_EQ(cart.otherBankText, "");
  EXPECT_EQ(cart.prescriptionRefText, "");
  EXPECT_FALSE(cart.transferBank);
  EXPECT_FALSE(cart.heldSaleId);
  EXPECT_EQ(cart.paymentMethod, "CASH");  // the next customer starts on cash

  cart.paymentMethod = "SPLIT";
  cart.payments = startingSplitParts();
  cart.reset();
  EXPECT_EQ(cart.paymentMethod, "CASH");
  EXPECT_TRUE(cart.payments.isEmpty());
}

TEST(CartPayment, ResolvedBankAndPrescription) {
  Cart cart;
  EXPECT_FALSE(cart.resolvedBank());
  cart.transferBank = "Kuda";
  EXPECT_EQ(cart.resolvedBank(), "Kuda");
  cart.transferBank = "Other";
  cart.otherBankText = "   ";
  EXPECT_EQ(cart.resolvedBank(), "");
  cart.otherBankText = "  Lapo  ";
  EXPECT_EQ(cart.resolvedBank(), "Lapo");

  cart.add(product("a", 1));
  EXPECT_FALSE(cart.needsPrescriptionRef());
  cart.add(product("rx", 1, true));
  EXPECT_TRUE(cart.needsPrescriptionRef());

  EXPECT_EQ(transferBanks().size(), 21);
  EXPECT_EQ(transferBanks().last(), "Other");
}

TEST(SavedBasket, RoundTripAndWhatDoesNotRead) {
  const orvanta::ProductSearchIndex products({product("a", 10), product("b", 20)});
  Cart cart;
  cart.add(product("a", 10));
  cart.add(product("b", 20));
  cart.lines[1].quantity = 3;
  cart.discountText = "5";
  cart.tenderedText = "100";
  cart.paymentMethod = kSplit;
  cart.payments = startingSplitParts();
  cart.payments[1].amountText = "40";
  cart.heldSaleId = "held-1";
  const auto back = restoreBasket(basketJson(cart), products);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->leftOut, 0);
  EXPECT_EQ(basketJson(back->cart), basketJson(cart));

  // Members of the wrong type read as a new cart's; unknown members and products are passed over.
  nlohmann::json odd = basketJson(cart);
  odd["discountText"] = 5;
  odd["paymentMethod"] = "CHEQUE";
  odd["customer"] = {{"id", "c-1"}};
  odd["lines"].push_back({{"productId", "gone"}, {"quantity", 1}});
  odd["lines"].push_back({{"productId", "a"}, {"quantity", 0}});
  odd["lines"].push_back("a");
  const auto read = restoreBasket(odd, products);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->cart.discountText, "0");
  EXPECT_EQ(read->cart.paymentMethod, kCash);
  EXPECT_EQ(read->cart.lines.size(), 2);
  EXPECT_EQ(read->leftOut, 2);

  EXPECT_FALSE(restoreBasket({{"version", 2}}, products));
  EXPECT_FALSE(restoreBasket(nlohmann::json::object(), products));
}

TEST(SavedBasket, TheQuestionCountsUnitsAndShowsTheTotal) {
  Cart cart;
  cart.add(product("a", 6225));
  cart.lines[0].quantity = 2;
  const QDateTime at(QDate(2027, 1, 4), QTime(14, 32));
  EXPECT_EQ(restoreQuestion(cart, at, "₦", QDate(2027, 1, 4)),
            "Restore the basket from 14:32 — 2 items, ₦12,450.00?");
  cart.lines[0].quantity = 1;
  EXPECT_EQ(restoreQuestion(cart, at, "₦", QDate(2027, 1, 5)),
            "Restore the basket from 2027-01-04 14:32 — 1 item, ₦6,225.00?");
}

}  // namespace
