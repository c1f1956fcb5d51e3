#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "models/record_error.h"

// Reads the members of one JSON object by the records' shared rules: a missing member and null
// both mean "absent"; a member of the wrong JSON type is always a failure, even where a default
// exists; a whole number must be a JSON integer (3.0 is not one).
class RecordReader {
 public:
  // Fails unless `object` is a JSON object.
  RecordReader(const char* record, const nlohmann::json& object);

  QString text(const char* key) const;  // required
  QString text(const char* key, const QString& fallback) const;
  std::optional<QString> optionalText(const char* key) const;

  double number(const char* key, double fallback) const;
  std::optional<double> optionalNumber(const char* key) const;

  int wholeNumber(const char* key, int fallback) const;
  std::optional<int> optionalWholeNumber(const char* key) const;

  bool boolean(const char* key, bool fallback) const;

  // The member when it is a JSON object, otherwise none; never fails.
  std::optional<nlohmann::json> objectOrNone(const char* key) const;

  // A reader over the member when it is a JSON object, otherwise none; never fails. Failures
  // inside it name the member path ("Product.category.name").
  std::optional<RecordReader> nested(const char* key) const;

 private:
  RecordReader(std::string record, std::string prefix, const nlohmann::json& object);

  // The member, or nullptr when it is missing or null.
  const nlohmann::json* present(const char* key) const;
  [[noreturn]] void fail(const char* key, const std::string& problem) const;
  [[noreturn]] void wrongType(const char* key, const char* expected,
                              const nlohmann::json& value) const;

  std::string record_;
  std::string prefix_;
  const nlohmann::json* object_;
};
