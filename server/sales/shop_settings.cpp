#include "shop_settings.h"

#include "row_values.h"

namespace orvanta::server::sales {

ShopSettings loadShopSettings(soci::session& sql) {
  ShopSettings shop;
  soci::rowset<soci::row> rs =
      sql.prepare << "SELECT t.name, s.software_name, s.tax_rate, s.currency_symbol, "
                     "s.company_phone, s.company_email, s.company_website, s.return_policy "
                     "FROM settings s JOIN tenants t ON t.id = s.tenant_id LIMIT 1";
  for (const soci::row& row : rs) {
    shop.businessName = rows::text(row, 0);
    shop.softwareName = rows::text(row, 1);
    shop.taxRate = rows::number(row, 2);
    shop.currencySymbol = rows::text(row, 3);
    shop.companyPhone = rows::optText(row, 4);
    shop.companyEmail = rows::optText(row, 5);
    shop.companyWebsite = rows::optText(row, 6);
    shop.returnPolicy = rows::optText(row, 7);
  }
  return shop;
}

}  // namespace orvanta::server::sales
