#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace orvanta::server::analytics {

struct InsightsReportHeader {
  std::string businessName;
  std::string currencySymbol;
  int days = 30;
  std::string periodFrom;   // YYYY-MM-DD, first day of the window
  std::string periodTo;     // YYYY-MM-DD, today
  std::string generatedAt;  // server's local stamp
};

// The insights screen's analysis as a printable A4 report. `overview` and `products` are the
// same objects the overview and products routes answer.
std::string renderInsightsPdf(const InsightsReportHeader& header, const nlohmann::json& overview,
                              const nlohmann::json& products);

}  // namespace orvanta::server::analytics
