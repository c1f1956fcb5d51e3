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
  s.businessName = r.text("businessName", s.businessName);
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
  s.cloudSyncKeySet = r.boolean("cloudSyncKeySet", s.cloudSyncKeySet);
  s.lastSyncedAt = r.optionalText("lastSyncedAt");
  s.companyPhone = r.optionalText("companyPhone");
  s.companyEmail = r.optionalText("companyEmail");
  s.companyWebsite = r.optionalText("companyWebsite");
  s.returnPolicy = r.optionalText("returnPolicy");
  s.requireOpenShift = r.boolean("requireOpenShift", s.requireOpenShift);
  return s;
}

Product Product::fromJson(const nlohmann::json& json) {
  const RecordReader r("Product", json);
  Product p;
  p.id = r.text("id");
  p.barcode = r.optionalText("barcode");
  p.name = r.text("name");
  p.categoryId = r.optionalText("categoryId");
  if (const auto category = r.nested("category")) p.categoryName = category->optionalText("name");
  p.vendorId = r.optionalText("vendorId");
  if (const auto vendor = r.nested("vendor")) p.vendorName = vendor->optionalText("name");
  p.costPrice = r.number("costPrice", p.costPrice);
  p.sellingPrice = r.number("sellingPrice", p.sellingPrice);
  p.marginType = r.optionalText("marginType");
  p.marginValue = r.optionalNumber("marginValue");
  p.stockQty = r.number("stockQty", p.stockQty);
  p.lowStockThreshold = r.number("lowStockThreshold", p.lowStockThreshold);
  p.unlimitedStock = r.boolean("unlimitedStock", p.unlimitedStock);
  p.expiryDate = r.optionalText("expiryDate");
  p.batchNumber = r.optionalText("batchNumber");
  p.prescriptionOnly = r.boolean("prescriptionOnly", p.prescriptionOnly);
  p.imageUrl = r.optionalText("imageUrl");
  return p;
}

Category Category::fromJson(const nlohmann::json& json) {
  const RecordReader r("Category", json);
  Category c;
  c.id = r.text("id");
  c.name = r.text("name");
  return c;
}

Vendor Vendor::fromJson(const nlohmann::json& json) {
  const RecordReader r("Vendor", json);
  Vendor v;
  v.id = r.text("id");
  v.name = r.text("name");
  v.contactName = r.optionalText("contactName");
  v.phone = r.optionalText("phone");
  v.email = r.optionalText("email");
  v.address = r.optionalText("address");
  return v;
}

DiscountRule DiscountRule::fromJson(const nlohmann::json& json) {
  const RecordReader r("DiscountRule", json);
  DiscountRule d;
  d.id = r.text("id");
  d.name = r.text("name");
  d.minAmount = r.number("minAmount", d.minAmount);
  d.discountType = r.text("discountType", d.discountType);
  d.discountValue = r.number("discountValue", d.discountValue);
  d.active = r.boolean("active", d.active);
  return d;
}

PrinterConfig PrinterConfig::fromJson(const nlohmann::json& json) {
  const RecordReader r("PrinterConfig", json);
  PrinterConfig p;
  p.id = r.text("id");
  p.name = r.text("name");
  p.type = r.text("type");
  p.host = r.optionalText("host");
  p.port = r.optionalWholeNumber("port");
  p.address = r.optionalText("address");
  p.isDefault = r.boolean("isDefault", p.isDefault);
  p.paperColumns = r.wholeNumber("paperColumns", p.paperColumns);
  p.drawerForCardAndTransfer = r.boolean("drawerForCardAndTransfer", p.drawerForCardAndTransfer);
  return p;
}

QString PrinterConfig::queueName() const {
  const QString identifier = address ? address->trimmed() : QString();
  return identifier.isEmpty() ? name : identifier;
}

Room Room::fromJson(const nlohmann::json& json) {
  const RecordReader r("Room", json);
  Room m;
  m.id = r.text("id");
  m.name = r.text("name");
  m.type = r.optionalText("type");
  m.ratePerNight = r.number("ratePerNight", m.ratePerNight);
  m.status = r.text("status", m.status);
  m.notes = r.optionalText("notes");
  m.timesBooked = r.wholeNumber("timesBooked", m.timesBooked);
  m.activeReservation = r.objectOrNone("activeReservation");
  return m;
}

Reservation Reservation::fromJson(const nlohmann::json& json) {
  const RecordReader r("Reservation", json);
  Reservation b;
  b.id = r.text("id");
  b.roomId = r.text("roomId");
  if (const auto room = r.nested("room")) b.roomName = room->text("name", b.roomName);
  b.guestName = r.text("guestName", b.guestName);
  b.guestPhone = r.optionalText("guestPhone");
  b.checkIn = r.text("checkIn", b.checkIn);
  b.checkOut = r.text("checkOut", b.checkOut);
  b.status = r.text("status", b.status);
  b.totalAmount = r.number("totalAmount", b.totalAmount);
  b.amountPaid = r.number("amountPaid", b.amountPaid);
  b.amountDue = r.number("amountDue", b.amountDue);
  b.paymentMethod = r.optionalText("paymentMethod");
  b.transferBank = r.optionalText("transferBank");
  b.notes = r.optionalText("notes");
  b.createdByName = r.text("createdByName", b.createdByName);
  b.createdAt = r.text("createdAt", b.createdAt);
  return b;
}

StaffMember StaffMember::fromJson(const nlohmann::json& json) {
  const RecordReader r("StaffMember", json);
  StaffMember s;
  s.id = r.text("id");
  s.staffCode = r.text("staffCode", s.staffCode);
  s.name = r.text("name");
  s.email = r.text("email");
  s.role = r.text("role");
  s.active = r.boolean("active", s.active);
  return s;
}

StaffProfile StaffProfile::fromJson(const nlohmann::json& json) {
  if (json.is_null()) return {};
  const RecordReader r("StaffProfile", json);
  StaffProfile p;
  p.phone = r.optionalText("phone");
  p.address = r.optionalText("address");
  p.employmentDate = r.optionalText("employmentDate");
  p.salaryFrequency = r.optionalText("salaryFrequency");
  p.guarantorName = r.optionalText("guarantorName");
  p.guarantorPhone = r.optionalText("guarantorPhone");
  p.guarantorAddress = r.optionalText("guarantorAddress");
  p.guarantorRelationship = r.optionalText("guarantorRelationship");
  p.salary = r.optionalNumber("salary");
  return p;
}

StaffPayment StaffPayment::fromJson(const nlohmann::json& json) {
  const RecordReader r("StaffPayment", json);
  StaffPayment p;
  p.id = r.text("id");
  p.type = r.text("type");
  p.amount = r.number("amount", p.amount);
  p.note = r.optionalText("note");
  p.recordedByName = r.text("recordedByName", p.recordedByName);
  p.createdAt = r.text("createdAt", p.createdAt);
  return p;
}

AttendancePolicy AttendancePolicy::fromJson(const nlohmann::json& json) {
  const RecordReader r("AttendancePolicy", json);
  AttendancePolicy a;
  a.resumptionTime = r.text("resumptionTime", a.resumptionTime);
  a.checkoutTime = r.text("checkoutTime", a.checkoutTime);
  a.lateGraceMinutes = r.wholeNumber("lateGraceMinutes", a.lateGraceMinutes);
  return a;
}

AttendanceRecord AttendanceRecord::fromJson(const nlohmann::json& json) {
  const RecordReader r("AttendanceRecord", json);
  AttendanceRecord a;
  a.id = r.text("id");
  a.date = r.text("date");
  a.clockIn = r.optionalText("clockIn");
  a.clockOut = r.optionalText("clockOut");
  a.late = r.boolean("late", a.late);
  a.earlyDeparture = r.boolean("earlyDeparture", a.earlyDeparture);
  a.staffName = r.text("staffName", a.staffName);
  a.staffCode = r.text("staffCode", a.staffCode);
  return a;
}

AttendanceReportRow AttendanceReportRow::fromJson(const nlohmann::json& json) {
  const RecordReader r("AttendanceReportRow", json);
  AttendanceReportRow a;
  a.userId = r.text("userId");
  a.staffName = r.text("staffName", a.staffName);
  a.staffCode = r.text("staffCode", a.staffCode);
  a.daysPresent = r.wholeNumber("daysPresent", a.daysPresent);
  a.daysLate = r.wholeNumber("daysLate", a.daysLate);
  a.daysLeftEarly = r.wholeNumber("daysLeftEarly", a.daysLeftEarly);
  a.daysAbsent = r.wholeNumber("daysAbsent", a.daysAbsent);
  return a;
}

ActivityLogEntry ActivityLogEntry::fromJson(const nlohmann::json& json) {
  const RecordReader r("ActivityLogEntry", json);
  ActivityLogEntry e;
  e.id = r.text("id");
  e.actorName = r.text("actorName");
  e.action = r.text("action");
  e.terminalId = r.optionalText("terminalId");
  e.metadata = r.optionalText("metadata");
  e.createdAt = r.text("createdAt");
  return e;
}
