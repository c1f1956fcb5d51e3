#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

namespace orvanta {

// A receipt object key holds a value of a kind the builder cannot print (a number where a text
// belongs, a text where an amount belongs, "items" that is not a list). what() names the key.
class ReceiptFormatError : public std::invalid_argument {
 public:
  explicit ReceiptFormatError(const std::string& key, const std::string& expected,
                              const nlohmann::json& got);
  const std::string& key() const noexcept { return key_; }

 private:
  std::string key_;
};

// The complete ESC/POS job for one receipt (58 mm roll, 32 characters a line): initialise,
// the receipt text as 7-bit bytes with LF line ends, full cut, and a cash-drawer kick on pin 2.
// Every byte of the result is below 128 apart from the fixed control sequences.
// A split sale's "payments" print one line each. A receipt of "kind" "REFUND" is headed
// "*** REFUND ***" with the original sale's time ("saleCreatedAt") and prints its lines, the
// subtotal and VAT inside them, the refund total, method and reason; it kicks the drawer only
// for a cash refund.
// Throws ReceiptFormatError when `receipt` is not an object or a key holds the wrong kind.
std::string buildReceiptEscPos(const nlohmann::json& receipt);

// The ESC/POS job of a closed shift's report: the business name, the till, who opened and
// closed it and when, the cash figures down to over/short, and the card and transfer totals.
// No drawer kick. Throws ReceiptFormatError for a member of the wrong kind.
std::string buildShiftReportEscPos(const nlohmann::json& shift, std::string_view businessName,
                                   std::string_view currencySymbol);

// ASCII form of a currency symbol for the printer: "₦", "£", "€", "GH₵" become "NGN ", "GBP ",
// "EUR ", "GHS "; any other symbol loses every character outside blank..tilde, and "NGN " is
// used when nothing is left ("$" -> "$", "KSh" -> "KSh", "¥" -> "NGN ").
std::string printSafeCurrency(std::string_view symbol);

// One byte per Unicode code point of UTF-8 `text`: the code point itself below 128, else '?'.
// An emoji outside the basic plane is one '?'. Malformed UTF-8 gives one '?' per bad byte.
std::string _toPrinterSafeBytes(std::string_view text);

}  // namespace orvanta
