#include "orvanta/receipt_escpos.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;
using orvanta::buildReceiptEscPos;
using namespace std::string_literals;

const std::string kPrefix = "\x1B\x40"s;
const std::string kSuffix = "\n\n\n\x1D\x56\x00\x1B\x70\x00\x19\xFA"s;

// The receipt text between the initialise and cut commands (with or without the drawer kick).
std::string textOf(const json& receipt) {
  std::string job = buildReceiptEscPos(receipt);
  EXPECT_EQ(job.substr(0, 2), kPrefix);
  const std::string kick = "\x1B\x70\x00\x19\xFA"s;
  if (job.size() > kick.size() && job.substr(job.size() - kick.size()) == kick)
    job.resize(job.size() - kick.size());
  const std::string cut = "\x1D\x56\x00"s;
  EXPECT_EQ(job.substr(job.size() - cut.size()), cut);
  return job.substr(2, job.size() - 2 - cut.size());
}

bool hasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

std::string firstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

TEST(ReceiptEscPos, FullCashSaleIsByteExact) {
  const json receipt = json::parse(R"({
    "tenantName": "",
    "businessName": "Corner Shop Café",
    "companyPhone": "+234 801 234 5678",
    "companyEmail": "hello@corner.shop",
    "companyWebsite": "corner.shop",
    "createdAt": "2024-05-01T10:15:00.000+01:00",
    "receiptNumber": "INV-000123",
    "deviceId": "till-01",
    "items": [
      {"quantity": 2, "name": "Bread", "lineTotal": 1500},
      {"quantity": 1.5, "name": "Café crème 😀", "lineTotal": 1.005},
      {"quantity": 2.0, "name": "Egg", "lineTotal": 0.125},
      {"quantity": 12, "name": "Golden Penny Semovita 1kg family pack", "lineTotal": 1234567.5}
    ],
    "subtotal": 1501.13,
    "discountAmount": 500,
    "appliedDiscountRule": "Bulk buyer discount",
    "taxRate": 7.5,
    "taxAmount": 75.06,
    "consumptionCharge": 10,
    "total": 1086.19,
    "paymentMethod": "CASH",
    "amountTendered": 2000,
    "changeDue": 913.81,
    "transferBank": null,
    "cashierName": "Ada",
    "cashierDailyTotal": 54000,
    "returnPolicy": "No refunds\nExchanges within 7 days",
    "currencySymbol": "₦"
  })");

  const std::string expected =
      "\x1B\x40"s
      "Corner Shop Caf?\n"
      "Tel: +234 801 234 5678\n"
      "hello@corner.shop\n"
      "corner.shop\n"
      "2024-05-01 10:15\n"
      "Receipt: INV-000123\n"
      "Device: till-01\n"
      "--------------------------------\n"
      "2 x Bread           NGN 1,500.00\n"
      "1.5 x Caf? cr?me ?      NGN 1.00\n"
      "2.0 x Egg               NGN 0.13\n"
      "12 x Golden Penny Semovita 1kg\n"
      "     family pack\n"
      "                NGN 1,234,567.50\n"
      "--------------------------------\n"
      "Subtotal:           NGN 1,501.13\n"
      "Discount (Bulk buyer discount):\n"
      "                     -NGN 500.00\n"
      "VAT (7.5%):            NGN 75.06\n"
      "Consumption charge:    NGN 10.00\n"
      "Total:              NGN 1,086.19\n"
      "Paid in cash\n"
      "Tendered:           NGN 2,000.00\n"
      "Change:               NGN 913.81\n"
      "Cashier: Ada\n"
      "--------------------------------\n"
      "No refunds\n"
      "Exchanges within 7 days\n"
      "--------------------------------\n"
      "Powered by Orvanta\n"
      "\n"
      "\n"
      "\x1D\x56\x00"s
      "\x1B\x70\x00\x19\xFA"s;
  EXPECT_EQ(buildReceiptEscPos(receipt), expected);

  // An 80 mm roll has room for the long name and the rule's amount on their lines.
  const std::string wide = buildReceiptEscPos(receipt, {.columns = 48});
  for (const char* line : {"------------------------------------------------\n",
                           "2 x Bread                           NGN 1,500.00\n",
                           "12 x Golden Penny Semovita 1kg family pack\n"
                           "                                NGN 1,234,567.50\n",
                           "Discount (Bulk buyer discount):      -NGN 500.00\n"})
    EXPECT_NE(wide.find(line), std::string::npos) << line << wide;
}

TEST(ReceiptEscPos, LongTextsWrapWithinTheRoll) {
  struct Case {
    json receipt;
    int columns;
    std::string lines;  // as they must appear, one after the other
  };
  const std::vector<Case> cases = {
      // A word longer than the roll is cut; the amount goes under it.
      {{{"items",
         {{{"quantity", 1}, {"name", "Supercalifragilisticexpialidocious"}, {"lineTotal", 5}}}}},
       32,
       "1 x Supercalifragilisticexpialid\n    ocious              NGN 5.00\n"},
      {{{"items", {{{"quantity", 3}, {"name", "Milk Peak full cream tin"}, {"lineTotal", 4500}}}}},
       32,
       "3 x Milk Peak full cream tin\n                    NGN 4,500.00\n"},
      {{{"businessName", "The Really Quite Long Name Of A Supermarket"}},
       32,
       "The Really Quite Long Name Of A\nSupermarket\n"},
      {{{"cashierName", "Oluwaseun Adebayo-Williams Okonkwo"}},
       32,
       "Cashier: Oluwaseun\nAdebayo-Williams Okonkwo\n"},
      {{{"returnPolicy", "Goods bought in good condition can be exchanged within seven days."}},
       48,
       "Goods bought in good condition can be exchanged\nwithin seven days.\n"},
      {{{"total", 123456789012.5}}, 32, "Total:    NGN 123,456,789,012.50\n"},
  };
  for (const auto& c : cases) {
    const std::string job = buildReceiptEscPos(c.receipt, {.columns = c.columns});
    EXPECT_NE(job.find(c.lines), std::string::npos) << c.lines << "\n" << job;
    // No line is longer than the roll, whatever it holds.
    std::size_t start = 2;
    for (std::size_t end; (end = job.find('\n', start)) != std::string::npos; start = end + 1)
      EXPECT_LE(end - start, static_cast<std::size_t>(c.columns)) << job.substr(start, end - start);
  }
}

TEST(ReceiptEscPos, EmptyReceiptPrintsDefaultsAndZeroAmounts) {
  const std::string expected =
      "\x1B\x40"s
      "Orvanta\n"
      "\n"
      "--------------------------------\n"
      "--------------------------------\n"
      "Subtotal:               NGN 0.00\n"
      "VAT:                    NGN 0.00\n"
      "Total:                  NGN 0.00\n"
      "Cashier: \n"
      "--------------------------------\n"
      "Powered by Orvanta\n"
      "\n"
      "\n"
      "\x1D\x56\x00\x1B\x70\x00\x19\xFA"s;
  EXPECT_EQ(buildReceiptEscPos(json::object()), expected);
  EXPECT_EQ(buildReceiptEscPos(json{{"items", json::array()}, {"createdAt", nullptr}}), expected);
}

TEST(ReceiptEscPos, HeadingChoice) {
  struct Case {
    json receipt;
    std::string heading;
  };
  const std::vector<Case> cases = {
      {{{"tenantName", "Acme Ltd"}, {"businessName", "Acme"}}, "Acme Ltd"},
      {{{"tenantName", ""}, {"businessName", "Corner Shop"}}, "Corner Shop"},
      {{{"tenantName", nullptr}, {"businessName", nullptr}}, "Orvanta"},
      {{{"businessName", ""}}, ""},
      {{{"businessName", 42}}, "42"},
  };
  for (const auto& c : cases) EXPECT_EQ(firstLine(textOf(c.receipt)), c.heading) << c.receipt;
}

TEST(ReceiptEscPos, ConditionalLines) {
  struct Case {
    json receipt;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const std::vector<Case> cases = {
      {{{"discountAmount", 0}, {"appliedDiscountRule", "Bulk"}}, {}, {"Discount"}},
      {{{"discountAmount", 500}}, {"Discount:            -NGN 500.00"}, {}},
      {{{"discountAmount", 500}, {"appliedDiscountRule", nullptr}},
       {"Discount:            -NGN 500.00"},
       {}},
      {{{"discountAmount", 500}, {"appliedDiscountRule", "Bulk"}},
       {"Discount (Bulk):     -NGN 500.00"},
       {}},
      {{{"consumptionCharge", 0}}, {}, {"Consumption charge"}},
      {{{"paymentMethod", "CARD"}, {"amountTendered", 50}, {"changeDue", 1}},
       {"Paid by card"},
       {"Tendered", "Change"}},
      {{{"paymentMethod", "TRANSFER"}, {"transferBank", "GTBank"}},
       {"Transfer - GTBank"},
       {"Tendered", "Change", "Bank:"}},
      {{{"paymentMethod", "TRANSFER"}}, {"Paid by transfer"}, {"Bank"}},
      {{{"transferBank", "GTBank"}}, {"Bank: GTBank"}, {"Paid"}},
      {{{"paymentMethod", "cash"}}, {}, {"Tendered", "Paid"}},
      {{{"paymentMethod", "CASH"}},
       {"Paid in cash", "Tendered:               NGN 0.00", "Change:                 NGN 0.00"},
       {}},
      {{{"transferBank", ""}, {"deviceId", ""}, {"companyPhone", ""}, {"returnPolicy", ""}},
       {},
       {"Bank", "Device", "Tel"}},
      {{{"taxRate", 7.5}, {"taxAmount", 75}}, {"VAT (7.5%):            NGN 75.00"}, {}},
      {{{"taxRate", 12}}, {"VAT (12%):              NGN 0.00"}, {}},
      {{{"taxRate", 0}}, {"VAT (0%):               NGN 0.00"}, {}},
      {{{"createdAt", "2027-01-04T14:32:59.123+01:00"}}, {"2027-01-04 14:32"}, {}},
      {{{"createdAt", "yesterday"}}, {"yesterday"}, {}},
      {{{"receiptNumber", "INV-000007"}}, {"Receipt: INV-000007"}, {}},
      {{{"currencySymbol", "$"}, {"total", 12.5}}, {"Total:                    $12.50"}, {}},
      {{{"currencySymbol", "KSh"}, {"total", 12.5}}, {"Total:                  KSh12.50"}, {}},
      {{{"currencySymbol", "¥"}, {"total", 12.5}}, {"Total:                 NGN 12.50"}, {}},
      {{{"currencySymbol", nullptr}, {"total", 12.5}}, {"Total:                 NGN 12.50"}, {}},
      {{{"currencySymbol", "£"}, {"total", -5}}, {"Total:                 GBP -5.00"}, {}},
      {{{"total", 1234567.891}}, {"Total:          NGN 1,234,567.89"}, {}},
  };
  for (const auto& c : cases) {
    const std::string text = textOf(c.receipt);
    for (const auto& line : c.present) EXPECT_TRUE(hasLine(text, line)) << line << "\n" << text;
    for (const auto& word : c.absent) EXPECT_EQ(text.find(word), std::string::npos) << text;
  }
}

TEST(ReceiptEscPos, WrittenOutKeysPrintWhateverTheyHold) {
  const json receipt = {{"createdAt", 1714558500},
                        {"cashierName", true},
                        {"discountAmount", 1},
                        {"appliedDiscountRule", 7},
                        {"items", {{{"quantity", "3"}, {"name", 99}, {"lineTotal", 2}}}}};
  const std::string text = textOf(receipt);
  EXPECT_TRUE(hasLine(text, "1714558500"));
  EXPECT_TRUE(hasLine(text, "Cashier: true"));
  EXPECT_TRUE(hasLine(text, "Discount (7):          -NGN 1.00"));
  EXPECT_TRUE(hasLine(text, "3 x 99                  NGN 2.00"));

  // A list holding broken UTF-8 still prints, the bad byte as '?'.
  EXPECT_TRUE(hasLine(textOf({{"cashierName", json::array({"A\xFF"})}}), "Cashier: [\"A?\"]"));
}

TEST(ReceiptEscPos, WrongValueKindsFailNamingTheKey) {
  struct Case {
    json receipt;
    std::string key;
  };
  const std::vector<Case> cases = {
      {json::array(), "receipt"},
      {{{"total", "12.50"}}, "total"},
      {{{"subtotal", true}}, "subtotal"},
      {{{"changeDue", json::array()}}, "changeDue"},
      {{{"items", json::object()}}, "items"},
      {{{"items", "Bread"}}, "items"},
      {{{"items", {5}}}, "items[0]"},
      {{{"items", {{{"lineTotal", 1}}, {{"lineTotal", "2"}}}}}, "items[1].lineTotal"},
      {{{"tenantName", 3}}, "tenantName"},
      {{{"currencySymbol", 36}}, "currencySymbol"},
      {{{"paymentMethod", false}}, "paymentMethod"},
      {{{"returnPolicy", {{"text", "x"}}}}, "returnPolicy"},
      {{{"payments", "CASH"}}, "payments"},
      {{{"payments", {{{"method", "CASH"}, {"amount", "5"}}}}}, "payments[0].amount"},
      {{{"taxRate", "7.5"}}, "taxRate"},
      {{{"receiptNumber", 12}}, "receiptNumber"},
  };
  for (const auto& c : cases) {
    try {
      buildReceiptEscPos(c.receipt);
      ADD_FAILURE() << "no error for " << c.receipt;
    } catch (const orvanta::ReceiptFormatError& e) {
      EXPECT_EQ(e.key(), c.key);
      EXPECT_NE(std::string(e.what()).find("\"" + c.key + "\""), std::string::npos) << e.what();
    }
  }
}

TEST(ReceiptEscPos, SplitPaymentPrintsOnePartALineAndTheCashChange) {
  const json parts = json::parse(R"([
    {"method": "CARD", "amount": 600, "transferBank": null},
    {"method": "TRANSFER", "amount": 250, "transferBank": "GTBank"},
    {"method": "CASH", "amount": 200, "transferBank": null}])");
  const std::string text = textOf({{"paymentMethod", "SPLIT"},
                                   {"payments", parts},
                                   {"total", 1000},
                                   {"changeDue", 50},
                                   {"amountTendered", 200}});
  const std::string expected =
      "Total:              NGN 1,000.00\n"
      "Split payment:\n"
      "Card:                 NGN 600.00\n"
      "Transfer (GTBank):    NGN 250.00\n"
      "Cash:                 NGN 200.00\n"
      "Change:                NGN 50.00\n"
      "Cashier: \n";
  EXPECT_NE(text.find(expected), std::string::npos) << text;
  EXPECT_EQ(text.find("Tendered"), std::string::npos) << text;

  // Without a cash part there is no change to speak of.
  const std::string noCash =
      textOf({{"paymentMethod", "SPLIT"}, {"payments", {parts[0], parts[1]}}, {"total", 850}});
  EXPECT_EQ(noCash.find("Change"), std::string::npos) << noCash;
}

TEST(ReceiptEscPos, RefundIsHeadedWithTheSaleTimeAndKicksTheDrawerOnlyForCash) {
  const json refund = {{"kind", "REFUND"},
                       {"tenantName", "Corner Shop"},
                       {"saleCreatedAt", "2024-05-01 10:15"},
                       {"createdAt", "2024-05-03T09:00:41.000+01:00"},
                       {"receiptNumber", "RET-000045"},
                       {"saleReceiptNumber", "INV-000123"},
                       {"items", {{{"quantity", 1}, {"name", "Bread"}, {"lineTotal", 806.25}}}},
                       {"subtotal", 750},
                       {"taxAmount", 56.25},
                       {"consumptionCharge", 0},
                       {"total", 806.25},
                       {"paymentMethod", "CASH"},
                       {"reason", "Stale"},
                       {"cashierName", "Ada"}};
  const std::string job = buildReceiptEscPos(refund);
  EXPECT_EQ(job.substr(job.size() - kSuffix.size()), kSuffix);  // cut, then the drawer
  const std::string text = textOf(refund);
  EXPECT_NE(text.find("Corner Shop\n--------------------------------\n*** REFUND ***\n"
                      "Refund: RET-000045\nSale: INV-000123\n"
                      "Sale of: 2024-05-01 10:15\nRefunded: 2024-05-03 09:00\n"),
            std::string::npos)
      << text;
  for (const char* line : {"1 x Bread             NGN 806.25", "Subtotal:             NGN 750.00",
                           "VAT:                   NGN 56.25", "REFUND TOTAL:         NGN 806.25",
                           "Refunded by: Cash", "Reason: Stale", "Cashier: Ada"})
    EXPECT_TRUE(hasLine(text, line)) << line << "\n" << text;
  for (const char* word : {"Discount", "Tendered", "Change"})
    EXPECT_EQ(text.find(word), std::string::npos) << word;

  json byCard = refund;
  byCard["paymentMethod"] = "CARD";
  const std::string cardJob = buildReceiptEscPos(byCard);
  EXPECT_EQ(cardJob.substr(cardJob.size() - 6), "\n\n\n\x1D\x56\x00"s);  // no drawer kick
}

TEST(ReceiptEscPos, DrawerOpensForCashAndForCardOrTransferOnlyWhenTheRollSaysSo) {
  const json cashPart = {{"method", "CASH"}, {"amount", 100}};
  const json cardPart = {{"method", "CARD"}, {"amount", 100}};
  struct Case {
    json receipt;
    bool kicks;           // on a printer set the usual way
    bool kicksWhenAsked;  // on one set to open the drawer for card and transfer sales
  };
  const std::vector<Case> cases = {
      {{{"paymentMethod", "CASH"}}, true, true},
      {{{"paymentMethod", "CARD"}}, false, true},
      {{{"paymentMethod", "TRANSFER"}, {"transferBank", "GTBank"}}, false, true},
      {{{"paymentMethod", "SPLIT"}, {"payments", {cardPart, cashPart}}}, true, true},
      {{{"paymentMethod", "SPLIT"}, {"payments", {cardPart, cardPart}}}, false, true},
      {json::object(), true, true},  // a test print shows the drawer works
      {{{"kind", "REFUND"}, {"paymentMethod", "CASH"}}, true, true},
      {{{"kind", "REFUND"}, {"paymentMethod", "CARD"}}, false, false},
  };
  const std::string kick = "\x1D\x56\x00\x1B\x70\x00\x19\xFA"s;
  auto endsWithKick = [&](const std::string& job) {
    return job.size() >= kick.size() && job.substr(job.size() - kick.size()) == kick;
  };
  for (const auto& c : cases) {
    EXPECT_EQ(endsWithKick(buildReceiptEscPos(c.receipt)), c.kicks) << c.receipt;
    EXPECT_EQ(orvanta::receiptOpensDrawer(c.receipt), c.kicks) << c.receipt;
    const orvanta::ReceiptLayout asked{.drawerForCardAndTransfer = true};
    EXPECT_EQ(endsWithKick(buildReceiptEscPos(c.receipt, asked)), c.kicksWhenAsked) << c.receipt;
    // Every job still ends with the feed and the cut.
    EXPECT_NE(buildReceiptEscPos(c.receipt).find("\n\n\n\x1D\x56\x00"s), std::string::npos);
  }
}

TEST(ReceiptEscPos, ACopyIsMarkedAndLeavesTheDrawerShut) {
  const json receipt = {{"businessName", "Corner Shop"},
                        {"createdAt", "2027-01-04T14:32:00.000+01:00"},
                        {"receiptNumber", "INV-000123"},
                        {"paymentMethod", "CASH"}};
  const std::string job = buildReceiptEscPos(receipt, {.copy = true});
  EXPECT_NE(job.find("Corner Shop\n*** COPY ***\n2027-01-04 14:32\nReceipt: INV-000123\n"),
            std::string::npos)
      << job;
  EXPECT_EQ(job.substr(job.size() - 6), "\n\n\n\x1D\x56\x00"s);
  EXPECT_EQ(buildReceiptEscPos(receipt).find("COPY"), std::string::npos);
}

TEST(ShiftReportEscPos, CashFiguresAndOverOrShort) {
  json shift = json::parse(R"({"terminalId": "till-01", "openedAt": "2024-05-01T08:00:12.000Z",
    "openedByName": "Ada", "closedAt": "2024-05-01T17:00:40.000Z", "closedByName": "Bayo",
    "openingFloat": 5000, "cashSales": 12000.5, "cashRefunds": 500, "cashIn": 1000,
    "cashOut": 2000, "expectedCash": 15500.5, "countedCash": 15400, "overShort": -100.5,
    "cardTotal": 8000, "transferTotal": 0, "salesCount": 9, "refundCount": 1})");
  const std::string job = orvanta::buildShiftReportEscPos(shift, "Corner Shop", "₦");
  EXPECT_EQ(job.substr(0, 2), kPrefix);
  EXPECT_EQ(job.substr(job.size() - 6), "\n\n\n\x1D\x56\x00"s);  // cut, no drawer kick
  const std::string text = job.substr(2, job.size() - 5);
  EXPECT_NE(text.find("Corner Shop\nSHIFT REPORT\nTill: till-01\n"
                      "Opened: 2024-05-01 08:00 Ada\nClosed: 2024-05-01 17:00 Bayo\n"),
            std::string::npos)
      << text;
  for (const char* line : {"Opening float:      NGN 5,000.00", "Cash refunds:        -NGN 500.00",
                           "Cash out:          -NGN 2,000.00", "Expected cash:     NGN 15,500.50",
                           "Counted cash:      NGN 15,400.00", "Short:                NGN 100.50",
                           "Card:               NGN 8,000.00", "Sales: 9  Refunds: 1"})
    EXPECT_TRUE(hasLine(text, line)) << line << "\n" << text;

  EXPECT_EQ(text.find("Cash for rooms"), std::string::npos) << text;
  shift["bookingCash"] = 30000;
  const std::string withRooms = orvanta::buildShiftReportEscPos(shift, "", "₦");
  EXPECT_TRUE(hasLine(withRooms, "Cash for rooms:    NGN 30,000.00")) << withRooms;

  shift["overShort"] = 20;
  EXPECT_NE(
      orvanta::buildShiftReportEscPos(shift, "", "$").find("\nOver:                     $20.00\n"),
      std::string::npos);
  EXPECT_NE(orvanta::buildShiftReportEscPos(shift, "", "$", 48)
                .find("\nOver:                                     $20.00\n"),
            std::string::npos);
  EXPECT_THROW(orvanta::buildShiftReportEscPos({{"cashIn", "5"}}, "", ""),
               orvanta::ReceiptFormatError);
}

TEST(PrintSafeCurrency, CodesForKnownSymbolsAndAsciiForTheRest) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"₦", "NGN "},  {"£", "GBP "}, {"€", "EUR "},  {"GH₵", "GHS "},  {"$", "$"},
      {"KSh", "KSh"}, {"R", "R"},    {"¥", "NGN "},  {"", "NGN "},     {"US$", "US$"},
      {"₵", "NGN "},  {"€ ", " "},   {"A\tB", "AB"}, {"\x7F", "NGN "}, {"₦ ", " "},
  };
  for (const auto& [symbol, safe] : cases) EXPECT_EQ(orvanta::printSafeCurrency(symbol), safe);
}

TEST(ToPrinterSafeBytes, OneByteForEachCodePoint) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Bread\n", "Bread\n"},
      {"Café crème", "Caf? cr?me"},
      {"😀", "?"},
      {"a😀b", "a?b"},
      {"日本", "??"},
      {"\r\n\t~", "\r\n\t~"},
      {"\xFF", "?"},
      {"\xE2\x82", "??"},
      {"\xE2\x82"
       "A",
       "??A"},
      {"\xF0\x9F\x98", "???"},
      {"\xC0\xAF", "??"},
  };
  for (const auto& [text, bytes] : cases) {
    const std::string out = orvanta::_toPrinterSafeBytes(text);
    EXPECT_EQ(out, bytes);
    for (char c : out) EXPECT_LT(static_cast<unsigned char>(c), 128);
  }
}

}  // namespace
