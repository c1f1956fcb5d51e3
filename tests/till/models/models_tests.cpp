#include <gtest/gtest.h>

#include <string>

#include "models/models.h"

using nlohmann::json;

namespace {

// Runs `read` and returns the RecordError message, or "" when it did not fail.
template <typename Read>
std::string failureOf(Read read) {
  try {
    read();
  } catch (const RecordError& e) {
    return e.what();
  }
  return {};
}

}  // namespace

TEST(AppUserTest, ReadsAFullUser) {
  const AppUser u = AppUser::fromJson(json::parse(R"({
    "id": "u1", "staffCode": "STF-0001", "name": "Ada Obi", "email": "ada@shop.ng",
    "role": "SUPERVISOR", "tenantId": "t1", "createdAt": "2024-05-01T10:00:00.000Z"
  })"));
  EXPECT_EQ(u.id, "u1");
  EXPECT_EQ(u.staffCode, "STF-0001");
  EXPECT_EQ(u.name, "Ada Obi");
  EXPECT_EQ(u.email, "ada@shop.ng");
  EXPECT_EQ(u.role, "SUPERVISOR");
  EXPECT_EQ(u.tenantId, "t1");
}

TEST(AppUserTest, StaffCodeDefaultsAndRequiredMembersFail) {
  const json base = {
      {"id", "u1"}, {"name", "Ada"}, {"email", "a@b.c"}, {"role", "ADMIN"}, {"tenantId", "t1"}};
  EXPECT_EQ(AppUser::fromJson(base).staffCode, "");
  for (const char* key : {"id", "name", "email", "role", "tenantId"}) {
    json missing = base;
    missing.erase(key);
    EXPECT_EQ(failureOf([&] { AppUser::fromJson(missing); }),
              std::string("AppUser.") + key + ": required text is missing");
  }
}

TEST(RoleLabelTest, LabelsEveryRoleAndPassesUnknownThrough) {
  EXPECT_EQ(roleLabel("SUPER_ADMIN"), "Super admin");
  EXPECT_EQ(roleLabel("ADMIN"), "Admin");
  EXPECT_EQ(roleLabel("SUPERVISOR"), "Supervisor");
  EXPECT_EQ(roleLabel("DATA_ENTRY"), "Data entry staff");
  EXPECT_EQ(roleLabel("FRONT_DESK"), "Front desk clerk");
  EXPECT_EQ(roleLabel("AUDITOR"), "AUDITOR");
}

TEST(BusinessSettingsTest, OnlyIdGivesEveryDefault) {
  const BusinessSettings s = BusinessSettings::fromJson(json{{"id", "x"}});
  EXPECT_EQ(s.id, "x");
  EXPECT_EQ(s.softwareName, "Orvanta");
  EXPECT_EQ(s.themeMode, "light");
  EXPECT_EQ(s.accentPalette, "emerald");
  EXPECT_EQ(s.businessProfile, "RETAIL");
  EXPECT_EQ(s.taxRate, 0.0);
  EXPECT_EQ(s.currencySymbol, QStringLiteral("₦"));
  EXPECT_EQ(s.offlineMode, "OFFLINE_FIRST_SYNC");
  EXPECT_TRUE(s.cloudSyncEnabled);
  EXPECT_EQ(s.syncIntervalMinutes, 120);
  EXPECT_FALSE(s.logoUrl || s.faviconUrl || s.cloudApiUrl || s.lastSyncedAt || s.companyPhone ||
               s.companyEmail || s.companyWebsite || s.returnPolicy);
}

TEST(BusinessSettingsTest, EmptyObjectCannotBeRead) {
  EXPECT_EQ(failureOf([] { BusinessSettings::fromJson(json::object()); }),
            "BusinessSettings.id: required text is missing");
}

TEST(BusinessSettingsTest, ReadsAFullRecord) {
  const BusinessSettings s = BusinessSettings::fromJson(json::parse(R"({
    "id": "s1", "softwareName": "Mama Put POS", "logoUrl": "data:image/png;base64,iVBORw0KGgo=",
    "faviconUrl": null, "themeMode": "dark", "accentPalette": "ocean",
    "businessProfile": "RESTAURANT", "taxRate": 7.5, "currencySymbol": "GH₵",
    "offlineMode": "FULLY_OFFLINE", "cloudSyncEnabled": false, "syncIntervalMinutes": 30,
    "cloudApiUrl": "https://cloud.example.com", "lastSyncedAt": "2024-06-01T09:30:00.000Z",
    "companyPhone": "+233 20 000 0000", "companyEmail": "hi@mamaput.gh",
    "companyWebsite": "mamaput.gh", "returnPolicy": "No refunds after 7 days.",
    "updatedAt": "2024-06-01T09:30:00.000Z"
  })"));
  EXPECT_EQ(s.softwareName, "Mama Put POS");
  EXPECT_EQ(s.logoUrl, QString("data:image/png;base64,iVBORw0KGgo="));
  EXPECT_EQ(s.faviconUrl, std::nullopt);
  EXPECT_EQ(s.themeMode, "dark");
  EXPECT_EQ(s.accentPalette, "ocean");
  EXPECT_EQ(s.businessProfile, "RESTAURANT");
  EXPECT_DOUBLE_EQ(s.taxRate, 7.5);
  EXPECT_EQ(s.currencySymbol, QStringLiteral("GH₵"));
  EXPECT_EQ(s.offlineMode, "FULLY_OFFLINE");
  EXPECT_FALSE(s.cloudSyncEnabled);
  EXPECT_EQ(s.syncIntervalMinutes, 30);
  EXPECT_EQ(s.cloudApiUrl, QString("https://cloud.example.com"));
  EXPECT_EQ(s.lastSyncedAt, QString("2024-06-01T09:30:00.000Z"));
  EXPECT_EQ(s.companyPhone, QString("+233 20 000 0000"));
  EXPECT_EQ(s.companyEmail, QString("hi@mamaput.gh"));
  EXPECT_EQ(s.companyWebsite, QString("mamaput.gh"));
  EXPECT_EQ(s.returnPolicy, QString("No refunds after 7 days."));
}
