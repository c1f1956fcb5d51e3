#include "orvanta/receipt_escpos.h"

#include "orvanta/money.h"
#include "orvanta/numbers.h"
#include "receipt_text.h"

#include <vector>

namespace orvanta {

using nlohmann::json;
using namespace std::string_view_literals;

namespace {

constexpr std::string_view kInit = "\x1B\x40"sv;
constexpr std::string_view kCut = "\x1D\x56\x00"sv;
// ESC p 0 25 250: pin 2, 50 ms on, 500 ms off.
constexpr std::string_view kDrawerKick = "\x1B\x70\x00\x19\xFA"sv;

std::string kindName(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::object:
      return "an object";
    case json::value_t::array:
      return "a list";
    case json::value_t::string:
      return "a text";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return "a number";
    default:
      return "an unreadable value";
  }
}

const json* member(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// A text key: absent, null or "" count as absent; any other kind is an error.
std::string optionalText(const json& object, const char* key, const std::string& path) {
  const json* value = member(object, key);
  if (value == nullptr) return {};
  if (!value->is_string()) throw ReceiptFormatError(path, "a text", *value);
  return value->get<std::string>();
}

double amount(const json& object, const char* key, const std::string& path) {
  const json* value = member(object, key);
  if (value == nullptr) return 0.0;
  if (!value->is_number()) throw ReceiptFormatError(path, "a number", *value);
  return value->get<double>();
}

// Keys that are only written out print whatever they hold; null and absent print nothing.
std::string textForm(const json* value) {
  if (value == nullptr) return {};
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number_float()) return formatShortest(value->get<double>());
  // Strings built in code may hold broken UTF-8; replace rather than throw mid-receipt.
  return value->dump(-1, ' ', false, json::error_handler_t::replace);
}

// "CASH" -> "Cash"; an unknown method prints as it came.
std::string paymentName(const std::string& method) {
  if (method == "CASH") return "Cash";
  if (method == "CARD") return "Card";
  if (method == "TRANSFER") return "Transfer";
  return method;
}

}  // namespace

ReceiptFormatError::ReceiptFormatError(const std::string& key, const std::string& expected,
                                       const json& got)
    : std::invalid_argument("receipt key \"" + key + "\" must be " + expected + ", not " +
                            kindName(got)),
      key_(key) {}

std::string printSafeCurrency(std::string_view symbol) {
  if (symbol == "₦") return "NGN ";
  if (symbol == "£") return "GBP ";
  if (symbol == "€") return "EUR ";
  if (symbol == "GH₵") return "GHS ";
  // Every byte of a multi-byte UTF-8 sequence is 0x80 or above, so a byte filter drops whole
  // characters.
  std::string safe;
  for (char c : symbol) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte <= 126) safe += c;
  }
  return safe.empty() ? "NGN " : safe;
}

std::string _toPrinterSafeBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
    }
    std::size_t continuation = 1;
    while (continuation < length && i + continuation < text.size() &&
           (static_cast<unsigned char>(text[i + continuation]) & 0xC0) == 0x80) {
      ++continuation;
    }
    out += '?';
    // A broken sequence stands for one unknown byte; resynchronise on the next one.
    i += (length != 0 && continuation == length) ? length : 1;
  }
  return out;
}

namespace {

std::size_t columnsOf(int columns) {
  return columns == kWideRollColumns ? kWideRollColumns : kNarrowRollColumns;
}

// A rate as it is spoken: 7.5 -> "7.5", 12 -> "12", 0.125 -> "0.13".
std::string rateText(double rate) {
  std::string text = formatFixed2(rate);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

bool receiptOpensDrawer(const json& receipt, const ReceiptLayout& layout) {
  if (layout.copy || !receipt.is_object()) return false;
  const std::string method = optionalText(receipt, "paymentMethod", "paymentMethod");
  if (optionalText(receipt, "kind", "kind") == "REFUND") return method == "CASH";
  if (method == "CARD" || method == "TRANSFER") return layout.drawerForCardAndTransfer;
  if (method == "SPLIT") {
    if (const json* payments = member(receipt, "payments"); payments && payments->is_array()) {
      for (const json& part : *payments) {
        if (part.is_object() && part.value("method", json()) == "CASH") return true;
      }
    }
    return layout.drawerForCardAndTransfer;
  }
  // Cash, and a receipt that does not say (a test print opens the drawer to show it works).
  return true;
}

std::string buildReceiptEscPos(const json& receipt, const ReceiptLayout& layout) {
  if (!receipt.is_object()) throw ReceiptFormatError("receipt", "an object", receipt);

  // Read and check every key first, so a bad receipt fails before anything is built.
  const std::string tenantName = optionalText(receipt, "tenantName", "tenantName");
  const std::string companyPhone = optionalText(receipt, "companyPhone", "companyPhone");
  const std::string companyEmail = optionalText(receipt, "companyEmail", "companyEmail");
  const std::string companyWebsite = optionalText(receipt, "companyWebsite", "companyWebsite");
  const std::string deviceId = optionalText(receipt, "deviceId", "deviceId");
  const std::string paymentMethod = optionalText(receipt, "paymentMethod", "paymentMethod");
  const std::string transferBank = optionalText(receipt, "transferBank", "transferBank");
  const std::string returnPolicy = optionalText(receipt, "returnPolicy", "returnPolicy");
  const std::string currencySymbol = optionalText(receipt, "currencySymbol", "currencySymbol");
  const bool refund = optionalText(receipt, "kind", "kind") == "REFUND";
  const std::string saleCreatedAt = optionalText(receipt, "saleCreatedAt", "saleCreatedAt");
  const std::string reason = optionalText(receipt, "reason", "reason");
  const std::string receiptNumber = optionalText(receipt, "receiptNumber", "receiptNumber");
  const std::string saleReceiptNumber =
      optionalText(receipt, "saleReceiptNumber", "saleReceiptNumber");

  const double subtotal = amount(receipt, "subtotal", "subtotal");
  const double discountAmount = amount(receipt, "discountAmount", "discountAmount");
  const double taxAmount = amount(receipt, "taxAmount", "taxAmount");
  const json* taxRate = member(receipt, "taxRate");
  if (taxRate != nullptr && !taxRate->is_number())
    throw ReceiptFormatError("taxRate", "a number", *taxRate);
  const double consumptionCharge = amount(receipt, "consumptionCharge", "consumptionCharge");
  const double total = amount(receipt, "total", "total");
  const double amountTendered = amount(receipt, "amountTendered", "amountTendered");
  const double changeDue = amount(receipt, "changeDue", "changeDue");

  const json* items = member(receipt, "items");
  if (items != nullptr && !items->is_array()) throw ReceiptFormatError("items", "a list", *items);

  // The parts of a split payment, one printed line each.
  struct Part {
    std::string method;
    double amount = 0;
    std::string bank;
  };
  std::vector<Part> parts;
  if (const json* payments = member(receipt, "payments")) {
    if (!payments->is_array()) throw ReceiptFormatError("payments", "a list", *payments);
    for (std::size_t i = 0; i < payments->size(); ++i) {
      const json& payment = (*payments)[i];
      const std::string path = "payments[" + std::to_string(i) + "]";
      if (!payment.is_object()) throw ReceiptFormatError(path, "an object", payment);
      parts.push_back({optionalText(payment, "method", path + ".method"),
                       amount(payment, "amount", path + ".amount"),
                       optionalText(payment, "transferBank", path + ".transferBank")});
    }
  }

  const std::string currency = printSafeCurrency(currencySymbol.empty() ? "₦" : currencySymbol);
  auto moneyText = [&currency](double value) { return money(value, currency); };
  const std::string vatLabel =
      taxRate != nullptr ? "VAT (" + rateText(taxRate->get<double>()) + "%):" : "VAT:";

  receipt_text::Lines lines(columnsOf(layout.columns));
  if (!tenantName.empty()) {
    lines.add(tenantName);
  } else if (const json* businessName = member(receipt, "businessName")) {
    lines.add(textForm(businessName));
  } else {
    lines.add("Orvanta");
  }
  if (!companyPhone.empty()) lines.add("Tel: " + companyPhone);
  if (!companyEmail.empty()) lines.add(companyEmail);
  if (!companyWebsite.empty()) lines.add(companyWebsite);
  if (layout.copy) lines.add("*** COPY ***");
  const std::string createdAt = receipt_text::localMinute(textForm(member(receipt, "createdAt")));
  if (refund) {
    lines.separator();
    lines.add("*** REFUND ***");
    if (!receiptNumber.empty()) lines.add("Refund: " + receiptNumber);
    if (!saleReceiptNumber.empty()) lines.add("Sale: " + saleReceiptNumber);
    lines.add("Sale of: " + receipt_text::localMinute(saleCreatedAt));
    lines.add("Refunded: " + createdAt);
  } else {
    lines.add(createdAt);
    if (!receiptNumber.empty()) lines.add("Receipt: " + receiptNumber);
  }
  if (!deviceId.empty()) lines.add("Device: " + deviceId);
  lines.separator();

  if (items != nullptr) {
    for (std::size_t i = 0; i < items->size(); ++i) {
      const json& item = (*items)[i];
      const std::string path = "items[" + std::to_string(i) + "]";
      if (!item.is_object()) throw ReceiptFormatError(path, "an object", item);
      const double lineTotal = amount(item, "lineTotal", path + ".lineTotal");
      lines.item(textForm(member(item, "quantity")), textForm(member(item, "name")),
                 moneyText(lineTotal));
    }
  }
  lines.separator();

  bool bankShown = false;
  if (refund) {
    // A refund prints what goes back, the VAT inside it, and why.
    lines.amount("Subtotal:", moneyText(subtotal));
    lines.amount(vatLabel, moneyText(taxAmount));
    if (consumptionCharge > 0) lines.amount("Consumption charge:", moneyText(consumptionCharge));
    lines.amount("REFUND TOTAL:", moneyText(total));
    lines.add("Refunded by: " + paymentName(paymentMethod));
    if (!reason.empty()) lines.add("Reason: " + reason);
  } else {
    lines.amount("Subtotal:", moneyText(subtotal));
    if (discountAmount > 0) {
      std::string rule = textForm(member(receipt, "appliedDiscountRule"));
      std::string label = rule.empty() ? "Discount" : "Discount (" + rule + ")";
      lines.amount(label + ":", "-" + moneyText(discountAmount));
    }
    lines.amount(vatLabel, moneyText(taxAmount));
    if (consumptionCharge > 0) lines.amount("Consumption charge:", moneyText(consumptionCharge));
    lines.amount("Total:", moneyText(total));
    // How the customer paid.
    if (paymentMethod == "CASH") {
      lines.add("Paid in cash");
    } else if (paymentMethod == "CARD") {
      lines.add("Paid by card");
    } else if (paymentMethod == "TRANSFER") {
      bankShown = !transferBank.empty();
      lines.add(bankShown ? "Transfer - " + transferBank : "Paid by transfer");
    } else if (!parts.empty()) {
      lines.add("Split payment:");
    }
    bool cashPart = false;
    for (const Part& part : parts) {
      std::string label = paymentName(part.method);
      if (!part.bank.empty()) label += " (" + part.bank + ")";
      lines.amount(label + ":", moneyText(part.amount));
      cashPart = cashPart || part.method == "CASH";
    }
    if (paymentMethod == "CASH") {
      lines.amount("Tendered:", moneyText(amountTendered));
      lines.amount("Change:", moneyText(changeDue));
    } else if (cashPart) {
      lines.amount("Change:", moneyText(changeDue));
    }
  }
  if (!transferBank.empty() && !bankShown) lines.add("Bank: " + transferBank);
  lines.add("Cashier: " + textForm(member(receipt, "cashierName")));
  if (!returnPolicy.empty()) {
    lines.separator();
    lines.add(returnPolicy);
  }
  lines.separator();
  lines.add("Powered by Orvanta");
  lines.add("");
  lines.add("");

  std::string job(kInit);
  job += lines.text();
  job += kCut;
  if (receiptOpensDrawer(receipt, layout)) job += kDrawerKick;
  return job;
}

std::string buildShiftReportEscPos(const json& shift, std::string_view businessName,
                                   std::string_view currencySymbol, int columns) {
  if (!shift.is_object()) throw ReceiptFormatError("shift", "an object", shift);
  const std::string currency = printSafeCurrency(currencySymbol.empty() ? "₦" : currencySymbol);
  auto moneyOf = [&](const char* key) { return money(amount(shift, key, key), currency); };
  auto text = [&](const char* key) { return optionalText(shift, key, key); };
  auto time = [&](const char* key) { return receipt_text::localMinute(text(key)); };
  const bool counted = member(shift, "countedCash") != nullptr;
  const double overShort = amount(shift, "overShort", "overShort");

  receipt_text::Lines lines(columnsOf(columns));
  lines.add(businessName.empty() ? std::string("Orvanta") : std::string(businessName));
  lines.add("SHIFT REPORT");
  lines.add("Till: " + text("terminalId"));
  lines.add("Opened: " + time("openedAt") + " " + text("openedByName"));
  lines.add("Closed: " + time("closedAt") + " " + text("closedByName"));
  lines.separator();
  lines.amount("Opening float:", moneyOf("openingFloat"));
  lines.amount("Cash sales:", moneyOf("cashSales"));
  if (member(shift, "bookingCash") != nullptr && amount(shift, "bookingCash", "bookingCash") != 0)
    lines.amount("Cash for rooms:", moneyOf("bookingCash"));
  lines.amount("Cash refunds:", "-" + moneyOf("cashRefunds"));
  lines.amount("Cash in:", moneyOf("cashIn"));
  lines.amount("Cash out:", "-" + moneyOf("cashOut"));
  lines.amount("Expected cash:", moneyOf("expectedCash"));
  if (counted) {
    lines.amount("Counted cash:", moneyOf("countedCash"));
    const char* label = overShort > 0 ? "Over:" : overShort < 0 ? "Short:" : "Over/short:";
    lines.amount(label, money(overShort < 0 ? -overShort : overShort, currency));
  }
  lines.separator();
  lines.amount("Card:", moneyOf("cardTotal"));
  lines.amount("Transfer:", moneyOf("transferTotal"));
  lines.add("Sales: " + textForm(member(shift, "salesCount")) +
            "  Refunds: " + textForm(member(shift, "refundCount")));
  lines.separator();
  lines.add("Powered by Orvanta");
  lines.add("");
  lines.add("");

  std::string job(kInit);
  job += lines.text();
  job += kCut;
  return job;
}

}  // namespace orvanta
