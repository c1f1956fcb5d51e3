/*
 * Lists, creates, changes and deletes discount rules, each kept as a row of discount_rules. A
 * request body passes through readRuleChanges, which checks it and keeps what was sent as
 * optionals; create fills the gaps with defaults, while update writes just the members that are
 * set. Each change shares one write call with its log entry, and create and update answer with the
 * rule read back through loadRule, so the reply shows what is stored.
 */
#include "catalogue_routes.h"
#include "row_values.h"

#include <orvanta/numbers.h>
#include <orvanta_server/ids.h>
#include <orvanta_server/time_text.h>

namespace orvanta::server::catalogue {

namespace {

// ruleJson picks columns by position, so a column added or moved here needs the same change there.
// The text ends without a space, so whatever is appended must start with one.
constexpr const char* kRuleSelect =
    "SELECT id, name, min_amount, discount_type, discount_value, active, created_at "
    "FROM discount_rules";

nlohmann::json ruleJson(const soci::row& row) {
  return {{"id", rows::text(row, 0)},
          {"name", rows::text(row, 1)},
          {"minAmount", rows::number(row, 2)},
          {"discountType", rows::text(row, 3)},
          {"discountValue", rows::number(row, 4)},
          {"active", rows::flag(row, 5)},
          {"createdAt", rows::text(row, 6)}};
}

// Returns the first row found and throws when there is none, so a caller that gets past this call
// has a rule to work with.
nlohmann::json loadRule(soci::session& sql, const std::string& id) {
  soci::rowset<soci::row> rs = (sql.prepare << kRuleSelect << " WHERE id = :id", soci::use(id));
  for (const soci::row& row : rs) return ruleJson(row);
  throw notFound("Discount rule");
}

// The checks shared by create and update; each applies only to the members present.
struct RuleChanges {
  std::optional<std::string> name;
  std::optional<double> minAmount;
  std::optional<std::string> discountType;
  std::optional<double> discountValue;
  std::optional<bool> active;
};

RuleChanges readRuleChanges(const JsonBody& body) {
  RuleChanges changes;
  if (body.has("name")) changes.name = body.requiredText("name", "Discount rule name is required.");
  // Amounts and values are kept in hundredths, as they are shown.
  changes.minAmount = body.optionalNumber("minAmount");
  if (changes.minAmount && *changes.minAmount < 0) {
    throw badRequest("Minimum spend can't be negative.");
  }
  if (changes.minAmount) changes.minAmount = orvanta::round2(*changes.minAmount);
  changes.discountType = body.optionalEnum("discountType", {"PERCENT", "FLAT"});
  changes.discountValue = body.optionalNumber("discountValue");
  if (changes.discountValue) changes.discountValue = orvanta::round2(*changes.discountValue);
  // The check follows the rounding, so 0.004 becomes 0 and is refused instead of being stored. A
  // discountValue that was sent but yields no number is refused too, while a body without the
  // member passes.
  if (body.has("discountValue") && (!changes.discountValue || *changes.discountValue <= 0)) {
    throw badRequest("Discount value must be greater than 0.");
  }
  changes.active = body.optionalBool("active");
  return changes;
}

// In the order a sale weighs them, so the first of equally good rules is the same everywhere.
nlohmann::json listRules(Call& call, const char* where) {
  nlohmann::json list = nlohmann::json::array();
  call.db().read([&](soci::session& sql) {
    // The fragment in where goes into the SQL as it is, so it must be fixed text from the code,
    // starting with a space unless empty. Ties in created_ms are settled by id.
    soci::rowset<soci::row> rs = sql.prepare << kRuleSelect << where << " ORDER BY created_ms, id";
    for (const soci::row& row : rs) list.push_back(ruleJson(row));
  });
  return list;
}

void listDiscounts(Call& call) {
  call.reply({{"rules", listRules(call, "")}});
}

// What the till needs to show the rule a sale will get; every role that sells may read it.
void listActiveDiscounts(Call& call) {
  call.reply({{"rules", listRules(call, " WHERE active = 1")}});
}

void createDiscount(Call& call) {
  const JsonBody body = call.body();
  // readRuleChanges skips an absent name, so create asks for it here to make it compulsory.
  const std::string name = body.requiredText("name", "Discount rule name is required.");
  RuleChanges rule = readRuleChanges(body);
  // An update may leave the value out; a new rule can't. This also makes the dereference in the
  // insert below valid.
  if (!rule.discountValue) throw badRequest("Discount value must be greater than 0.");
  const std::string type = rule.discountType.value_or("PERCENT");
  const double minAmount = rule.minAmount.value_or(0);
  const int active = rule.active.value_or(true) ? 1 : 0;
  const std::string id = newId();
  const std::string createdAt = isoLocal(call.nowMs());
  const long long createdMs = call.nowMs();
  nlohmann::json answer = call.db().write([&](soci::session& sql) {
    sql << "INSERT INTO discount_rules (id, name, min_amount, discount_type, discount_value, "
           "active, created_at, created_ms) VALUES (:id, :n, :m, :t, :v, :a, :c, :cm)",
        soci::use(id), soci::use(name), soci::use(minAmount), soci::use(type),
        soci::use(*rule.discountValue), soci::use(active), soci::use(createdAt),
        soci::use(createdMs);
    call.log(sql, "DISCOUNT_CREATED", name);
    return loadRule(sql, id);
  });
  call.reply({{"rule", answer}}, 201);
}

void updateDiscount(Call& call) {
  const std::string id = call.pathParam(1);
  const RuleChanges changes = readRuleChanges(call.body());
  nlohmann::json answer = call.db().write([&](soci::session& sql) {
    // Loading the rule first ends the request for an unknown id before an UPDATE runs, and keeps
    // the old active state for the log note.
    const nlohmann::json before = loadRule(sql, id);
    if (changes.name) {
      sql << "UPDATE discount_rules SET name = :v WHERE id = :id", soci::use(*changes.name),
          soci::use(id);
    }
    if (changes.minAmount) {
      sql << "UPDATE discount_rules SET min_amount = :v WHERE id = :id",
          soci::use(*changes.minAmount), soci::use(id);
    }
    if (changes.discountType) {
      sql << "UPDATE discount_rules SET discount_type = :v WHERE id = :id",
          soci::use(*changes.discountType), soci::use(id);
    }
    if (changes.discountValue) {
      sql << "UPDATE discount_rules SET discount_value = :v WHERE id = :id",
          soci::use(*changes.discountValue), soci::use(id);
    }
    if (changes.active) {
      const int active = *changes.active ? 1 : 0;
      sql << "UPDATE discount_rules SET active = :v WHERE id = :id", soci::use(active),
          soci::use(id);
    }
    nlohmann::json after = loadRule(sql, id);
    std::string note = after["name"].get<std::string>();
    // The note gets a suffix just when the state flips: sending active true for a rule that is
    // already active logs the plain name.
    if (changes.active && before["active"] != after["active"]) {
      note += *changes.active ? " (enabled)" : " (disabled)";
    }
    call.log(sql, "DISCOUNT_UPDATED", note);
    return after;
  });
  call.reply({{"rule", answer}});
}

void deleteDiscount(Call& call) {
  const std::string id = call.pathParam(1);
  call.db().write([&](soci::session& sql) {
    // The name has to be read before the row goes, as the log entry needs it; an unknown id stops
    // here.
    const nlohmann::json rule = loadRule(sql, id);
    sql << "DELETE FROM discount_rules WHERE id = :id", soci::use(id);
    call.log(sql, "DISCOUNT_DELETED", rule["name"].get<std::string>());
  });
  call.reply({{"ok", true}});
}

}  // namespace

// The bracketed part of a path is what the handlers read as pathParam(1).
void registerDiscountRoutes(Routes& routes) {
  routes.get("/api/discounts", access::admins(), listDiscounts);
  routes.get("/api/discounts/active", access::frontOfHouse(), listActiveDiscounts);
  routes.post("/api/discounts", access::admins(), createDiscount);
  routes.put("/api/discounts/([^/]+)", access::admins(), updateDiscount);
  routes.del("/api/discounts/([^/]+)", access::admins(), deleteDiscount);
}

}  // namespace orvanta::server::catalogue
