#include "settings_store.h"

#include <orvanta_server/image_data.h>
#include <orvanta_server/routes.h>
#include <orvanta_server/time_text.h>

#include <string>
#include <vector>

namespace orvanta::server {

namespace {

constexpr const char* kIdentityKeys[] = {"softwareName", "logoUrl", "faviconUrl", "themeMode",
                                         "accentPalette"};

// A data URL of an image type, at most 4 MB decoded; null clears it.
std::optional<std::string> readImage(const JsonBody& body, const char* key,
                                     const std::string& label) {
  auto text = body.optionalText(key);
  if (text) checkImageDataUrl(*text, label);
  return text;
}

// Optional contact texts: trimmed, blank stored as null.
void readOptionalText(const JsonBody& body, const char* key, std::optional<std::string>& field,
                      std::vector<std::string>& changed) {
  if (!body.has(key)) return;
  field = body.optionalTrimmedText(key);
  changed.emplace_back(key);
}

void getSettings(Call& call) {
  const auto row = call.db().read([](soci::session& sql) { return loadSettings(sql); });
  if (!row) throw notFound("Settings");
  call.reply({{"settings", settingsJson(*row)}});
}

void updateSettings(Call& call) {
  const JsonBody body = call.body();
  if (call.user().role != Role::SuperAdmin) {
    for (const char* key : kIdentityKeys) {
      if (body.has(key)) throw forbidden("Only the super admin can change branding.");
    }
  }

  // Read and check every member before anything is written.
  std::vector<std::string> changed;
  std::optional<std::string> softwareName;
  if (body.has("softwareName")) {
    softwareName = body.requiredText("softwareName", "Software name is required.");
  }
  const bool logoSent = body.has("logoUrl");
  const auto logo = readImage(body, "logoUrl", "Logo");
  const bool faviconSent = body.has("faviconUrl");
  const auto favicon = readImage(body, "faviconUrl", "Favicon");
  const auto themeMode = body.optionalEnum("themeMode", {"light", "dark"});
  const auto accent = body.optionalEnum("accentPalette", {"emerald", "slate-indigo"});
  const auto profile =
      body.optionalEnum("businessProfile", {"RETAIL", "PHARMACY", "RESTAURANT", "HOTEL"});
  const auto taxRate = body.optionalNumber("taxRate");
  if (taxRate && (*taxRate < 0 || *taxRate > 100)) {
    throw badRequest("Tax rate must be between 0 and 100.");
  }
  std::optional<std::string> currency;
  if (body.hasValue("currencySymbol")) currency = trim(*body.optionalText("currencySymbol"));
  const auto offlineMode =
      body.optionalEnum("offlineMode", {"OFFLINE_FIRST_SYNC", "FULLY_OFFLINE"});
  const auto cloudSync = body.optionalBool("cloudSyncEnabled");
  const auto requireOpenShift = body.optionalBool("requireOpenShift");
  const auto interval = body.optionalWhole("syncIntervalMinutes");
  if (interval && *interval != 60 && *interval != 120 && *interval != 300) {
    throw badRequest("Sync frequency must be 60, 120 or 300 minutes.");
  }

  const std::string now = isoLocal(call.nowMs());
  const BusinessSettingsRow saved = call.db().write([&](soci::session& sql) {
    changed.clear();  // a transaction run again starts the list again
    auto row = loadSettings(sql);
    if (!row) throw notFound("Settings");
    const auto apply = [&](const auto& value, const char* key, auto& field) {
      if (!value) return;
      field = *value;
      changed.emplace_back(key);
    };
    apply(softwareName, "softwareName", row->softwareName);
    if (logoSent) {
      row->logoUrl = logo;
      changed.emplace_back("logoUrl");
    }
    if (faviconSent) {
      row->faviconUrl = favicon;
      changed.emplace_back("faviconUrl");
    }
    apply(themeMode, "themeMode", row->themeMode);
    apply(accent, "accentPalette", row->accentPalette);
    apply(profile, "businessProfile", row->businessProfile);
    apply(taxRate, "taxRate", row->taxRate);
    apply(currency, "currencySymbol", row->currencySymbol);
    apply(offlineMode, "offlineMode", row->offlineMode);
    apply(cloudSync, "cloudSyncEnabled", row->cloudSyncEnabled);
    apply(requireOpenShift, "requireOpenShift", row->requireOpenShift);
    if (interval) {
      row->syncIntervalMinutes = static_cast<int>(*interval);
      changed.emplace_back("syncIntervalMinutes");
    }
    readOptionalText(body, "companyPhone", row->companyPhone, changed);
    readOptionalText(body, "companyEmail", row->companyEmail, changed);
    readOptionalText(body, "companyWebsite", row->companyWebsite, changed);
    readOptionalText(body, "returnPolicy", row->returnPolicy, changed);
    saveSettings(sql, *row, now);
    std::string keys;
    for (const auto& key : changed) keys += (keys.empty() ? "" : ", ") + key;
    call.log(sql, "SETTINGS_UPDATED", keys);
    return *row;
  });
  call.reply({{"settings", settingsJson(saved)}});
}

void syncNow(Call& call) {
  const auto row = call.db().read([](soci::session& sql) { return loadSettings(sql); });
  if (!row) throw notFound("Settings");
  if (!row->cloudApiUrl || trim(*row->cloudApiUrl).empty()) {
    throw badRequest("Cloud sync isn't configured for this install.");
  }
  // No cloud client exists in this server; say so rather than pretend.
  throw HttpError(501, "Cloud sync isn't available in this version of the server.");
}

}  // namespace

void registerSettingsRoutes(Routes& routes) {
  routes.get("/api/settings", Access::signedIn(), getSettings);
  routes.put("/api/settings", access::admins(), updateSettings);
  routes.post("/api/settings/sync-now", access::admins(), syncNow);
}

}  // namespace orvanta::server
