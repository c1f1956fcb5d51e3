#include "shift_link.h"

#include <orvanta_server/errors.h>
#include <orvanta_server/kept_statement.h>

namespace orvanta::server::sales {

std::optional<std::string> openShiftOf(soci::session& sql,
                                       const std::optional<std::string>& terminal) {
  if (!terminal || terminal->empty()) return std::nullopt;
  KeptStatement q(sql, "SELECT id FROM shifts WHERE terminal_id = ? AND status = 'OPEN'");
  q.bind(1, *terminal);
  if (!q.step()) return std::nullopt;
  return q.text(0);
}

std::optional<std::string> shiftForTakings(soci::session& sql,
                                           const std::optional<std::string>& terminal) {
  auto shift = openShiftOf(sql, terminal);
  if (shift) return shift;
  KeptStatement q(sql, "SELECT require_open_shift FROM settings LIMIT 1");
  if (q.step() && q.whole(0) != 0) throw conflict("Open a shift on this till first.");
  return std::nullopt;
}

}  // namespace orvanta::server::sales
