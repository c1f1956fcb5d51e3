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

// How a receipt is printed on one printer.
struct ReceiptLayout {
  // Characters a line: 32 on a 58 mm roll, 48 on an 80 mm one.
  int columns = 32;
  // A sale paid only by card or transfer opens the drawer too (a cash sale always does).
  bool drawerForCardAndTransfer = false;
  // A reprint: marked "*** COPY ***" and never opens the drawer.
  bool copy = false;
};

// The widths a printer can be set to.
inline constexpr int kNarrowRollColumns = 32;
inline constexpr int kWideRollColumns = 48;

// The complete ESC/POS job for one receipt: initialise, the receipt text as 7-bit bytes with LF
// line ends laid out for the roll (long lines wrap, amounts right-aligned with thousands
// separators, the time to the minute), full cut, and a cash-drawer kick on pin 2 when
// receiptOpensDrawer says so.
// A split sale's "payments" print one line each. A receipt of "kind" "REFUND" is headed
// "*** REFUND ***" with the original sale's time ("saleCreatedAt") and prints its lines, the
// subtotal and VAT inside them, the refund total, method and reason.
// Throws ReceiptFormatError when `receipt` is not an object or a key holds the wrong kind.
std::string buildReceiptEscPos(const nlohmann::json& receipt, const ReceiptLayout& layout = {});

// Whether printing `receipt` kicks the drawer: money went into or out of it (a cash sale, a
// split sale with a cash part, a cash refund), or a card or transfer sale on a printer set to
// open the drawer for those. A copy never does.
bool receiptOpensDrawer(const nlohmann::json& receipt, const ReceiptLayout& layout = {});

// The ESC/POS job of a closed shift's report: the business name, the till, who opened and
// closed it and when, the cash figures down to over/short, and the card and transfer totals,
// laid out for `columns` characters a line. No drawer kick. Throws ReceiptFormatError for a
// member of the wrong kind.
std::string buildShiftReportEscPos(const nlohmann::json& shift, std::string_view businessName,
                                   std::string_view currencySymbol,
                                   int columns = kNarrowRollColumns);

// ASCII form of a currency symbol for the printer: "₦", "£", "€", "GH₵" become "NGN ", "GBP ",
// "EUR ", "GHS "; any other symbol loses every character outside blank..tilde, and "NGN " is
// used when nothing is left ("$" -> "$", "KSh" -> "KSh", "¥" -> "NGN ").
std::string printSafeCurrency(std::string_view symbol);

// One byte per Unicode code point of UTF-8 `text`: the code point itself below 128, else '?'.
// An emoji outside the basic plane is one '?'. Malformed UTF-8 gives one '?' per bad byte.
std::string _toPrinterSafeBytes(std::string_view text);

}  // namespace orvanta
