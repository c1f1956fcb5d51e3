/*
 * Reads one column of a SOCI row, found by position, as a C++ or JSON value, whatever storage type
 * the driver reports for it. The text, number and whole readers test for NULL first and then
 * switch on the reported type, because SOCI's row.get throws when asked for a type other than the
 * stored one. The optional, flag and JSON readers are thin layers over those three, so a change in
 * conversion there reaches them too.
 */
#include "row_values.h"

#include <stdexcept>

namespace orvanta::server::rows {

bool isNull(const soci::row& row, std::size_t column) {
  return row.get_indicator(column) == soci::i_null;
}

std::string text(const soci::row& row, std::size_t column) {
  // NULL reads as "", so a caller that must tell NULL from empty text needs optText or textOrNull.
  if (isNull(row, column)) return {};
  switch (row.get_properties(column).get_data_type()) {
    case soci::dt_string:
      return row.get<std::string>(column);
    case soci::dt_integer:
      return std::to_string(row.get<int>(column));
    case soci::dt_long_long:
      return std::to_string(row.get<long long>(column));
    case soci::dt_unsigned_long_long:
      return std::to_string(row.get<unsigned long long>(column));
    case soci::dt_double:
      // std::to_string writes a double with six decimals, so 2.5 comes out as "2.500000".
      return std::to_string(row.get<double>(column));
    default:
      throw std::runtime_error("unexpected column type for text column " + std::to_string(column));
  }
}

std::optional<std::string> optText(const soci::row& row, std::size_t column) {
  if (isNull(row, column)) return std::nullopt;
  return text(row, column);
}

double number(const soci::row& row, std::size_t column) {
  if (isNull(row, column)) return 0;
  switch (row.get_properties(column).get_data_type()) {
    case soci::dt_double:
      return row.get<double>(column);
    case soci::dt_integer:
      return row.get<int>(column);
    case soci::dt_long_long:
      return static_cast<double>(row.get<long long>(column));
    case soci::dt_unsigned_long_long:
      return static_cast<double>(row.get<unsigned long long>(column));
    case soci::dt_string:
      // Text that doesn't start with a number makes std::stod throw.
      return std::stod(row.get<std::string>(column));
    default:
      throw std::runtime_error("unexpected column type for number column " +
                               std::to_string(column));
  }
}

std::optional<double> optNumber(const soci::row& row, std::size_t column) {
  if (isNull(row, column)) return std::nullopt;
  return number(row, column);
}

long long whole(const soci::row& row, std::size_t column) {
  if (isNull(row, column)) return 0;
  switch (row.get_properties(column).get_data_type()) {
    case soci::dt_integer:
      return row.get<int>(column);
    case soci::dt_long_long:
      return row.get<long long>(column);
    case soci::dt_unsigned_long_long:
      return static_cast<long long>(row.get<unsigned long long>(column));
    case soci::dt_double:
      // The fraction is cut off toward zero: 2.9 gives 2 and -2.9 gives -2.
      return static_cast<long long>(row.get<double>(column));
    case soci::dt_string:
      return std::stoll(row.get<std::string>(column));
    default:
      throw std::runtime_error("unexpected column type for whole column " + std::to_string(column));
  }
}

bool flag(const soci::row& row, std::size_t column) {
  // NULL counts as false, because whole turns it into 0; any other whole value but 0 is true.
  return whole(row, column) != 0;
}

nlohmann::json textOrNull(const soci::row& row, std::size_t column) {
  if (isNull(row, column)) return nullptr;
  return text(row, column);
}

nlohmann::json numberOrNull(const soci::row& row, std::size_t column) {
  if (isNull(row, column)) return nullptr;
  return number(row, column);
}

}  // namespace orvanta::server::rows
