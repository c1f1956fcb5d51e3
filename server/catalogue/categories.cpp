#include "catalogue_routes.h"
#include "row_values.h"

#include <orvanta_server/ids.h>
#include <orvanta_server/time_text.h>

namespace orvanta::server::catalogue {

namespace {

nlohmann::json categoryJson(const std::string& id, const std::string& name) {
  return {{"id", id}, {"name", name}};
}

void listCategories(Call& call) {
  nlohmann::json list = nlohmann::json::array();
  call.db().read([&](soci::session& sql) {
    soci::rowset<soci::row> rs = sql.prepare << "SELECT id, name FROM categories ORDER BY name_key";
    for (const soci::row& row : rs)
      list.push_back(categoryJson(rows::text(row, 0), rows::text(row, 1)));
  });
  call.reply({{"categories", list}});
}

void createCategory(Call& call) {
  const JsonBody body = call.body();
  const std::string name = body.requiredText("name", "Category name is required.");
  const std::string key = lowerAscii(name);
  const std::string id = newId();
  const std::string createdAt = isoLocal(call.nowMs());
  call.db().write([&](soci::session& sql) {
    int taken = 0;
    sql << "SELECT COUNT(*) FROM categories WHERE name_key = :k", soci::use(key), soci::into(taken);
    if (taken > 0) throw conflict("A category named \"" + name + "\" already exists.");
    sql << "INSERT INTO categories (id, name, name_key, created_at) VALUES (:id, :n, :k, :c)",
        soci::use(id), soci::use(name), soci::use(key), soci::use(createdAt);
    call.log(sql, "CATEGORY_CREATED", name);
  });
  call.reply({{"category", categoryJson(id, name)}}, 201);
}

void deleteCategory(Call& call) {
  const std::string id = call.pathParam(1);
  call.db().write([&](soci::session& sql) {
    std::string name;
    sql << "SELECT name FROM categories WHERE id = :id", soci::use(id), soci::into(name);
    if (!sql.got_data()) throw notFound("Category");
    // Products keep existing without a category.
    sql << "UPDATE products SET category_id = NULL WHERE category_id = :id", soci::use(id);
    sql << "DELETE FROM categories WHERE id = :id", soci::use(id);
    call.log(sql, "CATEGORY_DELETED", name);
  });
  call.reply({{"ok", true}});
}

}  // namespace

void registerCategoryRoutes(Routes& routes) {
  routes.get("/api/categories", Access::signedIn(), listCategories);
  routes.post("/api/categories", access::catalogueEditors(), createCategory);
  routes.del("/api/categories/([^/]+)", access::admins(), deleteCategory);
}

}  // namespace orvanta::server::catalogue
