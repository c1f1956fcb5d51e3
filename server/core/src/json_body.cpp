#include <orvanta_server/errors.h>
#include <orvanta_server/json_body.h>
#include <orvanta_server/money.h>

#include <cctype>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace orvanta::server {

std::string trim(const std::string& text) {
  const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isSpace(text[begin])) ++begin;
  while (end > begin && isSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

namespace {

// What people see next to each member on the screens, so a refusal speaks of the field
// they typed into, never of the JSON key.
const std::unordered_map<std::string_view, std::string_view> kFieldLabels = {
    {"accentPalette", "Accent colour"},
    {"active", "Active"},
    {"address", "Address"},
    {"amount", "Amount"},
    {"amountTendered", "Amount tendered"},
    {"barcode", "Barcode"},
    {"batchNumber", "Batch number"},
    {"businessProfile", "Business profile"},
    {"categoryId", "Category"},
    {"cloudSyncEnabled", "Sync to cloud"},
    {"consumptionCharge", "Consumption charge"},
    {"contactName", "Contact person"},
    {"costPrice", "Cost price"},
    {"countedCash", "Counted cash"},
    {"currencySymbol", "Currency symbol"},
    {"days", "Days"},
    {"discountAmount", "Discount"},
    {"discountType", "Discount type"},
    {"discountValue", "Discount value"},
    {"email", "Email"},
    {"expiryDate", "Expiry date"},
    {"guestName", "Guest name"},
    {"guestPhone", "Guest phone"},
    {"heldSaleId", "Held sale"},
    {"host", "Host"},
    {"idempotencyKey", "Sale key"},
    {"imageUrl", "Photo"},
    {"isDefault", "Default printer"},
    {"items", "Items"},
    {"label", "Label"},
    {"lateGraceMinutes", "Grace"},
    {"loadedStockQty", "Stock when the form was opened"},
    {"lowStockThreshold", "Low-stock alert"},
    {"marginType", "Margin type"},
    {"marginValue", "Margin"},
    {"method", "Payment method"},
    {"minAmount", "Minimum spend"},
    {"name", "Name"},
    {"note", "Note"},
    {"notes", "Notes"},
    {"offlineMode", "Offline mode"},
    {"openingFloat", "Opening float"},
    {"ownerPassword", "Owner password"},
    {"password", "Password"},
    {"paymentMethod", "Payment method"},
    {"payments", "Payments"},
    {"phone", "Phone"},
    {"port", "Port"},
    {"prescriptionOnly", "Prescription only"},
    {"prescriptionRef", "Prescription reference"},
    {"quantity", "Quantity"},
    {"ratePerNight", "Rate per night"},
    {"reason", "Reason"},
    {"refundMethod", "Refund method"},
    {"requireOpenShift", "Require an open shift to sell"},
    {"role", "Role"},
    {"roomId", "Room"},
    {"salary", "Salary"},
    {"salaryFrequency", "Frequency"},
    {"saleLineId", "Item"},
    {"sellingPrice", "Selling price"},
    {"staffCode", "Staff code"},
    {"status", "Status"},
    {"stockQty", "Stock quantity"},
    {"syncIntervalMinutes", "Sync frequency"},
    {"taxRate", "Tax rate"},
    {"themeMode", "Theme"},
    {"totalAmount", "Total amount"},
    {"transferBank", "Bank"},
    {"type", "Type"},
    {"unlimitedStock", "Unlimited stock"},
    {"userId", "Staff member"},
    {"vendorId", "Vendor"},
};

}  // namespace

std::string fieldLabel(std::string_view key) {
  const auto it = kFieldLabels.find(key);
  if (it != kFieldLabels.end()) return std::string(it->second);
  // An unlisted key still reads as words: "someFieldName" -> "Some field name".
  std::string words;
  for (char c : key) {
    if (c >= 'A' && c <= 'Z') {
      words += ' ';
      words += static_cast<char>(c - 'A' + 'a');
    } else {
      words += c;
    }
  }
  if (!words.empty() && words[0] >= 'a' && words[0] <= 'z')
    words[0] = static_cast<char>(words[0] - 'a' + 'A');
  return words;
}

JsonBody::JsonBody(nlohmann::json object) : json_(std::move(object)) {
  if (!json_.is_object()) throw badRequest("The request body must be a JSON object.");
}

namespace {

// Deeper nesting than any request of ours needs is refused before parsing:
// building and freeing such a value costs time and stack for nothing.
constexpr int kMaxJsonDepth = 64;

bool nestedTooDeeply(const std::string& text) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// How long a text may be, by the member it is sent in: enough for any real
// name, note or reference, and short enough to draw and print. Pictures are
// bounded by their own check.
std::size_t maxTextLength(std::string_view key) {
  static const std::pair<std::string_view, std::size_t> limits[] = {
      {"name", 120},       {"businessName", 120}, {"ownerName", 120},     {"contactName", 120},
      {"guestName", 120},  {"softwareName", 120}, {"label", 120},         {"email", 254},
      {"ownerEmail", 254}, {"password", 200},     {"ownerPassword", 200}, {"phone", 40},
      {"guestPhone", 40},  {"companyPhone", 40},  {"barcode", 64},        {"currencySymbol", 8},
      {"note", 1000},      {"notes", 1000},       {"address", 1000},      {"returnPolicy", 2000},
      {"imageUrl", 0},     {"logoUrl", 0},        {"faviconUrl", 0},
  };
  for (const auto& [name, limit] : limits) {
    if (name == key) return limit;
  }
  return 200;
}

std::size_t characterCount(const std::string& text) {
  std::size_t count = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace

JsonBody JsonBody::parse(const std::string& text) {
  if (trim(text).empty()) return JsonBody(nlohmann::json::object());
  if (nestedTooDeeply(text)) throw badRequest("The request body is nested too deeply.");
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded()) throw badRequest("The request body must be valid JSON.");
  if (!parsed.is_object()) throw badRequest("The request body must be a JSON object.");
  return JsonBody(std::move(parsed));
}

const nlohmann::json* JsonBody::find(const char* key) const {
  const auto it = json_.find(key);
  if (it == json_.end() || it->is_null()) return nullptr;
  return &*it;
}

bool JsonBody::has(const char* key) const {
  return json_.contains(key);
}

bool JsonBody::hasValue(const char* key) const {
  return find(key) != nullptr;
}

std::optional<std::string> JsonBody::optionalText(const char* key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) throw badRequest(fieldLabel(key) + " must be text.");
  const auto& text = value->get_ref<const std::string&>();
  const std::size_t limit = maxTextLength(key);
  if (limit > 0 && characterCount(text) > limit) {
    throw badRequest(fieldLabel(key) + " is too long (at most " + std::to_string(limit) +
                     " characters).");
  }
  return text;
}

std::optional<std::string> JsonBody::optionalTrimmedText(const char* key) const {
  auto text = optionalText(key);
  if (!text) return std::nullopt;
  std::string trimmed = trim(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::string JsonBody::requiredText(const char* key, const std::string& missingMessage) const {
  auto text = optionalTrimmedText(key);
  if (!text) throw badRequest(missingMessage);
  return *text;
}

std::optional<double> JsonBody::optionalNumber(const char* key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_number()) throw badRequest(fieldLabel(key) + " must be a number.");
  const double number = value->get<double>();
  if (!std::isfinite(number)) throw badRequest(fieldLabel(key) + " must be a finite number.");
  if (std::fabs(number) > kMaxAmount) {
    throw badRequest(fieldLabel(key) + " is too large; the most is " + kMaxAmountText + ".");
  }
  return number;
}

void requireRecordable(std::initializer_list<double> amounts, const char* message) {
  for (double amount : amounts) {
    if (!std::isfinite(amount) || std::fabs(amount) > kMaxAmount) throw badRequest(message);
  }
}

std::optional<double> JsonBody::optionalAmount(const char* key, const std::string& label) const {
  auto number = optionalNumber(key);
  if (number && *number < 0) throw badRequest(label + " can't be negative.");
  return number;
}

std::optional<std::int64_t> JsonBody::optionalWhole(const char* key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_integer()) {
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      throw badRequest(fieldLabel(key) + " is too large.");
    }
    return value->get<std::int64_t>();
  }
  if (value->is_number_float()) {
    const double number = value->get<double>();
    if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9e15) {
      return static_cast<std::int64_t>(number);
    }
  }
  throw badRequest(fieldLabel(key) + " must be a whole number.");
}

std::optional<bool> JsonBody::optionalBool(const char* key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_boolean()) throw badRequest(fieldLabel(key) + " must be true or false.");
  return value->get<bool>();
}

std::optional<std::string> JsonBody::optionalEnum(
    const char* key, std::initializer_list<const char*> allowed) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return std::nullopt;
  if (value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    for (const char* option : allowed) {
      if (text == option) return text;
    }
  }
  std::string list;
  for (const char* option : allowed) {
    if (!list.empty()) list += ", ";
    list += option;
  }
  throw badRequest(fieldLabel(key) + " must be one of " + list + ".");
}

const nlohmann::json* JsonBody::optionalArray(const char* key) const {
  const nlohmann::json* value = find(key);
  if (value != nullptr && !value->is_array())
    throw badRequest(fieldLabel(key) + " must be a list.");
  return value;
}

const nlohmann::json* JsonBody::optionalObject(const char* key) const {
  const nlohmann::json* value = find(key);
  if (value != nullptr && !value->is_object()) {
    throw badRequest(fieldLabel(key) + " must be an object.");
  }
  return value;
}

}  // namespace orvanta::server
