#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta::server {

// Surrounding white space removed.
std::string trim(const std::string& text);

// Lower-cased ASCII letters (for *_key columns and case-insensitive matches).
std::string lowerAscii(std::string text);

// The words the screens use for a body member ("sellingPrice" -> "Selling price"); refusals
// name fields this way.
std::string fieldLabel(std::string_view key);

// Reads the members of a JSON object body. Every refusal is a 400 HttpError
// whose message names the member, so a handler can read its fields in
// order and let the first bad one answer for it:
//
//   JsonBody body = call.body();
//   std::string name = body.requiredText("name", "Product name is required.");
//   std::optional<double> price = body.optionalAmount("sellingPrice", "Selling price");
//
// "optional" readers answer none for a missing member or null; a member of
// another JSON type, a non-finite number or an unknown enum text is refused.
class JsonBody {
 public:
  explicit JsonBody(nlohmann::json object);

  // 400 "The request body must be valid JSON." / "... must be a JSON object."
  // An empty text reads as an empty object.
  static JsonBody parse(const std::string& text);

  const nlohmann::json& json() const { return json_; }

  // Present, also when null.
  bool has(const char* key) const;
  // Present and not null.
  bool hasValue(const char* key) const;

  // Text, trimmed; missing, null or blank -> 400 missingMessage.
  std::string requiredText(const char* key, const std::string& missingMessage) const;
  // Text as sent (not trimmed), or none.
  std::optional<std::string> optionalText(const char* key) const;
  // Text trimmed; blank counts as none.
  std::optional<std::string> optionalTrimmedText(const char* key) const;

  // A finite JSON number (integer or fraction) no larger than kMaxAmount
  // either way ("<key> is too large; ..."), or none.
  std::optional<double> optionalNumber(const char* key) const;
  // A finite number that is not negative: "<label> can't be negative.", with the field named as
  // the screen labels it ("Selling price").
  std::optional<double> optionalAmount(const char* key, const std::string& label) const;
  // A whole number (an integer, or a number without fraction such as 60.0).
  std::optional<std::int64_t> optionalWhole(const char* key) const;
  std::optional<bool> optionalBool(const char* key) const;
  // One of the allowed texts, exactly: "<field> must be one of A, B."
  std::optional<std::string> optionalEnum(const char* key,
                                          std::initializer_list<const char*> allowed) const;
  // A JSON array, or none: "<field> must be a list."
  const nlohmann::json* optionalArray(const char* key) const;
  // A JSON object, or none: "<field> must be an object."
  const nlohmann::json* optionalObject(const char* key) const;

 private:
  const nlohmann::json* find(const char* key) const;

  nlohmann::json json_;
};

}  // namespace orvanta::server
