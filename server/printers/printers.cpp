#include "network_print.h"
#include "row_values.h"
#include "shop_settings.h"

#include <orvanta/data_url.h>
#include <orvanta/receipt_escpos.h>
#include <orvanta_server/ids.h>
#include <orvanta_server/routes.h>
#include <orvanta_server/soci_optional.h>
#include <orvanta_server/time_text.h>

namespace orvanta::server {

void registerPrinterRoutes(Routes& routes);

namespace printers {

namespace {

constexpr auto kPrintLimit = std::chrono::seconds(3);

constexpr const char* kPrinterSelect =
    "SELECT id, name, type, host, port, address, is_default, created_at, paper_columns, "
    "drawer_for_card_transfer FROM printers";

// A receipt job is a few kilobytes; a logo or a long sale stays far below this.
constexpr std::size_t kMaxJobBytes = 256 * 1024;

struct PrinterFields {
  std::string name;
  std::string type;
  std::optional<std::string> host;
  std::optional<int> port;
  std::optional<std::string> address;
  bool isDefault = false;
  int paperColumns = orvanta::kNarrowRollColumns;
  bool drawerForCardAndTransfer = false;
};

nlohmann::json printerJson(const soci::row& row) {
  using namespace rows;
  nlohmann::json port = nullptr;
  if (!isNull(row, 4)) port = whole(row, 4);
  return {{"id", text(row, 0)},
          {"name", text(row, 1)},
          {"type", text(row, 2)},
          {"host", textOrNull(row, 3)},
          {"port", port},
          {"address", textOrNull(row, 5)},
          {"isDefault", flag(row, 6)},
          {"createdAt", text(row, 7)},
          {"paperColumns", whole(row, 8)},
          {"drawerForCardAndTransfer", flag(row, 9)}};
}

std::optional<nlohmann::json> findPrinter(soci::session& sql, const std::string& id) {
  soci::rowset<soci::row> rs = (sql.prepare << kPrinterSelect << " WHERE id = :id", soci::use(id));
  for (const soci::row& row : rs) return printerJson(row);
  return std::nullopt;
}

PrinterFields fieldsOf(const nlohmann::json& printer) {
  PrinterFields f;
  f.name = printer["name"].get<std::string>();
  f.type = printer["type"].get<std::string>();
  if (!printer["host"].is_null()) f.host = printer["host"].get<std::string>();
  if (!printer["port"].is_null()) f.port = printer["port"].get<int>();
  if (!printer["address"].is_null()) f.address = printer["address"].get<std::string>();
  f.isDefault = printer["isDefault"].get<bool>();
  f.paperColumns = printer["paperColumns"].get<int>();
  f.drawerForCardAndTransfer = printer["drawerForCardAndTransfer"].get<bool>();
  return f;
}

void applyBody(const JsonBody& body, PrinterFields& f) {
  if (body.has("name")) f.name = body.requiredText("name", "Printer name is required.");
  if (body.has("type")) {
    const auto type = body.optionalEnum("type", {"USB", "NETWORK", "BLUETOOTH"});
    if (!type) throw badRequest("Type must be one of USB, NETWORK, BLUETOOTH.");
    f.type = *type;
  }
  if (body.has("host")) f.host = body.optionalTrimmedText("host");
  if (body.has("port")) {
    const auto port = body.optionalWhole("port");
    if (port && (*port < 1 || *port > 65535)) {
      throw badRequest("Port must be a whole number from 1 to 65535.");
    }
    f.port = port ? std::optional<int>(static_cast<int>(*port)) : std::nullopt;
  }
  if (body.has("address")) f.address = body.optionalTrimmedText("address");
  if (auto isDefault = body.optionalBool("isDefault")) f.isDefault = *isDefault;
  if (body.hasValue("paperColumns")) {
    const nlohmann::json& columns = body.json()["paperColumns"];
    if (!columns.is_number_integer() ||
        (columns != orvanta::kNarrowRollColumns && columns != orvanta::kWideRollColumns)) {
      throw badRequest("Paper width must be 32 characters (58 mm) or 48 (80 mm).");
    }
    f.paperColumns = columns.get<int>();
  }
  if (auto drawer = body.optionalBool("drawerForCardAndTransfer")) {
    f.drawerForCardAndTransfer = *drawer;
  }
}

void checkComplete(const PrinterFields& f) {
  if (f.type != "NETWORK") return;
  if (!f.host) throw badRequest("A network printer needs its IP address or host name.");
  if (!f.port) throw badRequest("Port must be a whole number from 1 to 65535.");
}

void store(soci::session& sql, const std::string& id, const PrinterFields& f,
           const std::string& now, bool isNew) {
  const int isDefault = f.isDefault ? 1 : 0;
  const int drawer = f.drawerForCardAndTransfer ? 1 : 0;
  // One default printer: the drawer hangs on it.
  if (f.isDefault) sql << "UPDATE printers SET is_default = 0 WHERE id <> :id", soci::use(id);
  if (isNew) {
    sql << "INSERT INTO printers (id, name, type, host, port, address, is_default, created_at, "
           "updated_at, paper_columns, drawer_for_card_transfer) VALUES (:id, :name, :type, "
           ":host, :port, :address, :def, :c, :u, :cols, :drawer)",
        soci::use(id), soci::use(f.name), soci::use(f.type), soci::use(f.host), soci::use(f.port),
        soci::use(f.address), soci::use(isDefault), soci::use(now), soci::use(now),
        soci::use(f.paperColumns), soci::use(drawer);
  } else {
    sql << "UPDATE printers SET name = :name, type = :type, host = :host, port = :port, "
           "address = :address, is_default = :def, updated_at = :u, paper_columns = :cols, "
           "drawer_for_card_transfer = :drawer WHERE id = :id",
        soci::use(f.name), soci::use(f.type), soci::use(f.host), soci::use(f.port),
        soci::use(f.address), soci::use(isDefault), soci::use(now), soci::use(f.paperColumns),
        soci::use(drawer), soci::use(id);
  }
}

void listPrinters(Call& call) {
  nlohmann::json list = nlohmann::json::array();
  call.db().read([&](soci::session& sql) {
    soci::rowset<soci::row> rs = sql.prepare << kPrinterSelect << " ORDER BY created_at, id";
    for (const soci::row& row : rs) list.push_back(printerJson(row));
  });
  call.reply({{"printers", list}});
}

void createPrinter(Call& call) {
  const JsonBody body = call.body();
  if (!body.hasValue("name")) throw badRequest("Printer name is required.");
  if (!body.hasValue("type")) throw badRequest("Type must be one of USB, NETWORK, BLUETOOTH.");
  PrinterFields f;
  applyBody(body, f);
  checkComplete(f);
  const std::string id = newId();
  const std::string now = isoLocal(call.nowMs());
  nlohmann::json answer = call.db().write([&](soci::session& sql) {
    store(sql, id, f, now, true);
    call.log(sql, "PRINTER_CREATED", f.name + " (" + f.type + ")");
    return *findPrinter(sql, id);
  });
  call.reply({{"printer", std::move(answer)}}, 201);
}

void updatePrinter(Call& call) {
  const std::string id = call.pathParam(1);
  const JsonBody body = call.body();
  const std::string now = isoLocal(call.nowMs());
  nlohmann::json answer = call.db().write([&](soci::session& sql) {
    const auto current = findPrinter(sql, id);
    if (!current) throw notFound("Printer");
    PrinterFields f = fieldsOf(*current);
    applyBody(body, f);
    checkComplete(f);
    store(sql, id, f, now, false);
    call.log(sql, "PRINTER_UPDATED", f.name + (f.isDefault ? " (default)" : ""));
    return *findPrinter(sql, id);
  });
  call.reply({{"printer", std::move(answer)}});
}

void deletePrinter(Call& call) {
  const std::string id = call.pathParam(1);
  call.db().write([&](soci::session& sql) {
    const auto printer = findPrinter(sql, id);
    if (!printer) throw notFound("Printer");
    sql << "DELETE FROM printers WHERE id = :id", soci::use(id);
    call.log(sql, "PRINTER_DELETED", (*printer)["name"].get<std::string>());
  });
  call.reply({{"ok", true}});
}

// The socket work runs outside any transaction: a slow printer must not hold the database.
void sendOrRefuse(const nlohmann::json& printer, const std::string& job) {
  const std::string host = printer["host"].is_string() ? printer["host"].get<std::string>() : "";
  const int port = printer["port"].is_number() ? printer["port"].get<int>() : 0;
  if (!sendRawToNetworkPrinter(host, port, job, kPrintLimit)) {
    throw HttpError(502,
                    "Could not reach the printer at " + host + ":" + std::to_string(port) + ".");
  }
}

void testPrinter(Call& call) {
  const std::string id = call.pathParam(1);
  sales::ShopSettings shop;
  const nlohmann::json printer = call.db().read([&](soci::session& sql) {
    auto found = findPrinter(sql, id);
    if (!found) throw notFound("Printer");
    shop = sales::loadShopSettings(sql);
    return *found;
  });
  if (printer["type"] != "NETWORK") {
    throw badRequest("Only network printers are tested by the server.");
  }
  const nlohmann::json sample = {
      {"businessName", shop.businessName.empty() ? shop.softwareName : shop.businessName},
      {"createdAt", isoLocal(call.nowMs())},
      {"items", {{{"quantity", 1}, {"name", "Test print"}, {"lineTotal", 0}}}},
      {"subtotal", 0},
      {"taxAmount", 0},
      {"discountAmount", 0},
      {"total", 0},
      {"paymentMethod", "CASH"},
      {"amountTendered", 0},
      {"changeDue", 0},
      {"cashierName", call.user().name},
      {"currencySymbol", shop.currencySymbol},
  };
  const ReceiptLayout layout{
      .columns = printer["paperColumns"].get<int>(),
      .drawerForCardAndTransfer = printer["drawerForCardAndTransfer"].get<bool>()};
  sendOrRefuse(printer, buildReceiptEscPos(sample, layout));
  call.reply({{"ok", true}});
}

// A job the till made (a sale's receipt, a refund, a shift report) for a network printer, which
// only the server can reach. The bytes come as Base64 in "job".
void printJob(Call& call) {
  const std::string id = call.pathParam(1);
  const JsonBody body = call.body();
  const auto text = body.json().find("job");
  if (text == body.json().end() || !text->is_string()) {
    throw badRequest("Send the print job as Base64 text in \"job\".");
  }
  const std::optional<std::string> job = base64Decode(text->get_ref<const std::string&>());
  if (!job || job->empty()) throw badRequest("Send the print job as Base64 text in \"job\".");
  if (job->size() > kMaxJobBytes) throw badRequest("That print job is too large.");
  const nlohmann::json printer = call.db().read([&](soci::session& sql) {
    auto found = findPrinter(sql, id);
    if (!found) throw notFound("Printer");
    return *found;
  });
  if (printer["type"] != "NETWORK") {
    throw badRequest("Only network printers print through the server.");
  }
  sendOrRefuse(printer, *job);
  call.reply({{"ok", true}});
}

}  // namespace

}  // namespace printers

void registerPrinterRoutes(Routes& routes) {
  routes.get("/api/printers", Access::signedIn(), printers::listPrinters);
  routes.post("/api/printers", access::admins(), printers::createPrinter);
  routes.put("/api/printers/([^/]+)", access::admins(), printers::updatePrinter);
  routes.del("/api/printers/([^/]+)", access::admins(), printers::deletePrinter);
  routes.post("/api/printers/([^/]+)/test", access::admins(), printers::testPrinter);
  routes.post("/api/printers/([^/]+)/print", Access::signedIn(), printers::printJob);
}

}  // namespace orvanta::server
