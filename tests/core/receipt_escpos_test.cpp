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

// The receipt text between the initialise and cut commands.
std::string textOf(const json& receipt) {
  std::string job = buildReceiptEscPos(receipt);
  EXPECT_EQ(job.substr(0, 2), kPrefix);
  const std::string tail = "\x1D\x56\x00\x1B\x70\x00\x19\xFA"s;
  EXPECT_EQ(job.substr(job.size() - tail.size()), tail);
  return job.substr(2, job.size() - 2 - tail.size());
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
    "createdAt": "2024-05-01T10:15:00.000Z",
    "deviceId": "till-01",
    "items": [
      {"quantity": 2, "name": "Bread", "lineTotal": 1500},
      {"quantity": 1.5, "name": "Café crème 😀", "lineTotal": 1.005},
      {"quantity": 2.0, "name": "Egg", "lineTotal": 0.125}
    ],
    "subtotal": 1501.13,
    "discountAmount": 500,
    "appliedDiscountRule": "Bulk buyer discount",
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
      "2024-05-01T10:15:00.000Z\n"
      "Device: till-01\n"
      "--------------------------------\n"
      "2 x Bread  NGN 1500.00\n"
      "1.5 x Caf? cr?me ?  NGN 1.00\n"
      "2.0 x Egg  NGN 0.13\n"
      "--------------------------------\n"
      "Subtotal: NGN 1501.13\n"
      "Discount (Bulk buyer discount): -NGN 500.00\n"
      "VAT: NGN 75.06\n"
      "Consumption charge: NGN 10.00\n"
      "Total: NGN 1086.19\n"
      "Tendered: NGN 2000.00\n"
      "Change: NGN 913.81\n"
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
}

TEST(ReceiptEscPos, EmptyReceiptPrintsDefaultsAndZeroAmounts) {
  const std::string expected =
      "\x1B\x40"s
      "Orvanta\n"
      "\n"
      "--------------------------------\n"
      "--------------------------------\n"
      "Subtotal: NGN 0.00\n"
      "VAT: NGN 0.00\n"
      "Total: NGN 0.00\n"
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
      {{{"discountAmount", 500}}, {"Discount: -NGN 500.00"}, {}},
      {{{"discountAmount", 500}, {"appliedDiscountRule", nullptr}}, {"Discount: -NGN 500.00"}, {}},
      {{{"discountAmount", 500}, {"appliedDiscountRule", "Bulk buyer discount"}},
       {"Discount (Bulk buyer discount): -NGN 500.00"},
       {}},
      {{{"consumptionCharge", 0}}, {}, {"Consumption charge"}},
      {{{"paymentMethod", "CARD"}, {"amountTendered", 50}, {"changeDue", 1}},
       {},
       {"Tendered", "Change"}},
      {{{"paymentMethod", "TRANSFER"}, {"transferBank", "GTBank"}},
       {"Bank: GTBank"},
       {"Tendered", "Change"}},
      {{{"paymentMethod", "cash"}}, {}, {"Tendered"}},
      {{{"paymentMethod", "CASH"}}, {"Tendered: NGN 0.00", "Change: NGN 0.00"}, {}},
      {{{"transferBank", ""}, {"deviceId", ""}, {"companyPhone", ""}, {"returnPolicy", ""}},
       {},
       {"Bank", "Device", "Tel"}},
      {{{"currencySymbol", "$"}, {"total", 12.5}}, {"Total: $12.50"}, {}},
      {{{"currencySymbol", "KSh"}, {"total", 12.5}}, {"Total: KSh12.50"}, {}},
      {{{"currencySymbol", "¥"}, {"total", 12.5}}, {"Total: NGN 12.50"}, {}},
      {{{"currencySymbol", nullptr}, {"total", 12.5}}, {"Total: NGN 12.50"}, {}},
      {{{"currencySymbol", "£"}, {"total", -5}}, {"Total: GBP -5.00"}, {}},
      {{{"total", 1234567.891}}, {"Total: NGN 1234567.89"}, {}},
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
  EXPECT_TRUE(hasLine(text, "Discount (7): -NGN 1.00"));
  EXPECT_TRUE(hasLine(text, "3 x 99  NGN 2.00"));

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
