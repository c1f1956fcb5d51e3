#include "orvanta/receipt_escpos.h"

#include "orvanta/numbers.h"

#include <vector>

namespace orvanta {

using nlohmann::json;
using namespace std::string_view_literals;

namespace {

constexpr std::string_view kInit = "\x1B\x40"sv;
constexpr std::string_view kCut = "\x1D\x56\x00"sv;
// ESC p 0 25 250: pin 2, 50 ms on, 500 ms off.
constexpr std::string_view kDrawerKick = "\x1B\x70\x00\x19\xFA"sv;
const std::string kSeparator(32, '-');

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

struct Lines {
  std::string text;
  void add(std::string_view line) {
    text += line;
    text += '\n';
  }
};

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

std::string buildReceiptEscPos(const json& receipt) {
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

  const double subtotal = amount(receipt, "subtotal", "subtotal");
  const double discountAmount = amount(receipt, "discountAmount", "discountAmount");
  const double taxAmount = amount(receipt, "taxAmount", "taxAmount");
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
  auto money = [&currency](double value) { return currency + formatFixed2(value); };

  Lines lines;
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
  if (refund) {
    lines.add(kSeparator);
    lines.add("*** REFUND ***");
    lines.add("Sale of: " + saleCreatedAt);
    lines.add("Refunded: " + textForm(member(receipt, "createdAt")));
  } else {
    lines.add(textForm(member(receipt, "createdAt")));
  }
  if (!deviceId.empty()) lines.add("Device: " + deviceId);
  lines.add(kSeparator);

  if (items != nullptr) {
    for (std::size_t i = 0; i < items->size(); ++i) {
      const json& item = (*items)[i];
      const std::string path = "items[" + std::to_string(i) + "]";
      if (!item.is_object()) throw ReceiptFormatError(path, "an object", item);
      const double lineTotal = amount(item, "lineTotal", path + ".lineTotal");
      lines.add(textForm(member(item, "quantity")) + " x " + textForm(member(item, "name")) + "  " +
                money(lineTotal));
    }
  }
  lines.add(kSeparator);

  if (refund) {
    // A refund prints what goes back, the VAT inside it, and why.
    lines.add("Subtotal: " + money(subtotal));
    lines.add("VAT: " + money(taxAmount));
    if (consumptionCharge > 0) lines.add("Consumption charge: " + money(consumptionCharge));
    lines.add("REFUND TOTAL: " + money(total));
    lines.add("Refunded by: " + paymentName(paymentMethod));
    if (!reason.empty()) lines.add("Reason: " + reason);
  } else {
    lines.add("Subtotal: " + money(subtotal));
    if (discountAmount > 0) {
      std::string rule = textForm(member(receipt, "appliedDiscountRule"));
      std::string label = rule.empty() ? "Discount" : "Discount (" + rule + ")";
      lines.add(label + ": -" + money(discountAmount));
    }
    lines.add("VAT: " + money(taxAmount));
    if (consumptionCharge > 0) lines.add("Consumption charge: " + money(consumptionCharge));
    lines.add("Total: " + money(total));
    bool cashPart = false;
    for (const Part& part : parts) {
      std::string label = paymentName(part.method);
      if (!part.bank.empty()) label += " (" + part.bank + ")";
      lines.add(label + ": " + money(part.amount));
      cashPart = cashPart || part.method == "CASH";
    }
    if (paymentMethod == "CASH") {
      lines.add("Tendered: " + money(amountTendered));
      lines.add("Change: " + money(changeDue));
    } else if (cashPart) {
      lines.add("Change: " + money(changeDue));
    }
  }
  if (!transferBank.empty()) lines.add("Bank: " + transferBank);
  lines.add("Cashier: " + textForm(member(receipt, "cashierName")));
  if (!returnPolicy.empty()) {
    lines.add(kSeparator);
    lines.add(returnPolicy);
  }
  lines.add(kSeparator);
  lines.add("Powered by Orvanta");
  lines.add("");
  lines.add("");

  std::string job(kInit);
  job += _toPrinterSafeBytes(lines.text);
  job += kCut;
  // A refund paid by card or transfer has no cash to hand over.
  if (!refund || paymentMethod == "CASH") job += kDrawerKick;
  return job;
}

std::string buildShiftReportEscPos(const json& shift, std::string_view businessName,
                                   std::string_view currencySymbol) {
  if (!shift.is_object()) throw ReceiptFormatError("shift", "an object", shift);
  const std::string currency = printSafeCurrency(currencySymbol.empty() ? "₦" : currencySymbol);
  auto money = [&](const char* key) { return currency + formatFixed2(amount(shift, key, key)); };
  auto text = [&](const char* key) { return optionalText(shift, key, key); };
  const bool counted = member(shift, "countedCash") != nullptr;
  const double overShort = amount(shift, "overShort", "overShort");

  Lines lines;
  lines.add(businessName.empty() ? std::string("Orvanta") : std::string(businessName));
  lines.add("SHIFT REPORT");
  lines.add("Till: " + text("terminalId"));
  lines.add("Opened: " + text("openedAt") + " " + text("openedByName"));
  lines.add("Closed: " + text("closedAt") + " " + text("closedByName"));
  lines.add(kSeparator);
  lines.add("Opening float: " + money("openingFloat"));
  lines.add("Cash sales: " + money("cashSales"));
  if (member(shift, "bookingCash") != nullptr && amount(shift, "bookingCash", "bookingCash") != 0)
    lines.add("Cash for rooms: " + money("bookingCash"));
  lines.add("Cash refunds: -" + money("cashRefunds"));
  lines.add("Cash in: " + money("cashIn"));
  lines.add("Cash out: -" + money("cashOut"));
  lines.add("Expected cash: " + money("expectedCash"));
  if (counted) {
    lines.add("Counted cash: " + money("countedCash"));
    const char* label = overShort > 0 ? "Over: " : overShort < 0 ? "Short: " : "Over/short: ";
    lines.add(label + currency + formatFixed2(overShort < 0 ? -overShort : overShort));
  }
  lines.add(kSeparator);
  lines.add("Card: " + money("cardTotal"));
  lines.add("Transfer: " + money("transferTotal"));
  lines.add("Sales: " + textForm(member(shift, "salesCount")) +
            "  Refunds: " + textForm(member(shift, "refundCount")));
  lines.add(kSeparator);
  lines.add("Powered by Orvanta");
  lines.add("");
  lines.add("");

  std::string job(kInit);
  job += _toPrinterSafeBytes(lines.text);
  job += kCut;
  return job;
}

}  // namespace orvanta
