#include <orvanta_server/ids.h>
#include <orvanta_server/routes.h>
#include <orvanta_server/time_text.h>

#include <regex>

namespace orvanta::server {

namespace {

constexpr std::size_t kMinPasswordLength = 6;
constexpr const char* kNameAndEmail =
    "Enter your name and email — this becomes your super admin login.";

bool isSetUp(soci::session& sql) {
  int tenants = 0;
  sql << "SELECT COUNT(*) FROM tenants", soci::into(tenants);
  return tenants > 0;
}

bool plausibleEmail(const std::string& email) {
  static const std::regex kEmail(R"([^\s@]+@[^\s@]+\.[^\s@]+)");
  return email.size() <= 254 && std::regex_match(email, kEmail);
}

void setupStatus(Call& call) {
  const bool setUp = call.db().read([](soci::session& sql) { return isSetUp(sql); });
  call.reply({{"needsSetup", !setUp}});
}

void runSetup(Call& call) {
  const JsonBody body = call.body();
  const std::string businessName = body.requiredText("businessName", "Enter your business name.");
  const std::string profile =
      body.optionalEnum("businessProfile", {"RETAIL", "PHARMACY", "RESTAURANT", "HOTEL"})
          .value_or("RETAIL");
  const std::string ownerName = body.requiredText("ownerName", kNameAndEmail);
  const std::string ownerEmail = body.requiredText("ownerEmail", kNameAndEmail);
  if (!plausibleEmail(ownerEmail)) throw badRequest("Enter a valid email address.");
  const std::string password = body.optionalText("ownerPassword").value_or("");
  if (password.size() < kMinPasswordLength) {
    throw badRequest("Password must be at least 6 characters.");
  }
  // The shop's VAT and money sign from the first sale on; left out, 0 % and the naira.
  const double taxRate = body.optionalNumber("taxRate").value_or(0);
  if (taxRate < 0 || taxRate > 100) throw badRequest("Tax rate must be between 0 and 100.");
  std::string currency = "\u20A6";
  if (const auto typed = body.optionalTrimmedText("currencySymbol")) currency = *typed;

  if (call.db().read([](soci::session& sql) { return isSetUp(sql); })) {
    throw conflict("This install is already set up.");
  }
  // Hashing is slow on purpose; do it outside the write lock.
  const std::string passwordHash = hashPassword(password);

  const std::string tenantId = newId();
  const std::string userId = newId();
  const std::string now = isoLocal(call.nowMs());
  const long long nowMs = call.nowMs();
  call.db().write([&](soci::session& sql) {
    if (isSetUp(sql)) throw conflict("This install is already set up.");
    sql << "INSERT INTO tenants (id, name, created_at) VALUES (:id, :name, :at)",
        soci::use(tenantId), soci::use(businessName), soci::use(now);
    const std::string settingsId = newId();
    sql << "INSERT INTO settings (id, tenant_id, software_name, business_profile, tax_rate, "
           "currency_symbol, updated_at) "
           "VALUES (:id, :tenant, 'Orvanta', :profile, :tax, :currency, :at)",
        soci::use(settingsId), soci::use(tenantId), soci::use(profile), soci::use(taxRate),
        soci::use(currency), soci::use(now);
    const std::string policyId = newId();
    sql << "INSERT INTO attendance_policy (id, resumption_time, checkout_time, "
           "late_grace_minutes, updated_at) VALUES (:id, '08:00', '17:00', 0, :at)",
        soci::use(policyId), soci::use(now);
    const std::string emailKey = lowerAscii(ownerEmail);
    sql << "INSERT INTO users (id, tenant_id, staff_seq, staff_code, name, email, email_key, "
           "password_hash, role, active, created_at, created_ms) VALUES (:id, :tenant, 1, "
           "'EMP-001', :name, :email, :email_key, :hash, 'SUPER_ADMIN', 1, :at, :ms)",
        soci::use(userId), soci::use(tenantId), soci::use(ownerName), soci::use(ownerEmail),
        soci::use(emailKey), soci::use(passwordHash), soci::use(now), soci::use(nowMs);
    call.logAs(sql, userId, ownerName, "SETUP_COMPLETED", businessName + " (" + profile + ")");
  });

  CurrentUser owner;
  owner.id = userId;
  owner.tenantId = tenantId;
  owner.staffCode = "EMP-001";
  owner.name = ownerName;
  owner.email = ownerEmail;
  owner.role = Role::SuperAdmin;
  call.reply({{"tenant", {{"id", tenantId}, {"name", businessName}}}, {"user", appUserJson(owner)}},
             201);
}

}  // namespace

void registerSetupRoutes(Routes& routes) {
  routes.get("/api/setup/status", Access::open(), setupStatus);
  routes.post("/api/setup", Access::open(), runSetup, RouteOptions{kOpenRouteBodyBytes});
}

}  // namespace orvanta::server
