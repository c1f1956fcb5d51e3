#pragma once

// The till's records, each built from one JSON object of the backend by `fromJson`. Reading
// rules shared by all: a member that is missing or null takes the default shown beside the
// field; a member of another JSON type fails even where a default exists; a whole-number field
// takes only a JSON integer (3.0 fails); a number field takes any JSON number. Every failure is
// a RecordError naming the record and the field. Records are plain values, replaced on reload.
//
// Members marked "(not shown)" are read and checked but no screen relies on them.

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "models/record_error.h"

// The screen label of a backend role name ("SUPER_ADMIN" -> "Super admin"); an unknown role is
// shown as it came.
QString roleLabel(const QString& role);

// The signed-in user.
struct AppUser {
  QString id;         // required
  QString staffCode;  // "" when missing
  QString name;       // required
  QString email;      // required (not shown)
  QString role;       // required, e.g. "SUPER_ADMIN"
  QString tenantId;   // required (not shown)

  static AppUser fromJson(const nlohmann::json& json);
  bool operator==(const AppUser&) const = default;
};

// Business-wide settings; member initialisers are the defaults for missing members.
struct BusinessSettings {
  QString id;  // required (not shown)
  QString softwareName = QStringLiteral("Orvanta");
  std::optional<QString> logoUrl;     // data URL
  std::optional<QString> faviconUrl;  // data URL
  QString themeMode = QStringLiteral("light");
  QString accentPalette = QStringLiteral("emerald");
  QString businessProfile = QStringLiteral("RETAIL");
  double taxRate = 0;  // per cent
  QString currencySymbol = QStringLiteral("₦");
  QString offlineMode = QStringLiteral("OFFLINE_FIRST_SYNC");
  bool cloudSyncEnabled = true;
  int syncIntervalMinutes = 120;
  std::optional<QString> cloudApiUrl;   // (not shown)
  std::optional<QString> lastSyncedAt;  // ISO-8601 time
  std::optional<QString> companyPhone;
  std::optional<QString> companyEmail;
  std::optional<QString> companyWebsite;
  std::optional<QString> returnPolicy;

  static BusinessSettings fromJson(const nlohmann::json& json);
  bool operator==(const BusinessSettings&) const = default;
};
