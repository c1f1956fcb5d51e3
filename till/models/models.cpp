#include "models/models.h"

#include <QHash>

#include "models/json_read.h"

QString roleLabel(const QString& role) {
  static const QHash<QString, QString> labels = {
      {QStringLiteral("SUPER_ADMIN"), QStringLiteral("Super admin")},
      {QStringLiteral("ADMIN"), QStringLiteral("Admin")},
      {QStringLiteral("SUPERVISOR"), QStringLiteral("Supervisor")},
      {QStringLiteral("DATA_ENTRY"), QStringLiteral("Data entry staff")},
      {QStringLiteral("FRONT_DESK"), QStringLiteral("Front desk clerk")},
  };
  return labels.value(role, role);
}

AppUser AppUser::fromJson(const nlohmann::json& json) {
  const RecordReader r("AppUser", json);
  AppUser u;
  u.id = r.text("id");
  u.staffCode = r.text("staffCode", u.staffCode);
  u.name = r.text("name");
  u.email = r.text("email");
  u.role = r.text("role");
  u.tenantId = r.text("tenantId");
  return u;
}

BusinessSettings BusinessSettings::fromJson(const nlohmann::json& json) {
  const RecordReader r("BusinessSettings", json);
  BusinessSettings s;
  s.id = r.text("id");
  s.softwareName = r.text("softwareName", s.softwareName);
  s.logoUrl = r.optionalText("logoUrl");
  s.faviconUrl = r.optionalText("faviconUrl");
  s.themeMode = r.text("themeMode", s.themeMode);
  s.accentPalette = r.text("accentPalette", s.accentPalette);
  s.businessProfile = r.text("businessProfile", s.businessProfile);
  s.taxRate = r.number("taxRate", s.taxRate);
  s.currencySymbol = r.text("currencySymbol", s.currencySymbol);
  s.offlineMode = r.text("offlineMode", s.offlineMode);
  s.cloudSyncEnabled = r.boolean("cloudSyncEnabled", s.cloudSyncEnabled);
  s.syncIntervalMinutes = r.wholeNumber("syncIntervalMinutes", s.syncIntervalMinutes);
  s.cloudApiUrl = r.optionalText("cloudApiUrl");
  s.lastSyncedAt = r.optionalText("lastSyncedAt");
  s.companyPhone = r.optionalText("companyPhone");
  s.companyEmail = r.optionalText("companyEmail");
  s.companyWebsite = r.optionalText("companyWebsite");
  s.returnPolicy = r.optionalText("returnPolicy");
  return s;
}
