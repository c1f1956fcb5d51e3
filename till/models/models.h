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
  QString businessName;               // the business's own name, "" before setup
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
  std::optional<QString> cloudApiUrl;
  bool cloudSyncKeySet = false;         // the key itself is never sent back
  std::optional<QString> lastSyncedAt;  // ISO-8601 time
  std::optional<QString> companyPhone;
  std::optional<QString> companyEmail;
  std::optional<QString> companyWebsite;
  std::optional<QString> returnPolicy;
  bool requireOpenShift = false;  // the sell screen asks for an opening float first

  static BusinessSettings fromJson(const nlohmann::json& json);
  bool operator==(const BusinessSettings&) const = default;
};

// A catalogue item. `categoryName`/`vendorName` come from `category.name`/`vendor.name` and are
// none when that member is not an object.
struct Product {
  QString id;  // required
  std::optional<QString> barcode;
  QString name;  // required
  std::optional<QString> categoryId;
  std::optional<QString> categoryName;
  std::optional<QString> vendorId;
  std::optional<QString> vendorName;
  double costPrice = 0;
  double sellingPrice = 0;
  std::optional<QString> marginType;
  std::optional<double> marginValue;  // none, not 0, when missing
  double stockQty = 0;
  double lowStockThreshold = 0;
  bool unlimitedStock = false;
  std::optional<QString> expiryDate;
  std::optional<QString> batchNumber;
  bool prescriptionOnly = false;
  std::optional<QString> imageUrl;  // data URL

  static Product fromJson(const nlohmann::json& json);
  bool operator==(const Product&) const = default;
};

struct Category {
  QString id;    // required
  QString name;  // required

  static Category fromJson(const nlohmann::json& json);
  bool operator==(const Category&) const = default;
};

struct Vendor {
  QString id;    // required
  QString name;  // required
  std::optional<QString> contactName;
  std::optional<QString> phone;
  std::optional<QString> email;
  std::optional<QString> address;

  static Vendor fromJson(const nlohmann::json& json);
  bool operator==(const Vendor&) const = default;
};

// A spend-threshold discount rule.
struct DiscountRule {
  QString id;    // required
  QString name;  // required
  double minAmount = 0;
  QString discountType = QStringLiteral("PERCENT");  // "PERCENT" or "FLAT"
  double discountValue = 0;
  bool active = true;

  static DiscountRule fromJson(const nlohmann::json& json);
  bool operator==(const DiscountRule&) const = default;
};

// A configured receipt printer.
struct PrinterConfig {
  QString id;    // required
  QString name;  // required
  QString type;  // required: "USB", "NETWORK" or "BLUETOOTH"
  std::optional<QString> host;
  std::optional<int> port;
  std::optional<QString> address;
  bool isDefault = false;
  int paperColumns = 32;                  // characters a line: 32 (58 mm) or 48 (80 mm)
  bool drawerForCardAndTransfer = false;  // card and transfer sales open the drawer too

  static PrinterConfig fromJson(const nlohmann::json& json);
  bool operator==(const PrinterConfig&) const = default;

  // The system queue a raw job for this printer goes to: the identifier picked or typed in
  // `address`, so that renaming the printer in the till does not send receipts nowhere; the name
  // when no identifier is stored.
  QString queueName() const;
};

struct Room {
  QString id;    // required
  QString name;  // required
  std::optional<QString> type;
  double ratePerNight = 0;
  QString status = QStringLiteral("AVAILABLE");  // "AVAILABLE", "OCCUPIED", "MAINTENANCE"
  std::optional<QString> notes;
  int timesBooked = 0;
  // The raw object; none when the member is anything but an object.
  std::optional<nlohmann::json> activeReservation;

  static Room fromJson(const nlohmann::json& json);
  bool operator==(const Room&) const = default;
};

// A room booking. `roomName` comes from `room.name`, "" when there is none.
struct Reservation {
  QString id;      // required
  QString roomId;  // required (not shown)
  QString roomName;
  QString guestName;
  std::optional<QString> guestPhone;
  QString checkIn;                            // a date
  QString checkOut;                           // a date
  QString status = QStringLiteral("BOOKED");  // "BOOKED", "CHECKED_IN", "CHECKED_OUT", "CANCELLED"
  double totalAmount = 0;
  double amountPaid = 0;                 // what has been taken for the stay so far
  double amountDue = 0;                  // what is left to take, at check-out
  std::optional<QString> paymentMethod;  // (not shown)
  std::optional<QString> transferBank;   // (not shown)
  std::optional<QString> notes;          // (not shown)
  QString createdByName;                 // (not shown)
  QString createdAt;                     // (not shown)

  static Reservation fromJson(const nlohmann::json& json);
  bool operator==(const Reservation&) const = default;
};

// A staff account.
struct StaffMember {
  QString id;  // required
  QString staffCode;
  QString name;   // required
  QString email;  // required
  QString role;   // required
  bool active = true;

  static StaffMember fromJson(const nlohmann::json& json);
  bool operator==(const StaffMember&) const = default;
};

// HR details of one staff member; every field is none when missing.
struct StaffProfile {
  std::optional<QString> phone;
  std::optional<QString> address;
  std::optional<QString> employmentDate;
  std::optional<QString> salaryFrequency;
  std::optional<QString> guarantorName;
  std::optional<QString> guarantorPhone;
  std::optional<QString> guarantorAddress;
  std::optional<QString> guarantorRelationship;
  std::optional<double> salary;  // none, not 0, when missing

  // JSON null (an answer without a profile) gives a profile with every field none.
  static StaffProfile fromJson(const nlohmann::json& json);
  bool operator==(const StaffProfile&) const = default;
};

// One salary, loan or debt ledger entry.
struct StaffPayment {
  QString id;    // required (not shown)
  QString type;  // required: a ledger type
  double amount = 0;
  std::optional<QString> note;
  QString recordedByName;  // (not shown)
  QString createdAt;       // (not shown)

  static StaffPayment fromJson(const nlohmann::json& json);
  bool operator==(const StaffPayment&) const = default;
};

struct AttendancePolicy {
  QString resumptionTime = QStringLiteral("08:00");  // "HH:mm", 24-hour clock
  QString checkoutTime = QStringLiteral("17:00");    // "HH:mm", 24-hour clock
  int lateGraceMinutes = 0;

  static AttendancePolicy fromJson(const nlohmann::json& json);
  bool operator==(const AttendancePolicy&) const = default;
};

// One staff member's day.
struct AttendanceRecord {
  QString id;    // required (not shown)
  QString date;  // required
  std::optional<QString> clockIn;
  std::optional<QString> clockOut;
  bool late = false;
  bool earlyDeparture = false;
  QString staffName;
  QString staffCode;  // (not shown)

  static AttendanceRecord fromJson(const nlohmann::json& json);
  bool operator==(const AttendanceRecord&) const = default;
};

// One staff row of a month's attendance report.
struct AttendanceReportRow {
  QString userId;  // required (not shown)
  QString staffName;
  QString staffCode;
  int daysPresent = 0;
  int daysLate = 0;
  int daysLeftEarly = 0;
  int daysAbsent = 0;

  static AttendanceReportRow fromJson(const nlohmann::json& json);
  bool operator==(const AttendanceReportRow&) const = default;
};

struct ActivityLogEntry {
  QString id;         // required (not shown)
  QString actorName;  // required
  QString action;     // required
  std::optional<QString> terminalId;
  std::optional<QString> metadata;
  QString createdAt;  // required

  static ActivityLogEntry fromJson(const nlohmann::json& json);
  bool operator==(const ActivityLogEntry&) const = default;
};

// Reads every element of a JSON list as a T; anything but a list is a RecordError. Screens pick
// the list out of the answer themselves and decide what an absent list means.
template <typename T>
QList<T> listFromJson(const nlohmann::json& list, const char* what) {
  if (!list.is_array()) throw RecordError(what, "", "expected a list");
  QList<T> records;
  records.reserve(static_cast<qsizetype>(list.size()));
  for (const auto& item : list) records.append(T::fromJson(item));
  return records;
}
