#pragma once

#include <orvanta_server/db.h>

#include <orvanta/scale_label.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orvanta::server {

// The business settings row.
struct BusinessSettingsRow {
  std::string id;
  std::string businessName;
  std::string softwareName;
  std::optional<std::string> logoUrl;
  std::optional<std::string> faviconUrl;
  std::string themeMode;
  std::string accentPalette;
  std::string businessProfile;
  double taxRate = 0;
  std::string currencySymbol;
  std::string offlineMode;
  bool cloudSyncEnabled = true;
  int syncIntervalMinutes = 120;
  std::optional<std::string> cloudApiUrl;
  std::optional<std::string> lastSyncedAt;
  std::optional<std::string> companyPhone;
  std::optional<std::string> companyEmail;
  std::optional<std::string> companyWebsite;
  std::optional<std::string> returnPolicy;
  bool requireOpenShift = false;  // sales and refunds only on a till with an open shift
  // The layouts of the shop's scale labels; none keeps the default layouts.
  std::optional<std::string> scaleLabelLayouts;  // JSON text
  // The sealed cloud sync key (see sync_key_box.h); never answered, only whether it is set.
  std::optional<std::string> cloudSyncKeySealed;
};

// The layouts the shop's scale labels are read with: the stored ones, or the defaults when none
// are stored (or before setup).
std::vector<orvanta::ScaleLabelLayout> loadScaleLayouts(soci::session& sql);

// None before setup.
std::optional<BusinessSettingsRow> loadSettings(soci::session& sql);
void saveSettings(soci::session& sql, const BusinessSettingsRow& row, const std::string& updatedAt);
nlohmann::json settingsJson(const BusinessSettingsRow& row);

// Stores the sealed sync key (none clears it) and the cloud address.
void saveCloudAccess(soci::session& sql, const std::string& settingsId,
                     const std::optional<std::string>& cloudApiUrl,
                     const std::optional<std::string>& sealedKey);
// The sync worker's stamp after a push left nothing pending.
void saveLastSyncedAt(soci::session& sql, const std::string& lastSyncedAt);

}  // namespace orvanta::server
