#pragma once

#include <soci/soci.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace orvanta::server::shifts {

// What a shift took and paid out so far, from its sales, returns and cash movements.
struct ShiftFigures {
  double cashSales = 0;  // cash kept: cash sales' totals and split cash parts less change
  double cashRefunds = 0;
  double cashIn = 0;
  double cashOut = 0;
  double cardTotal = 0;  // card payments less card refunds
  double transferTotal = 0;
  long long salesCount = 0;
  long long refundCount = 0;
  double bookingCash = 0;  // cash taken for room stays (card and transfer are in their totals)
};

ShiftFigures figuresOf(soci::session& sql, const std::string& shiftId);

struct ShiftState {
  std::string terminalId;
  std::string status;
  double openingFloat = 0;
};

std::optional<ShiftState> shiftState(soci::session& sql, const std::string& shiftId);

// The shift as routes answer it: running figures while open, those kept at the close after.
std::optional<nlohmann::json> loadShift(soci::session& sql, const std::string& shiftId);

}  // namespace orvanta::server::shifts
