#include "shift_link.h"

#include <orvanta_server/errors.h>

namespace orvanta::server::sales {

std::optional<std::string> openShiftOf(soci::session& sql,
                                       const std::optional<std::string>& terminal) {
  if (!terminal || terminal->empty()) return std::nullopt;
  std::string id;
  sql << "SELECT id FROM shifts WHERE terminal_id = :t AND status = 'OPEN'", soci::use(*terminal),
      soci::into(id);
  if (!sql.got_data()) return std::nullopt;
  return id;
}

std::optional<std::string> shiftForTakings(soci::session& sql,
                                           const std::optional<std::string>& terminal) {
  auto shift = openShiftOf(sql, terminal);
  if (shift) return shift;
  int required = 0;
  sql << "SELECT require_open_shift FROM settings LIMIT 1", soci::into(required);
  if (sql.got_data() && required != 0) throw conflict("Open a shift on this till first.");
  return std::nullopt;
}

void linkSaleToShift(soci::session& sql, const std::string& saleId,
                     const std::optional<std::string>& terminal) {
  const auto shift = shiftForTakings(sql, terminal);
  if (shift)
    sql << "UPDATE sales SET shift_id = :shift WHERE id = :id", soci::use(*shift),
        soci::use(saleId);
}

}  // namespace orvanta::server::sales
