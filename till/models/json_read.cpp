/*
 * Turns the members of one JSON object into checked Qt and C++ values. The typed getters find a
 * member through present(), test its JSON type, then convert it or throw a RecordError through
 * fail() or wrongType(), which add the member's path. A reader holds a pointer to the object, not
 * a copy, so the JSON must outlive it and any reader made by nested().
 */
#include "models/json_read.h"

#include <cstdint>
#include <limits>
#include <utility>

// The base class is initialised first, so the message is built while record and field are still
// intact; only then are they moved. "Product" with "name" starts the message "Product.name: "; an
// empty field gives "Product: ".
RecordError::RecordError(std::string record, std::string field, const std::string& problem)
    : std::runtime_error(record + (field.empty() ? "" : "." + field) + ": " + problem),
      record_(std::move(record)),
      field_(std::move(field)) {}

namespace {

// How a JSON value is named in failure messages, in the words of the reading rules.
const char* describe(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::string:
      return "text";
    case nlohmann::json::value_t::boolean:
      return "a boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "a whole number";
    case nlohmann::json::value_t::number_float:
      return "a number with a fraction";
    case nlohmann::json::value_t::array:
      return "a list";
    case nlohmann::json::value_t::object:
      return "an object";
    default:
      return "an unsupported value";
  }
}

// get_ref throws the library's own type error on a value that is not a string, so callers test
// is_string() first to get a RecordError instead.
QString toQString(const nlohmann::json& value) {
  return QString::fromStdString(value.get_ref<const std::string&>());
}

}  // namespace

RecordReader::RecordReader(const char* record, const nlohmann::json& object)
    : RecordReader(std::string(record), std::string(), object) {}

RecordReader::RecordReader(std::string record, std::string prefix, const nlohmann::json& object)
    : record_(std::move(record)), prefix_(std::move(prefix)), object_(&object) {
  if (!object.is_object()) {
    // A non-empty prefix ends in a dot, which is dropped to name the member itself: "category."
    // becomes "category".
    std::string field = prefix_.empty() ? "" : prefix_.substr(0, prefix_.size() - 1);
    throw RecordError(record_, std::move(field),
                      std::string("expected an object, got ") + describe(object));
  }
}

const nlohmann::json* RecordReader::present(const char* key) const {
  auto it = object_->find(key);
  if (it == object_->end() || it->is_null()) return nullptr;
  return &*it;
}

void RecordReader::fail(const char* key, const std::string& problem) const {
  throw RecordError(record_, prefix_ + key, problem);
}

void RecordReader::wrongType(const char* key, const char* expected,
                             const nlohmann::json& value) const {
  fail(key, std::string("expected ") + expected + ", got " + describe(value));
}

QString RecordReader::text(const char* key) const {
  const nlohmann::json* value = present(key);
  if (value == nullptr) fail(key, "required text is missing");
  if (!value->is_string()) wrongType(key, "text", *value);
  return toQString(*value);
}

QString RecordReader::text(const char* key, const QString& fallback) const {
  std::optional<QString> value = optionalText(key);
  return value ? *value : fallback;
}

std::optional<QString> RecordReader::optionalText(const char* key) const {
  const nlohmann::json* value = present(key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) wrongType(key, "text", *value);
  return toQString(*value);
}

double RecordReader::number(const char* key, double fallback) const {
  return optionalNumber(key).value_or(fallback);
}

std::optional<double> RecordReader::optionalNumber(const char* key) const {
  const nlohmann::json* value = present(key);
  if (value == nullptr) return std::nullopt;
  // is_number() accepts integers too, so 3 reads as 3.0; the text "3" fails.
  if (!value->is_number()) wrongType(key, "a number", *value);
  return value->get<double>();
}

int RecordReader::wholeNumber(const char* key, int fallback) const {
  return optionalWholeNumber(key).value_or(fallback);
}

std::optional<int> RecordReader::optionalWholeNumber(const char* key) const {
  const nlohmann::json* value = present(key);
  if (value == nullptr) return std::nullopt;
  // True for signed and unsigned integers alike, which is why both storage forms are handled
  // below.
  if (!value->is_number_integer()) wrongType(key, "a whole number", *value);
  // A count that does not fit is as unreadable as a fraction: silently wrapping it would show
  // a wrong figure.
  if (value->is_number_unsigned()) {
    // Compared as 64-bit unsigned before narrowing: 2147483647 passes, 2147483648 fails.
    if (value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
      fail(key, "whole number out of range");
    }
    return static_cast<int>(value->get<std::uint64_t>());
  }
  // Signed storage can hold negatives, so both ends are checked: -2147483648 passes, -2147483649
  // fails.
  const auto whole = value->get<std::int64_t>();
  if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max()) {
    fail(key, "whole number out of range");
  }
  return static_cast<int>(whole);
}

bool RecordReader::boolean(const char* key, bool fallback) const {
  const nlohmann::json* value = present(key);
  if (value == nullptr) return fallback;
  if (!value->is_boolean()) wrongType(key, "true or false", *value);
  return value->get<bool>();
}

std::optional<nlohmann::json> RecordReader::objectOrNone(const char* key) const {
  // present() is not needed: is_object() already turns null away along with every other type. The
  // result is a copy, so it stays valid after the source JSON is gone.
  auto it = object_->find(key);
  if (it == object_->end() || !it->is_object()) return std::nullopt;
  return *it;
}

std::optional<RecordReader> RecordReader::nested(const char* key) const {
  auto it = object_->find(key);
  if (it == object_->end() || !it->is_object()) return std::nullopt;
  // The prefix grows by one step per level: "category" at the top gives "category.", and a failure
  // on "name" inside it is reported as "category.name".
  return RecordReader(record_, prefix_ + key + ".", *it);
}
