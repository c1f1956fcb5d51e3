#include "settings_store.h"

#include <orvanta/scale_label_json.h>

namespace orvanta::server {

namespace {

// Stored layouts were checked when they were saved; text that no longer reads keeps the defaults
// rather than leaving the scales without layouts.
std::vector<orvanta::ScaleLabelLayout> layoutsOf(const std::optional<std::string>& stored) {
  if (!stored) return orvanta::defaultScaleLabelLayouts();
  const auto parsed = nlohmann::json::parse(*stored, nullptr, false);
  auto reading = orvanta::readScaleLayouts(parsed);
  if (reading.problem) return orvanta::defaultScaleLabelLayouts();
  return std::move(reading.layouts);
}

}  // namespace

std::optional<BusinessSettingsRow> loadSettings(soci::session& sql) {
  BusinessSettingsRow row;
  int cloudSync = 1;
  int requireShift = 0;
  sql << "SELECT s.id, t.name, s.software_name, s.logo_url, s.favicon_url, s.theme_mode, "
         "s.accent_palette, s.business_profile, s.tax_rate, s.currency_symbol, s.offline_mode, "
         "s.cloud_sync_enabled, s.sync_interval_minutes, s.cloud_api_url, s.last_synced_at, "
         "s.company_phone, s.company_email, s.company_website, s.return_policy, "
         "s.require_open_shift, s.cloud_sync_key_sealed, s.scale_label_layouts FROM settings s "
         "JOIN tenants t ON t.id = "
         "s.tenant_id LIMIT 1",
      soci::into(row.id), soci::into(row.businessName), soci::into(row.softwareName),
      soci::into(row.logoUrl), soci::into(row.faviconUrl), soci::into(row.themeMode),
      soci::into(row.accentPalette), soci::into(row.businessProfile), soci::into(row.taxRate),
      soci::into(row.currencySymbol), soci::into(row.offlineMode), soci::into(cloudSync),
      soci::into(row.syncIntervalMinutes), soci::into(row.cloudApiUrl),
      soci::into(row.lastSyncedAt), soci::into(row.companyPhone), soci::into(row.companyEmail),
      soci::into(row.companyWebsite), soci::into(row.returnPolicy), soci::into(requireShift),
      soci::into(row.cloudSyncKeySealed), soci::into(row.scaleLabelLayouts);
  if (!sql.got_data()) return std::nullopt;
  row.cloudSyncEnabled = cloudSync != 0;
  row.requireOpenShift = requireShift != 0;
  return row;
}

void saveSettings(soci::session& sql, const BusinessSettingsRow& row,
                  const std::string& updatedAt) {
  const int cloudSync = row.cloudSyncEnabled ? 1 : 0;
  const int requireShift = row.requireOpenShift ? 1 : 0;
  sql << "UPDATE settings SET software_name = :software_name, logo_url = :logo_url, "
         "favicon_url = :favicon_url, theme_mode = :theme_mode, accent_palette = :accent, "
         "business_profile = :profile, tax_rate = :tax_rate, currency_symbol = :currency, "
         "offline_mode = :offline_mode, cloud_sync_enabled = :cloud_sync, "
         "sync_interval_minutes = :interval, company_phone = :phone, company_email = :email, "
         "company_website = :website, return_policy = :return_policy, "
         "require_open_shift = :require_shift, scale_label_layouts = :layouts, "
         "updated_at = :updated_at "
         "WHERE id = :id",
      soci::use(row.softwareName), soci::use(row.logoUrl), soci::use(row.faviconUrl),
      soci::use(row.themeMode), soci::use(row.accentPalette), soci::use(row.businessProfile),
      soci::use(row.taxRate), soci::use(row.currencySymbol), soci::use(row.offlineMode),
      soci::use(cloudSync), soci::use(row.syncIntervalMinutes), soci::use(row.companyPhone),
      soci::use(row.companyEmail), soci::use(row.companyWebsite), soci::use(row.returnPolicy),
      soci::use(requireShift), soci::use(row.scaleLabelLayouts), soci::use(updatedAt),
      soci::use(row.id);
}

nlohmann::json settingsJson(const BusinessSettingsRow& row) {
  const auto orNull = [](const std::optional<std::string>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
  };
  return {{"id", row.id},
          {"businessName", row.businessName},
          {"softwareName", row.softwareName},
          {"logoUrl", orNull(row.logoUrl)},
          {"faviconUrl", orNull(row.faviconUrl)},
          {"themeMode", row.themeMode},
          {"accentPalette", row.accentPalette},
          {"businessProfile", row.businessProfile},
          {"taxRate", row.taxRate},
          {"currencySymbol", row.currencySymbol},
          {"offlineMode", row.offlineMode},
          {"cloudSyncEnabled", row.cloudSyncEnabled},
          {"syncIntervalMinutes", row.syncIntervalMinutes},
          {"cloudApiUrl", orNull(row.cloudApiUrl)},
          {"lastSyncedAt", orNull(row.lastSyncedAt)},
          {"companyPhone", orNull(row.companyPhone)},
          {"companyEmail", orNull(row.companyEmail)},
          {"companyWebsite", orNull(row.companyWebsite)},
          {"returnPolicy", orNull(row.returnPolicy)},
          {"requireOpenShift", row.requireOpenShift},
          {"cloudSyncKeySet", row.cloudSyncKeySealed.has_value()},
          {"scaleLabelLayouts", scaleLayoutsJson(layoutsOf(row.scaleLabelLayouts))}};
}

std::vector<orvanta::ScaleLabelLayout> loadScaleLayouts(soci::session& sql) {
  std::optional<std::string> stored;
  sql << "SELECT scale_label_layouts FROM settings LIMIT 1", soci::into(stored);
  return layoutsOf(stored);
}

void saveCloudAccess(soci::session& sql, const std::string& settingsId,
                     const std::optional<std::string>& cloudApiUrl,
                     const std::optional<std::string>& sealedKey) {
  sql << "UPDATE settings SET cloud_api_url = :url, cloud_sync_key_sealed = :sealed WHERE id = :id",
      soci::use(cloudApiUrl), soci::use(sealedKey), soci::use(settingsId);
}

void saveLastSyncedAt(soci::session& sql, const std::string& lastSyncedAt) {
  sql << "UPDATE settings SET last_synced_at = :at", soci::use(lastSyncedAt);
}

}  // namespace orvanta::server
