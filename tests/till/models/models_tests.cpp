#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "models/models.h"

using nlohmann::json;

// Readable failure output for texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
// GoogleTest finds PrintTo by argument-dependent lookup, so the function has to stand in the
// namespace of QString. The macro pair opens and closes that namespace when Qt is built inside
// one.
QT_END_NAMESPACE

namespace {

// Runs `read` and returns the RecordError message, or "" when it did not fail.
template <typename Read>
std::string failureOf(Read read) {
  // Only RecordError is turned into text; any other exception leaves the helper and makes
  // GoogleTest fail the test. What `read` returns is dropped, so callers can pass a lambda that
  // merely calls fromJson.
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
  // staffCode is absent here and has to read as empty text, while the absence of any of these five
  // members is an error.
  const json base = {
      {"id", "u1"}, {"name", "Ada"}, {"email", "a@b.c"}, {"role", "ADMIN"}, {"tenantId", "t1"}};
  EXPECT_EQ(AppUser::fromJson(base).staffCode, "");
  for (const char* key : {"id", "name", "email", "role", "tenantId"}) {
    // Copied for each key so that exactly one member is absent at a time. With two missing, the
    // message could name the other one.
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
  // This label and the next are more than the code in lower case with spaces: DATA_ENTRY gains
  // "staff" and FRONT_DESK gains "clerk", so a label cannot be derived from its code.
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
  // These eight members stay none instead of getting a default. An optional that holds an empty
  // string would count as set here, so absence must not be read as "" either. A failure does not
  // tell which of the eight was set.
  EXPECT_FALSE(s.logoUrl || s.faviconUrl || s.cloudApiUrl || s.lastSyncedAt || s.companyPhone ||
               s.companyEmail || s.companyWebsite || s.returnPolicy);
}

TEST(BusinessSettingsTest, EmptyObjectCannotBeRead) {
  // json::object() is an empty object, not null, so the reader accepts the kind of value and then
  // fails at the one member without a default.
  EXPECT_EQ(failureOf([] { BusinessSettings::fromJson(json::object()); }),
            "BusinessSettings.id: required text is missing");
}

TEST(BusinessSettingsTest, ReadsAFullRecord) {
  // Every member that has a default gets a different value here, such as 30 against 120 minutes
  // and false against true, so a reader that ignored a member would be noticed.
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
  // Comparing an optional with a text is true only when it holds a value equal to that text, so
  // presence and content are checked together.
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

// ---- Reading rules, shown on the records where they matter most -------------------------------

namespace {

// Takes the object by value and returns the changed copy, so the shared constants below keep their
// content. A key that exists is replaced, a new one is added.
json with(json object, const char* key, json value) {
  object[key] = std::move(value);
  return object;
}

// Works on a copy too. Erasing a key that is not there does nothing, so with a misspelt key the
// record would stay readable and the expected error would not appear.
json without(json object, const char* key) {
  object.erase(key);
  return object;
}

// These records hold exactly the members that the required-member table further down lists for
// them. A case that adds one bad member can thus fail for that member alone.
const json kProduct = {{"id", "p1"}, {"name", "Rice 5kg"}};
const json kRoom = {{"id", "r1"}, {"name", "Room 101"}};
const json kReservation = {{"id", "b1"}, {"roomId", "r1"}};
const json kRule = {{"id", "d1"}, {"name", "Big spender"}};
const json kPrinter = {{"id", "pr1"}, {"name", "Counter"}, {"type", "NETWORK"}};

struct FailureCase {
  std::string label;
  // Kept as a function because the read has to run inside failureOf; calling fromJson while the
  // table is built would throw before anything could catch it.
  std::function<void()> read;
  // The complete message, compared character for character: "Record.field: problem", or "Record:
  // problem" when the value as a whole is of the wrong kind.
  std::string message;
};

}  // namespace

TEST(ReadingRulesTest, MalformedMembersFailNamingRecordAndField) {
  // The kind of JSON number decides, not its value: 3.0 is refused for a whole number field
  // because it is stored as a floating-point number. 3000000000 is above 2147483647, the largest
  // 32-bit int, and -3000000000 is below the smallest. The large number appears twice because json
  // keeps the signed C++ literal and the parsed text as different integer kinds, signed and
  // unsigned, and both have to be range-checked.
  const std::vector<FailureCase> cases = {
      {"number given as text", [] { Product::fromJson(with(kProduct, "stockQty", "3")); },
       "Product.stockQty: expected a number, got text"},
      {"number given as boolean", [] { Product::fromJson(with(kProduct, "costPrice", true)); },
       "Product.costPrice: expected a number, got a boolean"},
      {"required text missing", [] { Product::fromJson(without(kProduct, "id")); },
       "Product.id: required text is missing"},
      {"required text null", [] { Product::fromJson(with(kProduct, "name", nullptr)); },
       "Product.name: required text is missing"},
      {"required text as number", [] { Product::fromJson(with(kProduct, "id", 7)); },
       "Product.id: expected text, got a whole number"},
      {"required text as list", [] { Product::fromJson(with(kProduct, "name", json::array())); },
       "Product.name: expected text, got a list"},
      {"optional text as number", [] { Product::fromJson(with(kProduct, "barcode", 5012345)); },
       "Product.barcode: expected text, got a whole number"},
      {"optional number as text", [] { Product::fromJson(with(kProduct, "marginValue", "5")); },
       "Product.marginValue: expected a number, got text"},
      {"boolean as number", [] { Product::fromJson(with(kProduct, "unlimitedStock", 1)); },
       "Product.unlimitedStock: expected true or false, got a whole number"},
      {"boolean as text", [] { Product::fromJson(with(kProduct, "prescriptionOnly", "true")); },
       "Product.prescriptionOnly: expected true or false, got text"},
      {"nested name of wrong type",
       [] {
         // The double braces build an object with one member. The error names the path
         // category.name while the record stays Product, because the nested object is not read as
         // a record of its own.
         Product::fromJson(with(kProduct, "category", {{"name", 5}}));
       },
       "Product.category.name: expected text, got a whole number"},
      {"whole number with a fraction", [] { Room::fromJson(with(kRoom, "timesBooked", 3.0)); },
       "Room.timesBooked: expected a whole number, got a number with a fraction"},
      {"whole number as text", [] { Room::fromJson(with(kRoom, "timesBooked", "3")); },
       "Room.timesBooked: expected a whole number, got text"},
      {"whole number too large", [] { Room::fromJson(with(kRoom, "timesBooked", 3000000000LL)); },
       "Room.timesBooked: whole number out of range"},
      {"whole number too large as parsed",
       [] { Room::fromJson(with(kRoom, "timesBooked", json::parse("3000000000"))); },
       "Room.timesBooked: whole number out of range"},
      {"whole number too small", [] { Room::fromJson(with(kRoom, "timesBooked", -3000000000LL)); },
       "Room.timesBooked: whole number out of range"},
      {"optional whole number with a fraction",
       [] { PrinterConfig::fromJson(with(kPrinter, "port", 9100.5)); },
       "PrinterConfig.port: expected a whole number, got a number with a fraction"},
      {"defaulted text of wrong type",
       [] { DiscountRule::fromJson(with(kRule, "discountType", 1)); },
       "DiscountRule.discountType: expected text, got a whole number"},
      {"defaulted boolean of wrong type",
       [] { DiscountRule::fromJson(with(kRule, "active", "yes")); },
       "DiscountRule.active: expected true or false, got text"},
      {"unshown member still checked",
       [] { Reservation::fromJson(with(kReservation, "createdByName", 5)); },
       "Reservation.createdByName: expected text, got a whole number"},
      {"nested room name of wrong type",
       [] {
         // A boolean name inside an object is an error, whereas a room that is not an object at
         // all is ignored, as NestedNamesAreReadOnlyFromObjects shows.
         Reservation::fromJson(with(kReservation, "room", {{"name", false}}));
       },
       "Reservation.room.name: expected text, got a boolean"},
      {"whole number default of wrong type",
       [] {
         // AttendancePolicy has no required members, so this single entry is a complete record.
         // The default of 0 covers only an absent or null value; 5.5 is neither rounded nor
         // replaced by it.
         AttendancePolicy::fromJson({{"lateGraceMinutes", 5.5}});
       },
       "AttendancePolicy.lateGraceMinutes: expected a whole number, got a number with a fraction"},
      {"record is a list", [] { Product::fromJson(json::array()); },
       "Product: expected an object, got a list"},
      {"record is text", [] { AppUser::fromJson("u1"); }, "AppUser: expected an object, got text"},
      {"record is null", [] { AttendancePolicy::fromJson(nullptr); },
       "AttendancePolicy: expected an object, got null"},
      {"staff profile is text", [] { StaffProfile::fromJson("none"); },
       "StaffProfile: expected an object, got text"},
      {"staff profile salary as text",
       [] {
         // The salary is optional, yet a present value of the wrong kind is not treated as none.
         // Digits in quotes are not converted.
         StaffProfile::fromJson({{"salary", "150000"}});
       },
       "StaffProfile.salary: expected a number, got text"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureOf(c.read), c.message) << c.label;
  }
}

TEST(ReadingRulesTest, RecordErrorCarriesRecordAndField) {
  // Written as a try block because failureOf keeps only the message, and here the accessors of the
  // exception are checked.
  try {
    Product::fromJson(with(kProduct, "category", {{"name", 5}}));
    // Reached only when nothing was thrown; without it that outcome would pass unnoticed.
    FAIL() << "expected a RecordError";
  } catch (const RecordError& e) {
    // The message would start with "Product.category.name". Only the part before the first dot is
    // the record; the rest, with its own dot, is the field.
    EXPECT_EQ(e.record(), "Product");
    EXPECT_EQ(e.field(), "category.name");
  }
}

TEST(ReadingRulesTest, NumbersKeepIntegersAndFractionsAndDefaultWhenAbsent) {
  // stockQty accepts both kinds of JSON number, and a negative stock of -4 passes as well: the
  // reader checks the kind of a value, not whether it makes sense for a shop.
  EXPECT_DOUBLE_EQ(Product::fromJson(with(kProduct, "stockQty", 2.5)).stockQty, 2.5);
  EXPECT_DOUBLE_EQ(Product::fromJson(with(kProduct, "stockQty", 12)).stockQty, 12.0);
  EXPECT_DOUBLE_EQ(Product::fromJson(with(kProduct, "stockQty", -4)).stockQty, -4.0);
  EXPECT_DOUBLE_EQ(Product::fromJson(with(kProduct, "stockQty", nullptr)).stockQty, 0.0);
  EXPECT_DOUBLE_EQ(Product::fromJson(kProduct).sellingPrice, 0.0);

  // An absent margin is "none", never a zero margin.
  EXPECT_EQ(Product::fromJson(kProduct).marginValue, std::nullopt);
  EXPECT_EQ(Product::fromJson(with(kProduct, "marginValue", nullptr)).marginValue, std::nullopt);
  EXPECT_EQ(Product::fromJson(with(kProduct, "marginValue", 12)).marginValue, 12.0);
  // A stored 0 has to remain distinguishable from none, so presence must be judged by the member
  // and not by its value.
  EXPECT_EQ(Product::fromJson(with(kProduct, "marginValue", 0)).marginValue, 0.0);

  EXPECT_EQ(Room::fromJson(with(kRoom, "timesBooked", 3)).timesBooked, 3);
  EXPECT_EQ(Room::fromJson(with(kRoom, "timesBooked", nullptr)).timesBooked, 0);
  EXPECT_EQ(PrinterConfig::fromJson(with(kPrinter, "port", 9100)).port, 9100);
  EXPECT_EQ(PrinterConfig::fromJson(with(kPrinter, "port", nullptr)).port, std::nullopt);
  EXPECT_DOUBLE_EQ(BusinessSettings::fromJson({{"id", "s"}, {"taxRate", 7}}).taxRate, 7.0);
}

TEST(PrinterConfigTest, RawJobsGoToTheStoredIdentifierWhenThereIsOne) {
  PrinterConfig printer;
  printer.name = QStringLiteral("Front counter");
  // Pairs of stored address and expected queue. The address is trimmed first, and if nothing is
  // left the printer's name is used: "  XP-58 " gives "XP-58", three spaces give "Front counter".
  const std::vector<std::pair<std::optional<QString>, QString>> cases = {
      {QStringLiteral("XP-58"), QStringLiteral("XP-58")},
      {QStringLiteral("  XP-58 "), QStringLiteral("XP-58")},
      {QStringLiteral("   "), QStringLiteral("Front counter")},
      {std::nullopt, QStringLiteral("Front counter")},
  };
  for (const auto& [address, queue] : cases) {
    printer.address = address;
    EXPECT_EQ(printer.queueName(), queue)
        << address.value_or(QStringLiteral("<none>")).toStdString();
  }
}

TEST(ReadingRulesTest, NestedNamesAreReadOnlyFromObjects) {
  // Only an object with a text name yields a name. Null, plain text and a list are passed over
  // without an error, even when the list contains an object that has a name. An object whose name
  // is absent or null gives none too.
  const std::vector<std::pair<json, std::optional<QString>>> categories = {
      {nullptr, std::nullopt},
      {"Grains", std::nullopt},
      {json::array({{{"name", "Grains"}}}), std::nullopt},
      {json::object(), std::nullopt},
      {{{"name", nullptr}}, std::nullopt},
      {{{"id", "c1"}, {"name", "Grains"}}, QString("Grains")},
  };
  for (const auto& [category, name] : categories) {
    EXPECT_EQ(Product::fromJson(with(kProduct, "category", category)).categoryName, name)
        << category.dump();
    EXPECT_EQ(Product::fromJson(with(kProduct, "vendor", category)).vendorName, name)
        << category.dump();
  }
  EXPECT_EQ(Product::fromJson(kProduct).categoryName, std::nullopt);

  // roomName is plain text and not an optional, so what was none in the table above becomes ""
  // here.
  const std::vector<std::pair<json, QString>> rooms = {
      {nullptr, ""},
      {"Suite 4", ""},
      {json::object(), ""},
      {{{"name", nullptr}}, ""},
      {{{"name", "Suite 4"}}, "Suite 4"},
  };
  for (const auto& [room, name] : rooms) {
    EXPECT_EQ(Reservation::fromJson(with(kReservation, "room", room)).roomName, name)
        << room.dump();
  }
  EXPECT_EQ(Reservation::fromJson(kReservation).roomName, "");
}

TEST(ReadingRulesTest, ActiveReservationIsKeptOnlyWhenAnObject) {
  const json booking = {{"id", "b1"}, {"guestName", "Tunde"}, {"checkOut", "2024-06-03"}};
  // The booking is kept as raw JSON and must come back unchanged. It is not read as a Reservation:
  // it has no roomId, which Reservation::fromJson would refuse.
  EXPECT_EQ(Room::fromJson(with(kRoom, "activeReservation", booking)).activeReservation, booking);
  // Values of another kind are dropped without an error, unlike a wrong kind in a typed member,
  // which throws. That includes a list containing a valid booking.
  for (const json& other : {json::array({booking}), json("b1"), json(nullptr), json(1)}) {
    EXPECT_EQ(Room::fromJson(with(kRoom, "activeReservation", other)).activeReservation,
              std::nullopt)
        << other.dump();
  }
}

TEST(ReadingRulesTest, DefaultsOfMinimalRecords) {
  const DiscountRule rule = DiscountRule::fromJson(kRule);
  EXPECT_EQ(rule.discountType, "PERCENT");
  EXPECT_TRUE(rule.active);
  EXPECT_DOUBLE_EQ(rule.minAmount, 0.0);
  // An explicit false has to survive although the default is true.
  EXPECT_FALSE(DiscountRule::fromJson(with(kRule, "active", false)).active);

  const AttendancePolicy policy = AttendancePolicy::fromJson(json::object());
  EXPECT_EQ(policy.resumptionTime, "08:00");
  EXPECT_EQ(policy.checkoutTime, "17:00");
  EXPECT_EQ(policy.lateGraceMinutes, 0);

  const Room room = Room::fromJson(kRoom);
  EXPECT_EQ(room.status, "AVAILABLE");
  EXPECT_EQ(room.timesBooked, 0);

  const Reservation booking = Reservation::fromJson(kReservation);
  EXPECT_EQ(booking.status, "BOOKED");
  EXPECT_EQ(booking.guestName, "");
  EXPECT_EQ(booking.checkIn, "");

  // active defaults to true while isDefault below defaults to false, so an absent boolean does not
  // have one common meaning.
  EXPECT_TRUE(StaffMember::fromJson({{"id", "u"}, {"name", "N"}, {"email", "e"}, {"role", "ADMIN"}})
                  .active);
  EXPECT_FALSE(PrinterConfig::fromJson(kPrinter).isDefault);
}

// Every required member of every record: missing, null and of the wrong type all fail by name.
TEST(ReadingRulesTest, EveryRequiredMemberIsEnforced) {
  struct Record {
    // This must be the exact name that the reader puts in its messages, because the expected text
    // is built from it.
    std::string name;
    std::function<void(const json&)> read;
    // Has to hold each key listed in required and read without an error; the checks below remove
    // or spoil one key at a time.
    json minimal;
    std::vector<const char*> required;
  };
  // StaffProfile and AttendancePolicy do not appear because they have no required members; both
  // can be read from an empty object. Another record with required members is covered only once it
  // has a row here.
  const std::vector<Record> records = {
      {"AppUser",
       [](const json& j) { AppUser::fromJson(j); },
       {{"id", "u"}, {"name", "N"}, {"email", "e"}, {"role", "ADMIN"}, {"tenantId", "t"}},
       {"id", "name", "email", "role", "tenantId"}},
      {"BusinessSettings",
       [](const json& j) { BusinessSettings::fromJson(j); },
       {{"id", "s"}},
       {"id"}},
      {"Product", [](const json& j) { Product::fromJson(j); }, kProduct, {"id", "name"}},
      {"Category",
       [](const json& j) { Category::fromJson(j); },
       {{"id", "c"}, {"name", "N"}},
       {"id", "name"}},
      {"Vendor",
       [](const json& j) { Vendor::fromJson(j); },
       {{"id", "v"}, {"name", "N"}},
       {"id", "name"}},
      {"DiscountRule", [](const json& j) { DiscountRule::fromJson(j); }, kRule, {"id", "name"}},
      {"PrinterConfig",
       [](const json& j) { PrinterConfig::fromJson(j); },
       kPrinter,
       {"id", "name", "type"}},
      {"Room", [](const json& j) { Room::fromJson(j); }, kRoom, {"id", "name"}},
      {"Reservation",
       [](const json& j) { Reservation::fromJson(j); },
       kReservation,
       {"id", "roomId"}},
      {"StaffMember",
       [](const json& j) { StaffMember::fromJson(j); },
       {{"id", "u"}, {"name", "N"}, {"email", "e"}, {"role", "ADMIN"}},
       {"id", "name", "email", "role"}},
      {"StaffPayment",
       [](const json& j) { StaffPayment::fromJson(j); },
       {{"id", "sp"}, {"type", "LOAN"}},
       {"id", "type"}},
      {"AttendanceRecord",
       [](const json& j) { AttendanceRecord::fromJson(j); },
       {{"id", "a"}, {"date", "2024-06-03"}},
       {"id", "date"}},
      {"AttendanceReportRow",
       [](const json& j) { AttendanceReportRow::fromJson(j); },
       {{"userId", "u"}},
       {"userId"}},
      {"ActivityLogEntry",
       [](const json& j) { ActivityLogEntry::fromJson(j); },
       {{"id", "l"}, {"actorName", "Ada"}, {"action", "LOGIN"}, {"createdAt", "2024"}},
       {"id", "actorName", "action", "createdAt"}},
  };
  for (const auto& r : records) {
    // The untouched record has to be readable first. Otherwise a failure below could come from the
    // minimal record itself and not from the one member that was changed.
    EXPECT_EQ(failureOf([&] { r.read(r.minimal); }), "") << r.name;
    for (const char* key : r.required) {
      const std::string field = r.name + "." + key;
      EXPECT_EQ(failureOf([&] { r.read(without(r.minimal, key)); }),
                field + ": required text is missing");
      EXPECT_EQ(failureOf([&] { r.read(with(r.minimal, key, nullptr)); }),
                field + ": required text is missing");
      EXPECT_EQ(failureOf([&] { r.read(with(r.minimal, key, 1.5)); }),
                field + ": expected text, got a number with a fraction");
    }
  }
}

// ---- One realistic answer object per record ----------------------------------------------------

TEST(RecordsTest, Product) {
  const Product p = Product::fromJson(json::parse(R"({
    "id": "prd_01", "tenantId": "t1", "barcode": "5012345678900", "name": "Paracetamol 500mg",
    "categoryId": "cat_9", "category": {"id": "cat_9", "name": "Pain relief"},
    "vendorId": "ven_2", "vendor": {"id": "ven_2", "name": "Emzor Pharma"},
    "costPrice": 350, "sellingPrice": 500.5, "marginType": "PERCENT", "marginValue": 43,
    "stockQty": 120, "lowStockThreshold": 10.5, "unlimitedStock": false,
    "expiryDate": "2026-01-31", "batchNumber": "B-7781", "prescriptionOnly": true,
    "imageUrl": "data:image/jpeg;base64,/9j/4AAQ", "createdAt": "2024-01-02T03:04:05.000Z"
  })"));
  const Product expected{.id = "prd_01",
                         .barcode = QString("5012345678900"),
                         .name = "Paracetamol 500mg",
                         .categoryId = QString("cat_9"),
                         .categoryName = QString("Pain relief"),
                         .vendorId = QString("ven_2"),
                         .vendorName = QString("Emzor Pharma"),
                         .costPrice = 350,
                         .sellingPrice = 500.5,
                         .marginType = QString("PERCENT"),
                         .marginValue = 43.0,
                         .stockQty = 120,
                         .lowStockThreshold = 10.5,
                         .unlimitedStock = false,
                         .expiryDate = QString("2026-01-31"),
                         .batchNumber = QString("B-7781"),
                         .prescriptionOnly = true,
                         .imageUrl = QString("data:image/jpeg;base64,/9j/4AAQ"),
                         .scaleItemCode = std::nullopt};
  EXPECT_TRUE(p == expected);
}

TEST(RecordsTest, CategoryAndVendor) {
  // _count is not named in the expected Category; an extra member must not make the read fail.
  EXPECT_TRUE(Category::fromJson({{"id", "cat_9"}, {"name", "Pain relief"}, {"_count", 4}}) ==
              (Category{.id = "cat_9", .name = "Pain relief"}));
  const Vendor v = Vendor::fromJson(json::parse(R"({
    "id": "ven_2", "name": "Emzor Pharma", "contactName": "Chidi Okafor",
    "phone": "+234 803 000 0000", "email": null, "address": "12 Isolo Rd, Lagos"
  })"));
  EXPECT_TRUE(v == (Vendor{.id = "ven_2",
                           .name = "Emzor Pharma",
                           .contactName = QString("Chidi Okafor"),
                           .phone = QString("+234 803 000 0000"),
                           .email = std::nullopt,
                           .address = QString("12 Isolo Rd, Lagos")}));
}

TEST(RecordsTest, DiscountRuleAndPrinterConfig) {
  const DiscountRule d = DiscountRule::fromJson(json::parse(R"({
    "id": "dr_1", "name": "Flat 500 off 10k", "minAmount": 10000, "discountType": "FLAT",
    "discountValue": 500, "active": false
  })"));
  EXPECT_TRUE(d == (DiscountRule{.id = "dr_1",
                                 .name = "Flat 500 off 10k",
                                 .minAmount = 10000,
                                 .discountType = "FLAT",
                                 .discountValue = 500,
                                 .active = false}));
  const PrinterConfig p = PrinterConfig::fromJson(json::parse(R"({
    "id": "pr_1", "name": "Kitchen", "type": "NETWORK", "host": "192.168.1.50", "port": 9100,
    "address": null, "isDefault": true
  })"));
  EXPECT_TRUE(p == (PrinterConfig{.id = "pr_1",
                                  .name = "Kitchen",
                                  .type = "NETWORK",
                                  .host = QString("192.168.1.50"),
                                  .port = 9100,
                                  .address = std::nullopt,
                                  .isDefault = true}));
}

TEST(RecordsTest, RoomAndReservation) {
  // Serves both as input and as expected value, so activeReservation must come through unchanged.
  const json active = json::parse(R"({"id": "bk_7", "guestName": "Tunde Ade"})");
  const Room room = Room::fromJson({{"id", "rm_1"},
                                    {"name", "Room 101"},
                                    {"type", "Deluxe"},
                                    {"ratePerNight", 45000},
                                    {"status", "OCCUPIED"},
                                    {"notes", "Sea view"},
                                    {"timesBooked", 12},
                                    {"activeReservation", active}});
  EXPECT_TRUE(room == (Room{.id = "rm_1",
                            .name = "Room 101",
                            .type = QString("Deluxe"),
                            .ratePerNight = 45000,
                            .status = "OCCUPIED",
                            .notes = QString("Sea view"),
                            .timesBooked = 12,
                            .activeReservation = active}));

  const Reservation b = Reservation::fromJson(json::parse(R"({
    "id": "bk_7", "roomId": "rm_1", "room": {"id": "rm_1", "name": "Room 101"},
    "guestName": "Tunde Ade", "guestPhone": "+234 809 111 2222", "checkIn": "2024-06-01",
    "checkOut": "2024-06-03", "status": "CHECKED_IN", "totalAmount": 90000,
    "paymentMethod": "SPLIT", "transferBank": "GTBank", "notes": "Late arrival",
    "createdByName": "Ada Obi", "createdAt": "2024-05-30T12:00:00.000Z"
  })"));
  EXPECT_TRUE(b == (Reservation{.id = "bk_7",
                                .roomId = "rm_1",
                                .roomName = "Room 101",
                                .guestName = "Tunde Ade",
                                .guestPhone = QString("+234 809 111 2222"),
                                .checkIn = "2024-06-01",
                                .checkOut = "2024-06-03",
                                .status = "CHECKED_IN",
                                .totalAmount = 90000,
                                .paymentMethod = QString("SPLIT"),
                                .transferBank = QString("GTBank"),
                                .notes = QString("Late arrival"),
                                .createdByName = "Ada Obi",
                                .createdAt = "2024-05-30T12:00:00.000Z"}));
}

TEST(RecordsTest, StaffMemberProfileAndPayment) {
  const StaffMember m = StaffMember::fromJson(json::parse(R"({
    "id": "u_3", "staffCode": "STF-0003", "name": "Bola Ige", "email": "bola@shop.ng",
    "role": "FRONT_DESK", "active": false, "createdAt": "2024-02-01T00:00:00.000Z"
  })"));
  EXPECT_TRUE(m == (StaffMember{.id = "u_3",
                                .staffCode = "STF-0003",
                                .name = "Bola Ige",
                                .email = "bola@shop.ng",
                                .role = "FRONT_DESK",
                                .active = false}));

  const StaffProfile p = StaffProfile::fromJson(json::parse(R"({
    "userId": "u_3", "phone": "+234 802 333 4444", "address": "4 Allen Ave, Ikeja",
    "employmentDate": "2023-09-01", "salaryFrequency": "MONTHLY", "salary": 150000,
    "guarantorName": "Kemi Ige", "guarantorPhone": "+234 802 555 6666",
    "guarantorAddress": null, "guarantorRelationship": "Sister"
  })"));
  // salary stands last here, unlike in the input, because the initializers follow the struct's
  // declaration. userId is in the input but has no counterpart in the expected profile.
  EXPECT_TRUE(p == (StaffProfile{.phone = QString("+234 802 333 4444"),
                                 .address = QString("4 Allen Ave, Ikeja"),
                                 .employmentDate = QString("2023-09-01"),
                                 .salaryFrequency = QString("MONTHLY"),
                                 .guarantorName = QString("Kemi Ige"),
                                 .guarantorPhone = QString("+234 802 555 6666"),
                                 .guarantorAddress = std::nullopt,
                                 .guarantorRelationship = QString("Sister"),
                                 .salary = 150000.0}));

  const StaffPayment pay = StaffPayment::fromJson(json::parse(R"({
    "id": "pay_1", "type": "LOAN", "amount": 25000.75, "note": "School fees",
    "recordedByName": "Ada Obi", "createdAt": "2024-06-02T08:00:00.000Z"
  })"));
  // 25000.75 has an exact binary form, so plain equality of the structs works here; the reader
  // must not round the amount to a whole number.
  EXPECT_TRUE(pay == (StaffPayment{.id = "pay_1",
                                   .type = "LOAN",
                                   .amount = 25000.75,
                                   .note = QString("School fees"),
                                   .recordedByName = "Ada Obi",
                                   .createdAt = "2024-06-02T08:00:00.000Z"}));
}

TEST(RecordsTest, StaffProfileOfNoneHasEveryFieldNone) {
  // Null is a valid "no profile" for this record, while the same null makes AttendancePolicy fail.
  // Text is still refused here, so the exception is for null and not for everything that is no
  // object.
  EXPECT_TRUE(StaffProfile::fromJson(nullptr) == StaffProfile{});
  EXPECT_TRUE(StaffProfile::fromJson(json()) == StaffProfile{});
  const StaffProfile empty = StaffProfile::fromJson(json::object());
  EXPECT_TRUE(empty == StaffProfile{});
  EXPECT_EQ(empty.salary, std::nullopt);  // none, not 0
}

TEST(RecordsTest, Attendance) {
  const AttendancePolicy policy = AttendancePolicy::fromJson(
      {{"resumptionTime", "07:30"}, {"checkoutTime", "18:15"}, {"lateGraceMinutes", 15}});
  EXPECT_TRUE(policy ==
              (AttendancePolicy{
                  .resumptionTime = "07:30", .checkoutTime = "18:15", .lateGraceMinutes = 15}));

  const AttendanceRecord rec = AttendanceRecord::fromJson(json::parse(R"({
    "id": "att_1", "userId": "u_3", "date": "2024-06-03", "clockIn": "2024-06-03T08:20:00.000Z",
    "clockOut": null, "late": true, "earlyDeparture": false, "staffName": "Bola Ige",
    "staffCode": "STF-0003"
  })"));
  EXPECT_TRUE(rec == (AttendanceRecord{.id = "att_1",
                                       .date = "2024-06-03",
                                       .clockIn = QString("2024-06-03T08:20:00.000Z"),
                                       .clockOut = std::nullopt,
                                       .late = true,
                                       .earlyDeparture = false,
                                       .staffName = "Bola Ige",
                                       .staffCode = "STF-0003"}));

  // A report row is identified by userId and has no id, whereas AttendanceRecord requires an id
  // and a date.
  const AttendanceReportRow row = AttendanceReportRow::fromJson(json::parse(R"({
    "userId": "u_3", "staffName": "Bola Ige", "staffCode": "STF-0003", "daysPresent": 20,
    "daysLate": 3, "daysLeftEarly": 1, "daysAbsent": 2
  })"));
  EXPECT_TRUE(row == (AttendanceReportRow{.userId = "u_3",
                                          .staffName = "Bola Ige",
                                          .staffCode = "STF-0003",
                                          .daysPresent = 20,
                                          .daysLate = 3,
                                          .daysLeftEarly = 1,
                                          .daysAbsent = 2}));
}

TEST(RecordsTest, ActivityLogEntry) {
  const ActivityLogEntry e = ActivityLogEntry::fromJson(json::parse(R"({
    "id": "log_1", "actorName": "Ada Obi", "action": "SALE_CREATED", "terminalId": "till-482913",
    "metadata": "{\"total\":1500}", "createdAt": "2024-06-03T10:11:12.000Z"
  })"));
  // The metadata is a JSON string whose content happens to be JSON itself. It is kept as text,
  // {"total":1500} including the quotes, and is not parsed into an object.
  EXPECT_TRUE(e == (ActivityLogEntry{.id = "log_1",
                                     .actorName = "Ada Obi",
                                     .action = "SALE_CREATED",
                                     .terminalId = QString("till-482913"),
                                     .metadata = QString("{\"total\":1500}"),
                                     .createdAt = "2024-06-03T10:11:12.000Z"}));
}

TEST(ListFromJsonTest, ReadsEachElementAndFailsOnAnythingElse) {
  // The array itself is passed in. The second argument is not looked up as a member; it is the
  // name used in the error when the value is no list.
  const QList<Category> list = listFromJson<Category>(
      json::array({{{"id", "c1"}, {"name", "Drinks"}}, {{"id", "c2"}, {"name", "Snacks"}}}),
      "categories");
  // Has to be an ASSERT because the next line reads list[1], which does not exist in a shorter
  // list.
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[1].name, "Snacks");
  EXPECT_TRUE(listFromJson<Category>(json::array(), "categories").isEmpty());
  EXPECT_EQ(failureOf([] { listFromJson<Category>(json::object(), "categories"); }),
            "categories: expected a list");
  // An error inside an element names the element's record, Category, and neither the list nor the
  // position. One unreadable element fails the whole call instead of giving a shorter list.
  EXPECT_EQ(failureOf([] {
              listFromJson<Category>(json::array({{{"id", "c1"}}}), "categories");
            }),
            "Category.name: required text is missing");
}
