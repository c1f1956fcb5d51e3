#include "shop_settings.h"

#include <orvanta_server/kept_statement.h>

namespace orvanta::server::sales {

ShopSettings loadShopSettings(soci::session& sql) {
  ShopSettings shop;
  KeptStatement q(sql,
                  "SELECT t.name, s.software_name, s.tax_rate, s.currency_symbol, "
                  "s.company_phone, s.company_email, s.company_website, s.return_policy "
                  "FROM settings s JOIN tenants t ON t.id = s.tenant_id LIMIT 1");
  if (q.step()) {
    shop.businessName = q.text(0);
    shop.softwareName = q.text(1);
    shop.taxRate = q.number(2);
    shop.currencySymbol = q.text(3);
    shop.companyPhone = q.optText(4);
    shop.companyEmail = q.optText(5);
    shop.companyWebsite = q.optText(6);
    shop.returnPolicy = q.optText(7);
  }
  return shop;
}

}  // namespace orvanta::server::sales
