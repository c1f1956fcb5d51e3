#include "replica_columns.h"

#include <orvanta_server/errors.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orvanta::server::cloud {

namespace {

using T = ColumnType;
using M = Missing;

const std::vector<ReplicaTable> kTables = {
    {"sales",
     "cloud_sales",
     {{"created_at", T::Text, M::Refused},
      {"created_ms", T::Whole, M::Refused},
      {"local_day", T::Text, M::Refused},
      {"cashier_name", T::Text, M::Refused},
      {"cashier_staff_code", T::Text, M::Null},
      {"terminal_id", T::Text, M::Null},
      {"payment_method", T::Text, M::Refused},
      {"transfer_bank", T::Text, M::Null},
      {"amount_tendered", T::Number, M::Null},
      {"change_due", T::Number, M::Null},
      {"subtotal", T::Number, M::Refused},
      {"discount_amount", T::Number, M::Zero},
      {"applied_discount_rule", T::Text, M::Null},
      {"tax_rate", T::Number, M::Zero},
      {"tax_amount", T::Number, M::Zero},
      {"consumption_charge", T::Number, M::Zero},
      {"total", T::Number, M::Refused},
      {"prescription_ref", T::Text, M::Null},
      {"held_sale_id", T::Text, M::Null},
      {"status", T::Text, M::Refused},
      {"voided_at", T::Text, M::Null},
      {"voided_by_name", T::Text, M::Null},
      {"split_payment", T::Whole, M::Zero},
      {"receipt_no", T::Whole, M::Null},
      {"void_reason", T::Text, M::Null}}},
    {"sale_lines",
     "cloud_sale_lines",
     {{"sale_id", T::Text, M::Refused},
      {"line_no", T::Whole, M::Refused},
      {"product_id", T::Text, M::Null},
      {"name", T::Text, M::Refused},
      {"unit_price", T::Number, M::Refused},
      {"quantity", T::Number, M::Refused},
      {"line_total", T::Number, M::Refused}}},
    {"sale_payments",
     "cloud_sale_payments",
     {{"sale_id", T::Text, M::Refused},
      {"part_no", T::Whole, M::Refused},
      {"method", T::Text, M::Refused},
      {"amount", T::Number, M::Refused},
      {"applied_amount", T::Number, M::Refused},
      {"transfer_bank", T::Text, M::Null}}},
    {"sale_returns",
     "cloud_sale_returns",
     {{"sale_id", T::Text, M::Refused},
      {"refund_total", T::Number, M::Refused},
      {"receipt_no", T::Whole, M::Null},
      {"local_day", T::Text, M::Null},
      {"created_ms", T::Whole, M::Null}}},
    {"sale_return_lines",
     "cloud_sale_return_lines",
     {{"return_id", T::Text, M::Refused},
      {"sale_line_id", T::Text, M::Refused},
      {"quantity", T::Number, M::Refused}}},
};

// A number as JSON, or as text that is one whole (SQLite keeps what it was given).
bool readNumber(const nlohmann::json& value, double& out) {
  if (value.is_number()) {
    out = value.get<double>();
  } else if (value.is_boolean()) {
    out = value.get<bool>() ? 1 : 0;
  } else if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size()) return false;
  } else {
    return false;
  }
  return std::isfinite(out);
}

}  // namespace

const ReplicaTable* replicaTableFor(const std::string& sourceTable) {
  for (const ReplicaTable& table : kTables) {
    if (sourceTable == table.source) return &table;
  }
  return nullptr;
}

std::vector<ColumnValue> readColumns(const ReplicaTable& table, const nlohmann::json& row,
                                     const std::string& where) {
  std::vector<ColumnValue> values;
  values.reserve(table.columns.size());
  for (const ReplicaColumn& column : table.columns) {
    ColumnValue value;
    const auto found = row.find(column.name);
    const std::string named = where + ": " + column.name;
    if (found == row.end() || found->is_null()) {
      if (column.missing == Missing::Refused) throw badRequest(named + " is missing.");
      if (column.missing == Missing::Null) value.indicator = soci::i_null;
      values.push_back(std::move(value));
      continue;
    }
    switch (column.type) {
      case ColumnType::Text:
        if (!found->is_string()) throw badRequest(named + " must be text.");
        value.text = found->get<std::string>();
        break;
      case ColumnType::Number:
        if (!readNumber(*found, value.number)) throw badRequest(named + " must be a number.");
        break;
      case ColumnType::Whole: {
        double number = 0;
        if (!readNumber(*found, number) || std::trunc(number) != number ||
            std::fabs(number) > 9e15) {
          throw badRequest(named + " must be a whole number.");
        }
        value.whole = static_cast<long long>(number);
        break;
      }
    }
    values.push_back(std::move(value));
  }
  return values;
}

}  // namespace orvanta::server::cloud
