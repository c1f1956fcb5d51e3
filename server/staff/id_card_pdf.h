#pragma once

#include <optional>
#include <string>

namespace orvanta::server::staff {

struct IdCard {
  std::string businessName;
  std::optional<std::string> logoUrl;  // the stored data URL; only PNG logos are drawn
  std::string staffName;
  std::string roleLabel;
  std::string staffCode;
};

// Bank-card sized (85.6 × 54 mm) one-page PDF whose barcode scans back to the staff code.
std::string renderIdCardPdf(const IdCard& card);

}  // namespace orvanta::server::staff
