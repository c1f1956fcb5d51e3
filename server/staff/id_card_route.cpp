/*
 * Answers an admin's request for one staff member's ID card: the account, business name and logo
 * are read in one database call, and the PDF is drawn after it and sent under a file name that
 * holds the staff code.
 */
#include "id_card_pdf.h"
#include "staff_records.h"
#include "staff_routes.h"

#include <orvanta_server/soci_optional.h>

namespace orvanta::server::staff {

namespace {

void downloadIdCard(Call& call) {
  const std::string userId = call.pathParam(1);
  const std::string tenantId = call.user().tenantId;
  IdCard card;
  call.db().read([&](soci::session& sql) {
    const StaffAccount account = requireLiveAccount(sql, userId);
    card.staffName = account.name;
    card.roleLabel = roleLabel(account.role);
    card.staffCode = account.staffCode;
    std::optional<std::string> business;
    std::optional<std::string> logo;
    // The left join keeps the business name when no settings row exists; the logo then comes back
    // as null and the card is drawn without one.
    sql << "SELECT t.name, s.logo_url FROM tenants t LEFT JOIN settings s ON s.tenant_id = t.id "
           "WHERE t.id = :t",
        soci::use(tenantId), soci::into(business), soci::into(logo);
    card.businessName = business.value_or("");
    card.logoUrl = logo;
  });
  call.replyBytes(renderIdCardPdf(card), "application/pdf", "id-card-" + card.staffCode + ".pdf");
}

}  // namespace

void registerIdCardRoutes(Routes& routes) {
  routes.get("/api/payroll/id-card/([^/]+)", access::admins(), downloadIdCard);
}

}  // namespace orvanta::server::staff
