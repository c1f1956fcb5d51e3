#include "products.h"

#include "catalogue_routes.h"
#include "product_stream.h"
#include "row_values.h"
#include "stock_ledger.h"

#include <orvanta/numbers.h>
#include <orvanta_server/ids.h>
#include <orvanta_server/image_data.h>
#include <orvanta_server/soci_optional.h>
#include <orvanta_server/time_text.h>

#include <charconv>

namespace orvanta::server::catalogue {

namespace {

constexpr const char* kProductSelect =
    "SELECT p.id, p.barcode, p.name, p.category_id, c.name, p.vendor_id, v.name, p.cost_price, "
    "p.selling_price, p.margin_type, p.margin_value, p.stock_qty, p.low_stock_threshold, "
    "p.unlimited_stock, p.expiry_date, p.batch_number, p.prescription_only, p.image_url, "
    "p.created_at, p.updated_at "
    "FROM products p LEFT JOIN categories c ON c.id = p.category_id "
    "LEFT JOIN vendors v ON v.id = p.vendor_id";

nlohmann::json productJson(const soci::row& row) {
  using namespace rows;
  nlohmann::json category = nullptr;
  if (!isNull(row, 3) && !isNull(row, 4)) {
    category = {{"id", text(row, 3)}, {"name", text(row, 4)}};
  }
  nlohmann::json vendor = nullptr;
  if (!isNull(row, 5) && !isNull(row, 6)) vendor = {{"id", text(row, 5)}, {"name", text(row, 6)}};
  return {{"id", text(row, 0)},
          {"barcode", textOrNull(row, 1)},
          {"name", text(row, 2)},
          {"categoryId", textOrNull(row, 3)},
          {"category", category},
          {"vendorId", textOrNull(row, 5)},
          {"vendor", vendor},
          {"costPrice", number(row, 7)},
          {"sellingPrice", number(row, 8)},
          {"marginType", textOrNull(row, 9)},
          {"marginValue", numberOrNull(row, 10)},
          {"stockQty", number(row, 11)},
          {"lowStockThreshold", number(row, 12)},
          {"unlimitedStock", flag(row, 13)},
          {"expiryDate", textOrNull(row, 14)},
          {"batchNumber", textOrNull(row, 15)},
          {"prescriptionOnly", flag(row, 16)},
          {"imageUrl", textOrNull(row, 17)},
          {"createdAt", text(row, 18)},
          {"updatedAt", text(row, 19)}};
}

nlohmann::json productList(soci::session& sql, const std::string& where) {
  nlohmann::json list = nlohmann::json::array();
  soci::rowset<soci::row> rs = sql.prepare << kProductSelect << where
                                           << " ORDER BY p.name_key, p.name, p.id";
  for (const soci::row& row : rs) list.push_back(productJson(row));
  return list;
}

// The stored fields of a product, as a create or update leaves them.
struct ProductFields {
  std::optional<std::string> barcode;
  std::string name;
  std::optional<std::string> categoryId;
  std::optional<std::string> vendorId;
  double costPrice = 0;
  double sellingPrice = 0;
  std::optional<std::string> marginType;
  std::optional<double> marginValue;
  double stockQty = 0;
  double lowStockThreshold = 0;
  bool unlimitedStock = false;
  std::optional<std::string> expiryDate;
  std::optional<std::string> batchNumber;
  bool prescriptionOnly = false;
  std::optional<std::string> imageUrl;
};

ProductFields fieldsOf(const nlohmann::json& product) {
  const auto optText = [&](const char* key) -> std::optional<std::string> {
    if (product[key].is_null()) return std::nullopt;
    return product[key].get<std::string>();
  };
  ProductFields f;
  f.barcode = optText("barcode");
  f.name = product["name"].get<std::string>();
  f.categoryId = optText("categoryId");
  f.vendorId = optText("vendorId");
  f.costPrice = product["costPrice"].get<double>();
  f.sellingPrice = product["sellingPrice"].get<double>();
  f.marginType = optText("marginType");
  if (!product["marginValue"].is_null()) f.marginValue = product["marginValue"].get<double>();
  f.stockQty = product["stockQty"].get<double>();
  f.lowStockThreshold = product["lowStockThreshold"].get<double>();
  f.unlimitedStock = product["unlimitedStock"].get<bool>();
  f.expiryDate = optText("expiryDate");
  f.batchNumber = optText("batchNumber");
  f.prescriptionOnly = product["prescriptionOnly"].get<bool>();
  f.imageUrl = optText("imageUrl");
  return f;
}

// Applies the members present in the body; a member sent as null clears a field that may be empty.
void applyBody(const JsonBody& body, ProductFields& f) {
  if (body.has("barcode")) f.barcode = body.optionalTrimmedText("barcode");
  if (body.has("name")) f.name = body.requiredText("name", "Product name is required.");
  if (body.has("categoryId")) f.categoryId = body.optionalTrimmedText("categoryId");
  if (body.has("vendorId")) f.vendorId = body.optionalTrimmedText("vendorId");
  // Money is kept in hundredths, as it is shown, so profit adds up from what the screens show.
  if (auto v = body.optionalAmount("costPrice", "Cost price")) f.costPrice = round2(*v);
  if (auto v = body.optionalAmount("sellingPrice", "Selling price")) f.sellingPrice = round2(*v);
  if (body.has("marginType")) f.marginType = body.optionalEnum("marginType", {"PERCENT", "FLAT"});
  if (body.has("marginValue")) f.marginValue = body.optionalAmount("marginValue", "Margin");
  // Sales may take stock below zero; the form sends such a count back unchanged, which is no
  // reason to refuse the save. Only a newly typed negative count is.
  if (auto v = body.optionalNumber("stockQty")) {
    const double unchanged = body.optionalNumber("loadedStockQty").value_or(f.stockQty);
    if (*v < 0 && *v != unchanged) throw badRequest("Stock quantity can't be negative.");
    f.stockQty = *v;
  }
  if (auto v = body.optionalAmount("lowStockThreshold", "Low-stock alert")) {
    f.lowStockThreshold = *v;
  }
  if (auto v = body.optionalBool("unlimitedStock")) f.unlimitedStock = *v;
  if (body.has("expiryDate")) {
    f.expiryDate = body.optionalTrimmedText("expiryDate");
    if (f.expiryDate && !parseIsoTime(*f.expiryDate)) {
      throw badRequest("Expiry date must be a date in YYYY-MM-DD form.");
    }
  }
  if (body.has("batchNumber")) f.batchNumber = body.optionalTrimmedText("batchNumber");
  if (auto v = body.optionalBool("prescriptionOnly")) f.prescriptionOnly = *v;
  if (body.has("imageUrl")) {
    f.imageUrl = body.optionalText("imageUrl");
    if (f.imageUrl && f.imageUrl->empty()) f.imageUrl.reset();
    if (f.imageUrl) checkImageDataUrl(*f.imageUrl, "Product photo");
  }
}

// Links and the barcode are checked against stored data inside the write transaction.
void checkAgainstStore(soci::session& sql, const ProductFields& f, const std::string& selfId) {
  int count = 0;
  if (f.categoryId) {
    sql << "SELECT COUNT(*) FROM categories WHERE id = :id", soci::use(*f.categoryId),
        soci::into(count);
    if (count == 0) throw badRequest("The chosen category no longer exists.");
  }
  if (f.vendorId) {
    sql << "SELECT COUNT(*) FROM vendors WHERE id = :id", soci::use(*f.vendorId), soci::into(count);
    if (count == 0) throw badRequest("The chosen vendor no longer exists.");
  }
  if (f.barcode) {
    sql << "SELECT COUNT(*) FROM products WHERE barcode = :b AND id <> :id", soci::use(*f.barcode),
        soci::use(selfId), soci::into(count);
    if (count > 0) throw conflict("Another product already uses the barcode " + *f.barcode + ".");
  }
}

stock::Mover moverOf(const Call& call, const std::string& at) {
  return {call.user().id, call.user().name, at, call.nowMs()};
}

// Whether the body sets the stock. A form sends the figure it loaded beside the one it shows, so
// a figure left as it was never undoes what sales and other tills moved since it was opened.
bool stockTyped(const JsonBody& body, const ProductFields& stored) {
  const auto sent = body.optionalNumber("stockQty");
  if (!sent) return false;
  const auto loaded = body.optionalNumber("loadedStockQty");
  return loaded ? *sent != *loaded : *sent != stored.stockQty;
}

// A tracked product's stock moves only through its ledger; one that is not tracked keeps its
// figure on the row alone. When tracking starts, the ledger is brought to the figure it has.
void saveStock(soci::session& sql, const std::string& id, const ProductFields& before,
               const ProductFields& after, bool typed, const stock::Mover& by) {
  if (after.unlimitedStock) {
    if (typed) {
      sql << "UPDATE products SET stock_qty = :q WHERE id = :id", soci::use(after.stockQty),
          soci::use(id);
    }
    return;
  }
  if (before.unlimitedStock) {
    const double moved = stock::movedTotal(sql, id);
    sql << "UPDATE products SET stock_qty = :q WHERE id = :id", soci::use(moved), soci::use(id);
    stock::move(sql,
                {id, before.stockQty - moved, stock::kind::kOpening, "Stock tracking turned on",
                 "PRODUCT", id},
                by);
  }
  if (typed) {
    stock::setTo(sql, id, after.stockQty, stock::kind::kCount, "Set on the product form", by);
  }
}

void listProducts(Call& call) {
  std::optional<long long> since;
  if (const auto text = call.query("since")) {
    long long value = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, value);
    if (text->empty() || error != std::errc() || stop != end || value < 0) {
      throw badRequest("since must be a catalogue version (a whole number).");
    }
    since = value;
  }
  streamProducts(call, since);
}

void lowStockProducts(Call& call) {
  nlohmann::json list = call.db().read([](soci::session& sql) {
    return productList(sql,
                       " WHERE p.unlimited_stock = 0 AND p.stock_qty <= p.low_stock_threshold");
  });
  call.reply({{"products", std::move(list)}});
}

void lookupBarcode(Call& call) {
  const std::string code = trim(call.pathParam(1));
  std::optional<nlohmann::json> product = call.db().read([&](soci::session& sql) {
    std::optional<nlohmann::json> found;
    soci::rowset<soci::row> rs =
        (sql.prepare << kProductSelect << " WHERE p.barcode = :b", soci::use(code));
    for (const soci::row& row : rs) found = productJson(row);
    return found;
  });
  if (!product) throw HttpError(404, "Product not found.", {{"found", false}});
  call.reply({{"found", true}, {"product", std::move(*product)}});
}

void createProduct(Call& call) {
  const JsonBody body = call.body();
  if (!body.hasValue("name")) throw badRequest("Product name is required.");
  ProductFields f;
  applyBody(body, f);
  const std::string id = newId();
  const std::string now = isoLocal(call.nowMs());
  nlohmann::json answer = call.db().write([&](soci::session& sql) {
    checkAgainstStore(sql, f, id);
    const std::string nameKey = lowerAscii(f.name);
    const int unlimited = f.unlimitedStock ? 1 : 0;
    const int prescription = f.prescriptionOnly ? 1 : 0;
    // A tracked product's stock arrives through its opening movement.
    const double startingStock = f.unlimitedStock ? f.stockQty : 0.0;
    sql << "INSERT INTO products (id, barcode, name, name_key, category_id, vendor_id, cost_price, "
           "selling_price, margin_type, margin_value, stock_qty, low_stock_threshold, "
           "unlimited_stock, expiry_date, batch_number, prescription_only, image_url, created_at, "
           "updated_at) VALUES (:id, :barcode, :name, :key, :cat, :ven, :cost, :sell, :mt, :mv, "
           ":stock, :low, :unl, :exp, :batch, :rx, :img, :created, :updated)",
        soci::use(id), soci::use(f.barcode), soci::use(f.name), soci::use(nameKey),
        soci::use(f.categoryId), soci::use(f.vendorId), soci::use(f.costPrice),
        soci::use(f.sellingPrice), soci::use(f.marginType), soci::use(f.marginValue),
        soci::use(startingStock), soci::use(f.lowStockThreshold), soci::use(unlimited),
        soci::use(f.expiryDate), soci::use(f.batchNumber), soci::use(prescription),
        soci::use(f.imageUrl), soci::use(now), soci::use(now);
    if (!f.unlimitedStock) {
      stock::move(sql, {id, f.stockQty, stock::kind::kOpening, "New product", "PRODUCT", id},
                  moverOf(call, now));
    }
    call.log(sql, "PRODUCT_CREATED", f.name);
    return *findProduct(sql, id);
  });
  call.reply({{"product", std::move(answer)}}, 201);
}

void updateProduct(Call& call) {
  const std::string id = call.pathParam(1);
  const JsonBody body = call.body();
  const std::string now = isoLocal(call.nowMs());
  nlohmann::json answer = call.db().write([&](soci::session& sql) {
    const auto current = findProduct(sql, id);
    if (!current) throw notFound("Product");
    ProductFields f = fieldsOf(*current);
    const ProductFields before = f;
    applyBody(body, f);
    checkAgainstStore(sql, f, id);
    const std::string nameKey = lowerAscii(f.name);
    const int unlimited = f.unlimitedStock ? 1 : 0;
    const int prescription = f.prescriptionOnly ? 1 : 0;
    sql << "UPDATE products SET barcode = :barcode, name = :name, name_key = :key, "
           "category_id = :cat, vendor_id = :ven, cost_price = :cost, selling_price = :sell, "
           "margin_type = :mt, margin_value = :mv, "
           "low_stock_threshold = :low, unlimited_stock = :unl, expiry_date = :exp, "
           "batch_number = :batch, prescription_only = :rx, image_url = :img, "
           "updated_at = :updated WHERE id = :id",
        soci::use(f.barcode), soci::use(f.name), soci::use(nameKey), soci::use(f.categoryId),
        soci::use(f.vendorId), soci::use(f.costPrice), soci::use(f.sellingPrice),
        soci::use(f.marginType), soci::use(f.marginValue), soci::use(f.lowStockThreshold),
        soci::use(unlimited), soci::use(f.expiryDate), soci::use(f.batchNumber),
        soci::use(prescription), soci::use(f.imageUrl), soci::use(now), soci::use(id);
    saveStock(sql, id, before, f, stockTyped(body, before), moverOf(call, now));
    call.log(sql, "PRODUCT_UPDATED", f.name);
    return *findProduct(sql, id);
  });
  call.reply({{"product", std::move(answer)}});
}

void deleteProduct(Call& call) {
  const std::string id = call.pathParam(1);
  call.db().write([&](soci::session& sql) {
    const auto product = findProduct(sql, id);
    if (!product) throw notFound("Product");
    sql << "DELETE FROM products WHERE id = :id", soci::use(id);
    call.log(sql, "PRODUCT_DELETED", (*product)["name"].get<std::string>());
  });
  call.reply({{"ok", true}});
}

void reportMissingProduct(Call& call) {
  const JsonBody body = call.body();
  std::string barcode = body.requiredText("barcode", "Barcode is required.");
  // The log keeps short texts; a real barcode is far shorter than this.
  if (barcode.size() > 128) barcode = barcode.substr(0, 128);
  call.db().write(
      [&](soci::session& sql) { call.log(sql, "MISSING_PRODUCT_REPORTED", "Barcode " + barcode); });
  call.reply({{"ok", true}});
}

}  // namespace

std::optional<nlohmann::json> findProduct(soci::session& sql, const std::string& id) {
  soci::rowset<soci::row> rs =
      (sql.prepare << kProductSelect << " WHERE p.id = :id", soci::use(id));
  for (const soci::row& row : rs) return productJson(row);
  return std::nullopt;
}

void registerProductRoutes(Routes& routes) {
  routes.get("/api/products", Access::signedIn(), listProducts);
  routes.get("/api/products/low-stock", Access::signedIn(), lowStockProducts);
  routes.post("/api/products/report-missing", Access::signedIn(), reportMissingProduct);
  routes.get("/api/products/barcode/(.+)", Access::signedIn(), lookupBarcode);
  routes.post("/api/products", access::catalogueEditors(), createProduct);
  routes.put("/api/products/([^/]+)", access::catalogueEditors(), updateProduct);
  routes.del("/api/products/([^/]+)", access::superAdmin(), deleteProduct);
}

}  // namespace orvanta::server::catalogue
