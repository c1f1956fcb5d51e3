/*
 * Lists, creates and deletes vendors over HTTP, answering in JSON. The handlers run their SQL
 * inside the read or write callback of the call's database and reply only after that callback has
 * returned, so an exception in it means no success answer goes out. Creating and deleting also log
 * the vendor's name through the same session as the change itself.
 */
#include "catalogue_routes.h"
#include "row_values.h"

#include <orvanta_server/ids.h>
#include <orvanta_server/soci_optional.h>
#include <orvanta_server/time_text.h>

namespace orvanta::server::catalogue {

namespace {

// The order matters: vendorJson reads these columns by position, from id at 0 to created_at at 6,
// so a column added or moved here needs the same change there.
constexpr const char* kVendorColumns = "id, name, contact_name, phone, email, address, created_at";

nlohmann::json vendorJson(const soci::row& row) {
  return {{"id", rows::text(row, 0)},
          {"name", rows::text(row, 1)},
          {"contactName", rows::textOrNull(row, 2)},
          {"phone", rows::textOrNull(row, 3)},
          {"email", rows::textOrNull(row, 4)},
          {"address", rows::textOrNull(row, 5)},
          {"createdAt", rows::text(row, 6)}};
}

void listVendors(Call& call) {
  // Starting from an array makes an empty table answer [] rather than null.
  nlohmann::json list = nlohmann::json::array();
  call.db().read([&](soci::session& sql) {
    // Sorting by lower(name) puts "acme" beside "Acme", and the id settles equal names so that the
    // order is the same on each request.
    soci::rowset<soci::row> rs = sql.prepare << "SELECT " << kVendorColumns
                                             << " FROM vendors ORDER BY lower(name), id";
    for (const soci::row& row : rs) list.push_back(vendorJson(row));
  });
  call.reply({{"vendors", list}});
}

void createVendor(Call& call) {
  const JsonBody body = call.body();
  const std::string name = body.requiredText("name", "Vendor name is required.");
  // These four may be absent; an empty optional is bound as NULL in the insert and stays null in
  // the answer.
  const auto contactName = body.optionalTrimmedText("contactName");
  const auto phone = body.optionalTrimmedText("phone");
  const auto email = body.optionalTrimmedText("email");
  const auto address = body.optionalTrimmedText("address");
  const std::string id = newId();
  const std::string createdAt = isoLocal(call.nowMs());
  nlohmann::json answer;
  call.db().write([&](soci::session& sql) {
    sql << "INSERT INTO vendors (id, name, contact_name, phone, email, address, created_at) "
           "VALUES (:id, :n, :cn, :p, :e, :a, :c)",
        soci::use(id), soci::use(name), soci::use(contactName), soci::use(phone), soci::use(email),
        soci::use(address), soci::use(createdAt);
    call.log(sql, "VENDOR_CREATED", name);
  });
  // The answer is built from the values just inserted, without reading the row back, so its keys
  // must match those of vendorJson. The optional fields start as null and are filled in below when
  // given.
  answer = {{"id", id},         {"name", name},       {"contactName", nullptr}, {"phone", nullptr},
            {"email", nullptr}, {"address", nullptr}, {"createdAt", createdAt}};
  if (contactName) answer["contactName"] = *contactName;
  if (phone) answer["phone"] = *phone;
  if (email) answer["email"] = *email;
  if (address) answer["address"] = *address;
  call.reply({{"vendor", answer}}, 201);
}

void deleteVendor(Call& call) {
  const std::string id = call.pathParam(1);
  call.db().write([&](soci::session& sql) {
    std::string name;
    // The name is read before the delete because the log entry needs it afterwards; finding no row
    // also tells an unknown id, which ends the request before anything is changed.
    sql << "SELECT name FROM vendors WHERE id = :id", soci::use(id), soci::into(name);
    if (!sql.got_data()) throw notFound("Vendor");
    // Linked products stay, without a vendor.
    sql << "UPDATE products SET vendor_id = NULL WHERE vendor_id = :id", soci::use(id);
    sql << "DELETE FROM vendors WHERE id = :id", soci::use(id);
    call.log(sql, "VENDOR_DELETED", name);
  });
  call.reply({{"ok", true}});
}

}  // namespace

void registerVendorRoutes(Routes& routes) {
  routes.get("/api/vendors", access::catalogueEditors(), listVendors);
  routes.post("/api/vendors", access::managers(), createVendor);
  routes.del("/api/vendors/([^/]+)", access::managers(), deleteVendor);
}

}  // namespace orvanta::server::catalogue
