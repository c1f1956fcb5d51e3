#include "cloud_address.h"
#include "settings_store.h"
#include "sync_key_box.h"

#include <orvanta/scale_label_json.h>
#include <orvanta_server/image_data.h>
#include <orvanta_server/routes.h>
#include <orvanta_server/time_text.h>

#include <string>
#include <vector>

namespace orvanta::server {

namespace {

constexpr std::size_t kLongestSyncKey = 512;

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
  std::optional<std::string> scaleLayouts;
  if (body.has("scaleLabelLayouts")) {
    const auto reading = orvanta::readScaleLayouts(body.json().at("scaleLabelLayouts"));
    if (reading.problem) throw badRequest(*reading.problem);
    scaleLayouts = orvanta::scaleLayoutsJson(reading.layouts).dump();
  }

  // Where this install's data goes, and the key it proves itself with: the owner's call.
  const bool urlSent = body.has("cloudApiUrl");
  const bool keySent = body.has("cloudSyncKey");
  if ((urlSent || keySent) && call.user().role != Role::SuperAdmin) {
    throw forbidden("Only the super admin can change the cloud address and sync key.");
  }
  std::optional<std::string> cloudUrl;
  if (urlSent) {
    cloudUrl = body.optionalTrimmedText("cloudApiUrl");
    if (cloudUrl && cloudUrl->empty()) cloudUrl.reset();
    std::string problem;
    if (cloudUrl && !parseCloudAddress(*cloudUrl, problem)) throw badRequest(problem);
    while (cloudUrl && cloudUrl->back() == '/') cloudUrl->pop_back();
  }
  std::optional<std::string> sealedKey;
  if (keySent) {
    auto key = body.optionalTrimmedText("cloudSyncKey");
    if (key && key->size() > kLongestSyncKey) throw badRequest("The sync key is too long.");
    if (key && !key->empty()) sealedKey = SyncKeyBox(call.db()).seal(*key);
  }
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
    if (scaleLayouts) {
      row->scaleLabelLayouts = scaleLayouts;
      changed.emplace_back("scaleLabelLayouts");
    }
    readOptionalText(body, "companyPhone", row->companyPhone, changed);
    readOptionalText(body, "companyEmail", row->companyEmail, changed);
    readOptionalText(body, "companyWebsite", row->companyWebsite, changed);
    readOptionalText(body, "returnPolicy", row->returnPolicy, changed);
    saveSettings(sql, *row, now);
    if (urlSent || keySent) {
      if (urlSent) {
        row->cloudApiUrl = cloudUrl;
        changed.emplace_back("cloudApiUrl");
      }
      if (keySent) {
        row->cloudSyncKeySealed = sealedKey;
        changed.emplace_back("cloudSyncKey");
      }
      saveCloudAccess(sql, row->id, row->cloudApiUrl, row->cloudSyncKeySealed);
    }
    std::string keys;
    for (const auto& key : changed) keys += (keys.empty() ? "" : ", ") + key;
    call.log(sql, "SETTINGS_UPDATED", keys);
    return *row;
  });
  call.reply({{"settings", settingsJson(saved)}});
}

}  // namespace

void registerSettingsRoutes(Routes& routes) {
  routes.get("/api/settings", Access::signedIn(), getSettings);
  routes.put("/api/settings", access::admins(), updateSettings);
}

}  // namespace orvanta::server
