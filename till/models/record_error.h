#pragma once

#include <stdexcept>
#include <string>

// The one failure of reading a record from a backend answer. The message names the record and
// the field ("Product.stockQty: expected a number, got text") so a malformed answer can be traced.
class RecordError : public std::runtime_error {
 public:
  RecordError(std::string record, std::string field, const std::string& problem);

  const std::string& record() const { return record_; }
  // Dotted path of the offending member inside the record; empty when the record itself is wrong.
  const std::string& field() const { return field_; }

 private:
  std::string record_;
  std::string field_;
};
