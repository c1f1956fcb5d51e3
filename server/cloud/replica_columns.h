#pragma once

#include <soci/soci.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace orvanta::server::cloud {

// Besides keeping every row of a shop whole, the cloud keeps its sales and the rows around them
// (lines, split payments, returns) in columns of their own, so that it can list and total them
// like a shop's own server does.

enum class ColumnType { Text, Number, Whole };
// What a row without the column gets: a refusal, NULL, or zero.
enum class Missing { Refused, Null, Zero };

struct ReplicaColumn {
  const char* name;
  ColumnType type;
  Missing missing;
};

struct ReplicaTable {
  const char* source;  // the shop's table
  const char* target;  // the cloud's, keyed by (shop_id, id)
  std::vector<ReplicaColumn> columns;
};

// One column's value read from a row, ready to bind.
struct ColumnValue {
  std::string text;
  double number = 0;
  long long whole = 0;
  soci::indicator indicator = soci::i_ok;
};

// The columns kept of a shop's table, or null when the cloud keeps its rows only whole.
const ReplicaTable* replicaTableFor(const std::string& sourceTable);

// The row's values of the table's columns, in order. Throws a 400 naming `where` (the change)
// and the column when one is missing or holds another kind of value.
std::vector<ColumnValue> readColumns(const ReplicaTable& table, const nlohmann::json& row,
                                     const std::string& where);

}  // namespace orvanta::server::cloud
