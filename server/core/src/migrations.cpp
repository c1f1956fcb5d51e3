#include <orvanta_server/activity_log.h>
#include <orvanta_server/db.h>
#include <orvanta_server/ids.h>
#include <orvanta_server/kept_statement.h>
#include <orvanta_server/migrations.h>
#include <orvanta_server/time_text.h>

#include <cctype>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvanta::server {

namespace {

// Conventions of the schema (keep them in later migrations):
// - ids are UUID texts; times the server stamps are ISO-8601 local texts
//   (*_at) and, where rows are ordered or ranged by time, epoch milliseconds
//   (*_ms, BIGINT); calendar days are "YYYY-MM-DD" texts of the server's day;
// - money and quantities are DOUBLE PRECISION, rounded to hundredths by the
//   code that writes them; booleans are INTEGER 0/1;
// - names compared ignoring case carry a lower-cased *_key column.
// The SQL stays portable except for the triggers, whose syntax is SQLite's;
// their PostgreSQL forms sit beside each migration.
const std::vector<std::string> kInitialSchema = {
    R"(CREATE TABLE tenants (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  created_at TEXT NOT NULL
))",

    R"(CREATE TABLE settings (
  id TEXT PRIMARY KEY,
  tenant_id TEXT NOT NULL UNIQUE REFERENCES tenants(id),
  software_name TEXT NOT NULL DEFAULT 'Orvanta',
  logo_url TEXT,
  favicon_url TEXT,
  theme_mode TEXT NOT NULL DEFAULT 'light' CHECK (theme_mode IN ('light', 'dark')),
  accent_palette TEXT NOT NULL DEFAULT 'emerald',
  business_profile TEXT NOT NULL DEFAULT 'RETAIL'
    CHECK (business_profile IN ('RETAIL', 'PHARMACY', 'RESTAURANT', 'HOTEL')),
  tax_rate DOUBLE PRECISION NOT NULL DEFAULT 0,
  currency_symbol TEXT NOT NULL DEFAULT '₦',
  offline_mode TEXT NOT NULL DEFAULT 'OFFLINE_FIRST_SYNC'
    CHECK (offline_mode IN ('OFFLINE_FIRST_SYNC', 'FULLY_OFFLINE')),
  cloud_sync_enabled INTEGER NOT NULL DEFAULT 1,
  sync_interval_minutes INTEGER NOT NULL DEFAULT 120,
  cloud_api_url TEXT,
  last_synced_at TEXT,
  company_phone TEXT,
  company_email TEXT,
  company_website TEXT,
  return_policy TEXT,
  updated_at TEXT NOT NULL
))",

    R"(CREATE TABLE users (
  id TEXT PRIMARY KEY,
  tenant_id TEXT NOT NULL REFERENCES tenants(id),
  staff_seq INTEGER NOT NULL UNIQUE,
  staff_code TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  email TEXT NOT NULL,
  email_key TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  role TEXT NOT NULL
    CHECK (role IN ('SUPER_ADMIN', 'ADMIN', 'SUPERVISOR', 'DATA_ENTRY', 'FRONT_DESK')),
  active INTEGER NOT NULL DEFAULT 1,
  deleted_at TEXT,
  created_at TEXT NOT NULL,
  created_ms BIGINT NOT NULL
))",
    // One live account per e-mail; a deleted account frees its address.
    "CREATE UNIQUE INDEX users_email_live ON users(email_key) WHERE deleted_at IS NULL",
    "CREATE INDEX users_role ON users(role)",
    "CREATE INDEX users_name ON users(name)",

    R"(CREATE TABLE sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  terminal_id TEXT,
  created_ms BIGINT NOT NULL,
  last_seen_ms BIGINT NOT NULL,
  ended_ms BIGINT
))",
    "CREATE INDEX sessions_user ON sessions(user_id)",
    "CREATE INDEX sessions_last_seen ON sessions(last_seen_ms)",

    R"(CREATE TABLE login_failures (
  id TEXT PRIMARY KEY,
  email_key TEXT NOT NULL,
  failed_ms BIGINT NOT NULL
))",
    "CREATE INDEX login_failures_email ON login_failures(email_key, failed_ms)",

    R"(CREATE TABLE categories (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL
))",

    R"(CREATE TABLE vendors (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  contact_name TEXT,
  phone TEXT,
  email TEXT,
  address TEXT,
  created_at TEXT NOT NULL
))",
    "CREATE INDEX vendors_name ON vendors(name)",

    R"(CREATE TABLE products (
  id TEXT PRIMARY KEY,
  barcode TEXT UNIQUE,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  category_id TEXT REFERENCES categories(id) ON DELETE SET NULL,
  vendor_id TEXT REFERENCES vendors(id) ON DELETE SET NULL,
  cost_price DOUBLE PRECISION NOT NULL DEFAULT 0,
  selling_price DOUBLE PRECISION NOT NULL DEFAULT 0,
  margin_type TEXT CHECK (margin_type IS NULL OR margin_type IN ('PERCENT', 'FLAT')),
  margin_value DOUBLE PRECISION,
  stock_qty DOUBLE PRECISION NOT NULL DEFAULT 0,
  low_stock_threshold DOUBLE PRECISION NOT NULL DEFAULT 0,
  unlimited_stock INTEGER NOT NULL DEFAULT 0,
  expiry_date TEXT,
  batch_number TEXT,
  prescription_only INTEGER NOT NULL DEFAULT 0,
  image_url TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
))",
    "CREATE INDEX products_name ON products(name_key)",
    "CREATE INDEX products_category ON products(category_id)",
    "CREATE INDEX products_vendor ON products(vendor_id)",

    R"(CREATE TABLE discount_rules (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  min_amount DOUBLE PRECISION NOT NULL DEFAULT 0,
  discount_type TEXT NOT NULL CHECK (discount_type IN ('PERCENT', 'FLAT')),
  discount_value DOUBLE PRECISION NOT NULL,
  active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  created_ms BIGINT NOT NULL
))",

    R"(CREATE TABLE held_sales (
  id TEXT PRIMARY KEY,
  label TEXT,
  discount_amount DOUBLE PRECISION NOT NULL DEFAULT 0,
  consumption_charge DOUBLE PRECISION NOT NULL DEFAULT 0,
  payment_method TEXT NOT NULL CHECK (payment_method IN ('CASH', 'CARD', 'TRANSFER')),
  transfer_bank TEXT,
  created_by_id TEXT REFERENCES users(id),
  created_by_name TEXT NOT NULL,
  terminal_id TEXT,
  created_at TEXT NOT NULL,
  created_ms BIGINT NOT NULL
))",
    "CREATE INDEX held_sales_created ON held_sales(created_ms)",

    // product_id keeps the id even after the product is deleted, so that the
    // held list can say the line is no longer available.
    R"(CREATE TABLE held_sale_lines (
  id TEXT PRIMARY KEY,
  held_sale_id TEXT NOT NULL REFERENCES held_sales(id) ON DELETE CASCADE,
  line_no INTEGER NOT NULL,
  product_id TEXT NOT NULL,
  quantity DOUBLE PRECISION NOT NULL
))",
    "CREATE INDEX held_sale_lines_sale ON held_sale_lines(held_sale_id, line_no)",

    R"(CREATE TABLE sales (
  id TEXT PRIMARY KEY,
  created_at TEXT NOT NULL,
  created_ms BIGINT NOT NULL,
  local_day TEXT NOT NULL,
  cashier_id TEXT REFERENCES users(id),
  cashier_name TEXT NOT NULL,
  cashier_staff_code TEXT,
  terminal_id TEXT,
  payment_method TEXT NOT NULL CHECK (payment_method IN ('CASH', 'CARD', 'TRANSFER')),
  transfer_bank TEXT,
  amount_tendered DOUBLE PRECISION,
  change_due DOUBLE PRECISION,
  subtotal DOUBLE PRECISION NOT NULL,
  discount_amount DOUBLE PRECISION NOT NULL DEFAULT 0,
  applied_discount_rule TEXT,
  tax_rate DOUBLE PRECISION NOT NULL DEFAULT 0,
  tax_amount DOUBLE PRECISION NOT NULL DEFAULT 0,
  consumption_charge DOUBLE PRECISION NOT NULL DEFAULT 0,
  total DOUBLE PRECISION NOT NULL,
  prescription_ref TEXT,
  held_sale_id TEXT,
  status TEXT NOT NULL DEFAULT 'COMPLETED' CHECK (status IN ('COMPLETED', 'VOIDED')),
  voided_at TEXT,
  voided_by_name TEXT
))",
    "CREATE INDEX sales_day ON sales(local_day, created_ms)",
    "CREATE INDEX sales_created ON sales(created_ms)",
    "CREATE INDEX sales_cashier_day ON sales(cashier_id, local_day)",

    // Lines keep the product's name, price and cost as they were at the sale.
    R"(CREATE TABLE sale_lines (
  id TEXT PRIMARY KEY,
  sale_id TEXT NOT NULL REFERENCES sales(id) ON DELETE CASCADE,
  line_no INTEGER NOT NULL,
  product_id TEXT REFERENCES products(id) ON DELETE SET NULL,
  name TEXT NOT NULL,
  unit_price DOUBLE PRECISION NOT NULL,
  cost_price DOUBLE PRECISION NOT NULL DEFAULT 0,
  quantity DOUBLE PRECISION NOT NULL,
  line_total DOUBLE PRECISION NOT NULL
))",
    "CREATE INDEX sale_lines_sale ON sale_lines(sale_id, line_no)",
    "CREATE INDEX sale_lines_product ON sale_lines(product_id)",

    R"(CREATE TABLE printers (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  type TEXT NOT NULL CHECK (type IN ('USB', 'NETWORK', 'BLUETOOTH')),
  host TEXT,
  port INTEGER,
  address TEXT,
  is_default INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
))",

    R"(CREATE TABLE activity_log (
  id TEXT PRIMARY KEY,
  actor_id TEXT,
  actor_name TEXT NOT NULL,
  action TEXT NOT NULL,
  terminal_id TEXT,
  metadata TEXT,
  created_at TEXT NOT NULL,
  created_ms BIGINT NOT NULL
))",
    "CREATE INDEX activity_log_created ON activity_log(created_ms)",
    // The audit trail is append-only in the database itself.
    R"(CREATE TRIGGER activity_log_no_update BEFORE UPDATE ON activity_log
BEGIN
  SELECT RAISE(ABORT, 'activity_log is append-only');
END)",
    R"(CREATE TRIGGER activity_log_no_delete BEFORE DELETE ON activity_log
BEGIN
  SELECT RAISE(ABORT, 'activity_log is append-only');
END)",

    R"(CREATE TABLE staff_profiles (
  user_id TEXT PRIMARY KEY REFERENCES users(id),
  phone TEXT,
  address TEXT,
  salary DOUBLE PRECISION,
  salary_frequency TEXT
    CHECK (salary_frequency IS NULL OR salary_frequency IN ('MONTHLY', 'WEEKLY', 'DAILY')),
  employment_date TEXT,
  guarantor_name TEXT,
  guarantor_phone TEXT,
  guarantor_address TEXT,
  guarantor_relationship TEXT,
  updated_at TEXT NOT NULL
))",

    R"(CREATE TABLE staff_payments (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  type TEXT NOT NULL CHECK (type IN ('SALARY', 'LOAN', 'DEBT', 'ADVANCE', 'REPAYMENT')),
  amount DOUBLE PRECISION NOT NULL,
  note TEXT,
  recorded_by_id TEXT,
  recorded_by_name TEXT NOT NULL,
  created_at TEXT NOT NULL,
  created_ms BIGINT NOT NULL
))",
    "CREATE INDEX staff_payments_user ON staff_payments(user_id, created_ms)",

    R"(CREATE TABLE attendance_policy (
  id TEXT PRIMARY KEY,
  resumption_time TEXT NOT NULL DEFAULT '08:00',
  checkout_time TEXT NOT NULL DEFAULT '17:00',
  late_grace_minutes INTEGER NOT NULL DEFAULT 0,
  updated_at TEXT NOT NULL
))",

    R"(CREATE TABLE attendance_records (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  date TEXT NOT NULL,
  clock_in TEXT,
  clock_out TEXT,
  late INTEGER NOT NULL DEFAULT 0,
  early_departure INTEGER NOT NULL DEFAULT 0,
  staff_name TEXT NOT NULL,
  staff_code TEXT NOT NULL,
  created_ms BIGINT NOT NULL,
  UNIQUE (user_id, date)
))",
    "CREATE INDEX attendance_records_created ON attendance_records(created_ms)",
    "CREATE INDEX attendance_records_date ON attendance_records(date)",

    R"(CREATE TABLE rooms (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL UNIQUE,
  type TEXT,
  rate_per_night DOUBLE PRECISION NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'AVAILABLE' CHECK (status IN ('AVAILABLE', 'OCCUPIED', 'MAINTENANCE')),
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
))",

    R"(CREATE TABLE reservations (
  id TEXT PRIMARY KEY,
  room_id TEXT NOT NULL REFERENCES rooms(id),
  guest_name TEXT NOT NULL,
  guest_phone TEXT,
  check_in TEXT NOT NULL,
  check_out TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'BOOKED'
    CHECK (status IN ('BOOKED', 'CHECKED_IN', 'CHECKED_OUT', 'CANCELLED')),
  total_amount DOUBLE PRECISION NOT NULL DEFAULT 0,
  payment_method TEXT
    CHECK (payment_method IS NULL OR payment_method IN ('CASH', 'CARD', 'TRANSFER', 'SPLIT')),
  transfer_bank TEXT,
  notes TEXT,
  created_by_id TEXT REFERENCES users(id),
  created_by_name TEXT NOT NULL,
  created_at TEXT NOT NULL,
  created_ms BIGINT NOT NULL
))",
    "CREATE INDEX reservations_room ON reservations(room_id, status)",
    "CREATE INDEX reservations_created ON reservations(created_ms)",
};

// PostgreSQL has no RAISE in a trigger body: its triggers call functions.
// Row triggers don't see TRUNCATE, so the log refuses that too.
const std::vector<PostgresForm> kInitialSchemaPostgres = {
    {"CREATE TRIGGER activity_log_no_update",
     {R"(CREATE FUNCTION activity_log_refuse_change() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  RAISE EXCEPTION 'activity_log is append-only';
END
$$)",
      "CREATE TRIGGER activity_log_no_update BEFORE UPDATE ON activity_log "
      "FOR EACH ROW EXECUTE FUNCTION activity_log_refuse_change()",
      "CREATE TRIGGER activity_log_no_truncate BEFORE TRUNCATE ON activity_log "
      "FOR EACH STATEMENT EXECUTE FUNCTION activity_log_refuse_change()"}},
    {"CREATE TRIGGER activity_log_no_delete",
     {"CREATE TRIGGER activity_log_no_delete BEFORE DELETE ON activity_log "
      "FOR EACH ROW EXECUTE FUNCTION activity_log_refuse_change()"}},
};

const std::vector<PostgresForm> kCatalogueChangesPostgres = {
    {"CREATE TRIGGER products_changed_insert",
     {R"(CREATE FUNCTION products_changed() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  reached BIGINT;
BEGIN
  UPDATE catalogue_version SET version = version + 1 WHERE id = 1 RETURNING version INTO reached;
  IF TG_OP = 'DELETE' THEN
    INSERT INTO catalogue_changes (product_id, version, removed) VALUES (OLD.id, reached, 1)
      ON CONFLICT (product_id) DO UPDATE SET version = excluded.version, removed = 1;
    RETURN OLD;
  END IF;
  INSERT INTO catalogue_changes (product_id, version, removed) VALUES (NEW.id, reached, 0)
    ON CONFLICT (product_id) DO UPDATE SET version = excluded.version, removed = 0;
  RETURN NEW;
END
$$)",
      "CREATE TRIGGER products_changed_insert AFTER INSERT ON products "
      "FOR EACH ROW EXECUTE FUNCTION products_changed()"}},
    {"CREATE TRIGGER products_changed_update",
     {"CREATE TRIGGER products_changed_update AFTER UPDATE ON products "
      "FOR EACH ROW EXECUTE FUNCTION products_changed()"}},
    {"CREATE TRIGGER products_changed_delete",
     {"CREATE TRIGGER products_changed_delete AFTER DELETE ON products "
      "FOR EACH ROW EXECUTE FUNCTION products_changed()"}},
};

// One function keeps the cashier-day figure for all three triggers. Cents round half away from
// zero as SQLite's ROUND does, so they go through numeric (a double rounds half to even).
const std::vector<PostgresForm> kCashierDayTotalsPostgres = {
    {"INSERT INTO cashier_day_totals",
     {"INSERT INTO cashier_day_totals (cashier_id, local_day, total_cents) "
      "SELECT cashier_id, local_day, SUM(CAST(ROUND(CAST(total * 100 AS numeric)) AS bigint)) "
      "FROM sales WHERE status = 'COMPLETED' AND cashier_id IS NOT NULL "
      "GROUP BY cashier_id, local_day"}},
    {"CREATE TRIGGER sales_day_total_insert",
     {R"(CREATE FUNCTION sales_day_total_change() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP IN ('UPDATE', 'DELETE') AND OLD.status = 'COMPLETED'
     AND OLD.cashier_id IS NOT NULL THEN
    UPDATE cashier_day_totals
      SET total_cents = total_cents - CAST(ROUND(CAST(OLD.total * 100 AS numeric)) AS bigint)
      WHERE cashier_id = OLD.cashier_id AND local_day = OLD.local_day;
  END IF;
  IF TG_OP IN ('INSERT', 'UPDATE') AND NEW.status = 'COMPLETED'
     AND NEW.cashier_id IS NOT NULL THEN
    INSERT INTO cashier_day_totals (cashier_id, local_day, total_cents)
      VALUES (NEW.cashier_id, NEW.local_day,
              CAST(ROUND(CAST(NEW.total * 100 AS numeric)) AS bigint))
      ON CONFLICT (cashier_id, local_day) DO UPDATE
      SET total_cents = cashier_day_totals.total_cents + excluded.total_cents;
  END IF;
  RETURN NULL;
END
$$)",
      "CREATE TRIGGER sales_day_total_insert AFTER INSERT ON sales "
      "FOR EACH ROW EXECUTE FUNCTION sales_day_total_change()"}},
    {"CREATE TRIGGER sales_day_total_update",
     {"CREATE TRIGGER sales_day_total_update "
      "AFTER UPDATE OF status, total, cashier_id, local_day ON sales "
      "FOR EACH ROW EXECUTE FUNCTION sales_day_total_change()"}},
    {"CREATE TRIGGER sales_day_total_delete",
     {"CREATE TRIGGER sales_day_total_delete AFTER DELETE ON sales "
      "FOR EACH ROW EXECUTE FUNCTION sales_day_total_change()"}},
};

// The tables whose changes go to the business's cloud, with their key column, parents before
// children (the order existing rows are queued in). Left out: sessions and login_failures (this
// install's sign-in state), catalogue_version, catalogue_changes (later catalogue_removals) and
// cashier_day_totals (derived here from the synced tables), schema_migrations and the outbox
// itself.
struct OutboxSource {
  const char* table;
  const char* key;
};
constexpr OutboxSource kOutboxSources[] = {
    {"tenants", "id"},
    {"settings", "id"},
    {"users", "id"},
    {"staff_profiles", "user_id"},
    {"staff_payments", "id"},
    {"categories", "id"},
    {"vendors", "id"},
    {"products", "id"},
    {"discount_rules", "id"},
    {"printers", "id"},
    {"attendance_policy", "id"},
    {"attendance_records", "id"},
    {"rooms", "id"},
    {"reservations", "id"},
    {"shifts", "id"},
    {"shift_cash_movements", "id"},
    {"held_sales", "id"},
    {"held_sale_lines", "id"},
    {"sales", "id"},
    {"sale_lines", "id"},
    {"sale_payments", "id"},
    {"sale_returns", "id"},
    {"sale_return_lines", "id"},
    {"activity_log", "id"},
};

// A settings update queues the row only when it touches a column the cloud keeps: the sync
// worker's own stamp (last_synced_at) and the sealed key would otherwise queue a change after
// every push.
constexpr const char* kSettingsSyncedColumns =
    "id, tenant_id, software_name, logo_url, favicon_url, theme_mode, accent_palette, "
    "business_profile, tax_rate, currency_symbol, offline_mode, cloud_sync_enabled, "
    "sync_interval_minutes, cloud_api_url, company_phone, company_email, company_website, "
    "return_policy, updated_at, require_open_shift";

// A random (version 4) UUID text, as SQLite can make one in a column default.
constexpr const char* kSqliteRandomUuid =
    "lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4' || "
    "substr(lower(hex(randomblob(2))), 2) || '-' || substr('89ab', 1 + (random() & 3), 1) || "
    "substr(lower(hex(randomblob(2))), 2) || '-' || lower(hex(randomblob(6)))";

std::vector<std::string> outboxStatements() {
  std::vector<std::string> out = {std::string(R"(CREATE TABLE sync_outbox (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE DEFAULT ()") +
                                      kSqliteRandomUuid + R"(),
  table_name TEXT NOT NULL,
  row_id TEXT NOT NULL,
  op TEXT NOT NULL CHECK (op IN ('UPSERT', 'DELETE')),
  created_ms BIGINT NOT NULL DEFAULT (CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)),
  sent_ms BIGINT
))",
                                  "CREATE INDEX sync_outbox_sent ON sync_outbox(sent_ms, seq)",
                                  "ALTER TABLE settings ADD COLUMN cloud_sync_key_sealed TEXT"};
  for (const OutboxSource& source : kOutboxSources) {
    const std::string table = source.table;
    const std::string key = source.key;
    const std::string updateOf =
        table == "settings" ? std::string(" OF ") + kSettingsSyncedColumns : "";
    out.push_back("CREATE TRIGGER " + table + "_outbox_insert AFTER INSERT ON " + table +
                  "\nBEGIN\n  INSERT INTO sync_outbox (table_name, row_id, op) VALUES ('" + table +
                  "', NEW." + key + ", 'UPSERT');\nEND");
    out.push_back("CREATE TRIGGER " + table + "_outbox_update AFTER UPDATE" + updateOf + " ON " +
                  table + "\nBEGIN\n  INSERT INTO sync_outbox (table_name, row_id, op) VALUES ('" +
                  table + "', NEW." + key + ", 'UPSERT');\nEND");
    out.push_back("CREATE TRIGGER " + table + "_outbox_delete AFTER DELETE ON " + table +
                  "\nBEGIN\n  INSERT INTO sync_outbox (table_name, row_id, op) VALUES ('" + table +
                  "', OLD." + key + ", 'DELETE');\nEND");
  }
  // What was stored before the outbox existed goes to the cloud too.
  for (const OutboxSource& source : kOutboxSources) {
    out.push_back(std::string("INSERT INTO sync_outbox (table_name, row_id, op) SELECT '") +
                  source.table + "', " + source.key + ", 'UPSERT' FROM " + source.table +
                  " ORDER BY " + source.key);
  }
  return out;
}

// A time-ordered UUID text (version 7 layout: the millisecond first) from the statement's clock.
constexpr const char* kSqliteTimeOrderedUuid =
    "printf('%08x-%04x-7%03x-%04x-%012x', "
    "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER) >> 16, "
    "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER) & 65535, random() & 4095, "
    "32768 | (random() & 16383), random() & 281474976710655)";

// The outbox triggers again, each giving its entry a time-ordered id: a random one lands on a
// random page of the ids' index, one more page written per change once the outbox is large.
// PostgreSQL keeps its triggers (every statement has an empty form there).
Migration outboxTimeOrderedIds(int version) {
  Migration out{version, "sync_outbox_time_ordered_ids", {}, {}};
  for (const OutboxSource& source : kOutboxSources) {
    const std::string table = source.table;
    const std::string key = source.key;
    for (const char* op : {"insert", "update", "delete"}) {
      const std::string name = table + "_outbox_" + op;
      const bool removal = op == std::string("delete");
      const bool update = op == std::string("update");
      std::string when = removal ? "AFTER DELETE" : update ? "AFTER UPDATE" : "AFTER INSERT";
      if (update && table == "settings") when += std::string(" OF ") + kSettingsSyncedColumns;
      // The catalogue's version stamp alone is no change to send.
      const std::string condition = update && table == "products"
                                        ? "\nWHEN NEW.catalogue_version IS OLD.catalogue_version"
                                        : "";
      const std::string drop = "DROP TRIGGER " + name;
      const std::string create = "CREATE TRIGGER " + name + " ";
      out.statements.push_back(drop);
      out.statements.push_back(create + when + " ON " + table + condition +
                               "\nBEGIN\n  INSERT INTO sync_outbox (id, table_name, row_id, op) "
                               "VALUES (" +
                               kSqliteTimeOrderedUuid + ", '" + table + "', " +
                               (removal ? "OLD." : "NEW.") + key + ", '" +
                               (removal ? "DELETE" : "UPSERT") + "');\nEND");
      out.postgres.push_back({drop, {}});
      out.postgres.push_back({create, {}});
    }
  }
  return out;
}

// Storing the answer a retried request gets back is no change for the cloud: it happens in the
// transaction that queued the row, and the answer stays on this install.
Migration keptAnswersQueueNothing(int version) {
  Migration out{version, "kept_answers_queue_nothing", {}, {}};
  for (const char* table : {"sales", "sale_returns"}) {
    const std::string name = std::string(table) + "_outbox_update";
    const std::string drop = "DROP TRIGGER " + name;
    const std::string create = "CREATE TRIGGER " + name + " ";
    out.statements.push_back(drop);
    out.statements.push_back(create + "AFTER UPDATE ON " + table +
                             "\nWHEN NEW.idempotency_answer IS OLD.idempotency_answer"
                             "\nBEGIN\n  INSERT INTO sync_outbox (id, table_name, row_id, op) "
                             "VALUES (" +
                             kSqliteTimeOrderedUuid + ", '" + table + "', NEW.id, 'UPSERT');\nEND");
    out.postgres.push_back({drop, {drop + " ON " + table}});
    out.postgres.push_back({create,
                            {create + "AFTER UPDATE ON " + table +
                             " FOR EACH ROW WHEN (NEW.idempotency_answer IS NOT DISTINCT FROM "
                             "OLD.idempotency_answer) EXECUTE FUNCTION sync_outbox_record('id')"}});
  }
  return out;
}

// Money taken for a room stay, one row per payment: at booking and at check-out, each on its
// own day, in its own method and in the shift of the till that took it, so that takings count
// it when it is taken rather than when the stay was booked. The reservation keeps the price;
// what is due is the price less these rows. Rows are only ever added. A closed shift keeps the
// cash it took for rooms beside its sales' cash.
Migration bookingPayments(int version) {
  Migration out{version,
                "booking_payments",
                {R"(CREATE TABLE booking_payments (
  id TEXT PRIMARY KEY,
  reservation_id TEXT NOT NULL REFERENCES reservations(id),
  amount DOUBLE PRECISION NOT NULL CHECK (amount > 0),
  method TEXT NOT NULL CHECK (method IN ('CASH', 'CARD', 'TRANSFER')),
  transfer_bank TEXT,
  taken_at TEXT NOT NULL CHECK (taken_at IN ('BOOKING', 'CHECK_OUT')),
  user_id TEXT REFERENCES users(id),
  user_name TEXT NOT NULL,
  terminal_id TEXT,
  shift_id TEXT REFERENCES shifts(id),
  created_at TEXT NOT NULL,
  created_ms BIGINT NOT NULL,
  local_day TEXT NOT NULL
))",
                 "CREATE INDEX booking_payments_reservation ON booking_payments(reservation_id)",
                 "CREATE INDEX booking_payments_day ON booking_payments(local_day)",
                 "CREATE INDEX booking_payments_shift ON booking_payments(shift_id)",
                 "ALTER TABLE shifts ADD COLUMN booking_cash DOUBLE PRECISION"},
                {}};
  // The new table goes to the cloud as the other shop rows do.
  for (const char* op : {"insert", "update", "delete"}) {
    const bool removal = op == std::string("delete");
    const std::string when = removal                       ? "AFTER DELETE"
                             : op == std::string("update") ? "AFTER UPDATE"
                                                           : "AFTER INSERT";
    const std::string create = "CREATE TRIGGER booking_payments_outbox_" + std::string(op) + " ";
    out.statements.push_back(create + when +
                             " ON booking_payments\nBEGIN\n  INSERT INTO sync_outbox (id, "
                             "table_name, row_id, op) VALUES (" +
                             kSqliteTimeOrderedUuid + ", 'booking_payments', " +
                             (removal ? "OLD." : "NEW.") + "id, '" +
                             (removal ? "DELETE" : "UPSERT") + "');\nEND");
    out.postgres.push_back({create,
                            {create + when +
                             " ON booking_payments FOR EACH ROW EXECUTE FUNCTION "
                             "sync_outbox_record('id')"}});
  }
  return out;
}

// PostgreSQL makes the ids and times itself, and one trigger function serves every table: its
// argument names the key column.
std::vector<PostgresForm> outboxPostgresForms() {
  std::vector<PostgresForm> out = {
      {"CREATE TABLE sync_outbox",
       {R"(CREATE TABLE sync_outbox (
  seq BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  id TEXT NOT NULL UNIQUE DEFAULT CAST(gen_random_uuid() AS TEXT),
  table_name TEXT NOT NULL,
  row_id TEXT NOT NULL,
  op TEXT NOT NULL CHECK (op IN ('UPSERT', 'DELETE')),
  created_ms BIGINT NOT NULL DEFAULT CAST(EXTRACT(EPOCH FROM clock_timestamp()) * 1000 AS BIGINT),
  sent_ms BIGINT
))",
        R"(CREATE FUNCTION sync_outbox_record() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'DELETE' THEN
    INSERT INTO sync_outbox (table_name, row_id, op)
      VALUES (TG_TABLE_NAME, to_jsonb(OLD) ->> TG_ARGV[0], 'DELETE');
  ELSE
    INSERT INTO sync_outbox (table_name, row_id, op)
      VALUES (TG_TABLE_NAME, to_jsonb(NEW) ->> TG_ARGV[0], 'UPSERT');
  END IF;
  RETURN NULL;
END
$$)"}}};
  for (const OutboxSource& source : kOutboxSources) {
    const std::string table = source.table;
    const std::string call =
        " FOR EACH ROW EXECUTE FUNCTION sync_outbox_record('" + std::string(source.key) + "')";
    const std::string updateOf =
        table == "settings" ? std::string(" OF ") + kSettingsSyncedColumns : "";
    for (const char* op : {"insert", "update", "delete"}) {
      const std::string name = "CREATE TRIGGER " + table + "_outbox_" + op + " ";
      std::string when = op == std::string("insert")   ? "AFTER INSERT"
                         : op == std::string("update") ? "AFTER UPDATE" + updateOf
                                                       : "AFTER DELETE";
      out.push_back({name, {name + when + " ON " + table + call}});
    }
  }
  return out;
}

// PostgreSQL stamps the version into the row before it is written, so a change writes the row
// once; a removal is recorded after the row is gone.
const std::vector<PostgresForm> kCatalogueVersionOnProductsPostgres = {
    {"DROP TRIGGER products_changed_insert", {"DROP TRIGGER products_changed_insert ON products"}},
    {"DROP TRIGGER products_changed_update", {"DROP TRIGGER products_changed_update ON products"}},
    {"DROP TRIGGER products_changed_delete",
     {"DROP TRIGGER products_changed_delete ON products", "DROP FUNCTION products_changed()"}},
    {"DROP TRIGGER products_outbox_update", {"DROP TRIGGER products_outbox_update ON products"}},
    {"CREATE TRIGGER products_changed_insert",
     {R"(CREATE FUNCTION products_stamp_version() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE catalogue_version SET version = version + 1 WHERE id = 1
    RETURNING version INTO NEW.catalogue_version;
  IF TG_OP = 'INSERT' THEN
    DELETE FROM catalogue_removals WHERE product_id = NEW.id;
  END IF;
  RETURN NEW;
END
$$)",
      "CREATE TRIGGER products_changed_insert BEFORE INSERT ON products "
      "FOR EACH ROW EXECUTE FUNCTION products_stamp_version()"}},
    {"CREATE TRIGGER products_changed_update",
     {"CREATE TRIGGER products_changed_update BEFORE UPDATE ON products "
      "FOR EACH ROW EXECUTE FUNCTION products_stamp_version()"}},
    {"CREATE TRIGGER products_changed_delete",
     {R"(CREATE FUNCTION products_removed() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  reached BIGINT;
BEGIN
  UPDATE catalogue_version SET version = version + 1 WHERE id = 1 RETURNING version INTO reached;
  INSERT INTO catalogue_removals (product_id, version) VALUES (OLD.id, reached)
    ON CONFLICT (product_id) DO UPDATE SET version = excluded.version;
  RETURN NULL;
END
$$)",
      "CREATE TRIGGER products_changed_delete AFTER DELETE ON products "
      "FOR EACH ROW EXECUTE FUNCTION products_removed()"}},
    {"CREATE TRIGGER products_outbox_update",
     {"CREATE TRIGGER products_outbox_update AFTER UPDATE ON products "
      "FOR EACH ROW EXECUTE FUNCTION sync_outbox_record('id')"}},
};

// Every change of a tracked product's stock is a movement; the product's stock is their sum.
// Movements are never changed or removed, and each one goes to the cloud once.
const std::vector<std::string> kStockMovements = {
    R"(CREATE TABLE stock_movements (
  id TEXT PRIMARY KEY,
  product_id TEXT NOT NULL,
  quantity DOUBLE PRECISION NOT NULL,
  kind TEXT NOT NULL
    CHECK (kind IN ('OPENING', 'SALE', 'VOID', 'RETURN', 'RECEIVED', 'COUNT', 'ADJUSTMENT')),
  reason TEXT,
  document_type TEXT,
  document_id TEXT,
  user_id TEXT,
  user_name TEXT,
  created_at TEXT NOT NULL,
  created_ms BIGINT NOT NULL,
  stock_after DOUBLE PRECISION NOT NULL
))",
    "CREATE INDEX stock_movements_product ON stock_movements(product_id, created_ms)",
    R"(CREATE TRIGGER stock_movements_no_update BEFORE UPDATE ON stock_movements
BEGIN
  SELECT RAISE(ABORT, 'stock_movements is append-only');
END)",
    R"(CREATE TRIGGER stock_movements_no_delete BEFORE DELETE ON stock_movements
BEGIN
  SELECT RAISE(ABORT, 'stock_movements is append-only');
END)",
    std::string("CREATE TRIGGER stock_movements_outbox_insert AFTER INSERT ON stock_movements"
                "\nBEGIN\n  INSERT INTO sync_outbox (id, table_name, row_id, op) VALUES (") +
        kSqliteTimeOrderedUuid + ", 'stock_movements', NEW.id, 'UPSERT');\nEND",
};

const std::vector<PostgresForm> kStockMovementsPostgres = {
    {"CREATE TRIGGER stock_movements_no_update",
     {R"(CREATE FUNCTION stock_movements_refuse_change() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  RAISE EXCEPTION 'stock_movements is append-only';
END
$$)",
      "CREATE TRIGGER stock_movements_no_update BEFORE UPDATE ON stock_movements "
      "FOR EACH ROW EXECUTE FUNCTION stock_movements_refuse_change()",
      "CREATE TRIGGER stock_movements_no_truncate BEFORE TRUNCATE ON stock_movements "
      "FOR EACH STATEMENT EXECUTE FUNCTION stock_movements_refuse_change()"}},
    {"CREATE TRIGGER stock_movements_no_delete",
     {"CREATE TRIGGER stock_movements_no_delete BEFORE DELETE ON stock_movements "
      "FOR EACH ROW EXECUTE FUNCTION stock_movements_refuse_change()"}},
    {"CREATE TRIGGER stock_movements_outbox_insert",
     {"CREATE TRIGGER stock_movements_outbox_insert AFTER INSERT ON stock_movements "
      "FOR EACH ROW EXECUTE FUNCTION sync_outbox_record('id')"}},
};

// The stock documents' rows go to the cloud when they are made and, for the tables in `changing`,
// when they change; each trigger gives its entry a time-ordered id, as the others do.
void queueStockRows(std::vector<std::string>& out, std::initializer_list<const char*> made,
                    std::initializer_list<const char*> changing) {
  const auto queue = [&](const std::string& table, const std::string& op) {
    std::string name = table + "_outbox_";
    for (const char c : op) name += static_cast<char>(std::tolower(c));
    out.push_back("CREATE TRIGGER " + name + " AFTER " + op + " ON " + table +
                  "\nBEGIN\n  INSERT INTO sync_outbox (id, table_name, row_id, op) VALUES (" +
                  kSqliteTimeOrderedUuid + ", '" + table + "', NEW.id, 'UPSERT');\nEND");
  };
  for (const char* table : made) queue(table, "INSERT");
  for (const char* table : changing) queue(table, "UPDATE");
}

void queueStockRowsPostgres(std::vector<PostgresForm>& out, std::initializer_list<const char*> made,
                            std::initializer_list<const char*> changing) {
  const auto queue = [&](const std::string& table, const std::string& op) {
    const std::string name = "CREATE TRIGGER " + table + "_outbox_" + op;
    const std::string when = op == "insert" ? " AFTER INSERT" : " AFTER UPDATE";
    out.push_back({name + " ",
                   {name + when + " ON " + table +
                    " FOR EACH ROW EXECUTE FUNCTION sync_outbox_record('id')"}});
  };
  for (const char* table : made) queue(table, "insert");
  for (const char* table : changing) queue(table, "update");
}

// Deliveries from vendors and shelf counts: the documents that RECEIVED and COUNT movements
// belong to. A delivery is never changed once stored; a count changes until it is posted.
std::vector<std::string> deliveriesAndCounts() {
  std::vector<std::string> out = {
      R"(CREATE TABLE deliveries (
  id TEXT PRIMARY KEY,
  vendor_id TEXT NOT NULL REFERENCES vendors(id),
  vendor_name TEXT NOT NULL,
  invoice_number TEXT,
  note TEXT,
  line_count INTEGER NOT NULL,
  total_cost DOUBLE PRECISION NOT NULL,
  created_by_id TEXT,
  created_by_name TEXT NOT NULL,
  created_at TEXT NOT NULL,
  created_ms BIGINT NOT NULL
))",
      "CREATE INDEX deliveries_created ON deliveries(created_ms, id)",
      R"(CREATE TABLE delivery_lines (
  id TEXT PRIMARY KEY,
  delivery_id TEXT NOT NULL REFERENCES deliveries(id),
  line_no INTEGER NOT NULL,
  product_id TEXT NOT NULL,
  product_name TEXT NOT NULL,
  quantity DOUBLE PRECISION NOT NULL,
  unit_cost DOUBLE PRECISION NOT NULL,
  line_total DOUBLE PRECISION NOT NULL
))",
      "CREATE INDEX delivery_lines_delivery ON delivery_lines(delivery_id, line_no)",
      R"(CREATE TABLE stock_counts (
  id TEXT PRIMARY KEY,
  scope TEXT NOT NULL CHECK (scope IN ('ALL', 'CATEGORY', 'VENDOR')),
  scope_id TEXT,
  scope_name TEXT,
  status TEXT NOT NULL DEFAULT 'OPEN' CHECK (status IN ('OPEN', 'POSTED')),
  created_by_id TEXT,
  created_by_name TEXT NOT NULL,
  created_at TEXT NOT NULL,
  created_ms BIGINT NOT NULL,
  posted_by_name TEXT,
  posted_at TEXT
))",
      R"(CREATE TABLE stock_count_lines (
  id TEXT PRIMARY KEY,
  count_id TEXT NOT NULL REFERENCES stock_counts(id),
  product_id TEXT NOT NULL,
  product_name TEXT NOT NULL,
  unit_cost DOUBLE PRECISION NOT NULL,
  counted DOUBLE PRECISION,
  expected_at_entry DOUBLE PRECISION,
  entered_ms BIGINT,
  UNIQUE (count_id, product_id)
))",
  };
  queueStockRows(out, {"deliveries", "delivery_lines", "stock_counts", "stock_count_lines"},
                 {"stock_counts", "stock_count_lines"});
  return out;
}

// Each shop's takings per local day, as its z-report counts them: sales unless voided (a split
// sale under each part's method), refunds on the day given. Rows "shop_id, local_day, sales,
// total, refund_count, refunds, cash, card, transfer" to be summed by shop and day. The cloud keeps
// them up to date with the same query narrowed to the days a batch touched (cloud/shop_days.cpp).
const char* const kShopDayFigures =
    "SELECT shop_id, local_day, SUM(sales), SUM(total), SUM(refund_count), SUM(refunds), "
    "SUM(cash), SUM(card), SUM(transfer) FROM ("
    "SELECT shop_id, local_day, COUNT(*) AS sales, SUM(total) AS total, 0 AS refund_count, "
    "0.0 AS refunds, "
    "SUM(CASE WHEN split_payment = 0 AND payment_method = 'CASH' THEN total ELSE 0 END) AS cash, "
    "SUM(CASE WHEN split_payment = 0 AND payment_method = 'CARD' THEN total ELSE 0 END) AS card, "
    "SUM(CASE WHEN split_payment = 0 AND payment_method = 'TRANSFER' THEN total ELSE 0 END) "
    "AS transfer FROM cloud_sales WHERE status <> 'VOIDED' GROUP BY shop_id, local_day "
    "UNION ALL SELECT s.shop_id, s.local_day, 0, 0.0, 0, 0.0, "
    "SUM(CASE WHEN p.method = 'CASH' THEN p.applied_amount ELSE 0 END), "
    "SUM(CASE WHEN p.method = 'CARD' THEN p.applied_amount ELSE 0 END), "
    "SUM(CASE WHEN p.method = 'TRANSFER' THEN p.applied_amount ELSE 0 END) "
    "FROM cloud_sale_payments p JOIN cloud_sales s ON s.shop_id = p.shop_id AND s.id = p.sale_id "
    "WHERE s.status = 'COMPLETED' AND s.split_payment = 1 GROUP BY s.shop_id, s.local_day "
    "UNION ALL SELECT shop_id, local_day, 0, 0.0, COUNT(*), SUM(refund_total), 0.0, 0.0, 0.0 "
    "FROM cloud_sale_returns WHERE local_day IS NOT NULL GROUP BY shop_id, local_day) figures";

std::vector<PostgresForm> deliveriesAndCountsPostgres() {
  std::vector<PostgresForm> out;
  queueStockRowsPostgres(out, {"deliveries", "delivery_lines", "stock_counts", "stock_count_lines"},
                         {"stock_counts", "stock_count_lines"});
  return out;
}

// Orders placed with vendors, and what each delivery received against them.
std::vector<std::string> purchaseOrders() {
  std::vector<std::string> out = {
      R"(CREATE TABLE purchase_orders (
  id TEXT PRIMARY KEY,
  vendor_id TEXT NOT NULL REFERENCES vendors(id),
  vendor_name TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'OPEN' CHECK (status IN ('OPEN', 'RECEIVED', 'CLOSED')),
  note TEXT,
  created_by_id TEXT,
  created_by_name TEXT NOT NULL,
  created_at TEXT NOT NULL,
  created_ms BIGINT NOT NULL,
  closed_by_name TEXT,
  closed_at TEXT
))",
      "CREATE INDEX purchase_orders_created ON purchase_orders(created_ms, id)",
      R"(CREATE TABLE purchase_order_lines (
  id TEXT PRIMARY KEY,
  order_id TEXT NOT NULL REFERENCES purchase_orders(id),
  line_no INTEGER NOT NULL,
  product_id TEXT NOT NULL,
  product_name TEXT NOT NULL,
  quantity_ordered DOUBLE PRECISION NOT NULL,
  unit_cost DOUBLE PRECISION NOT NULL,
  quantity_received DOUBLE PRECISION NOT NULL DEFAULT 0,
  UNIQUE (order_id, product_id)
))",
      "ALTER TABLE deliveries ADD COLUMN order_id TEXT REFERENCES purchase_orders(id)",
  };
  queueStockRows(out, {"purchase_orders", "purchase_order_lines"},
                 {"purchase_orders", "purchase_order_lines"});
  return out;
}

std::vector<PostgresForm> purchaseOrdersPostgres() {
  std::vector<PostgresForm> out;
  queueStockRowsPostgres(out, {"purchase_orders", "purchase_order_lines"},
                         {"purchase_orders", "purchase_order_lines"});
  return out;
}

// A pharmacy keeps stock per batch with its expiry date; a sale records the batches it took from,
// so a return or a void puts the goods back where they came from. A product's batch and expiry
// fields already on file become its first batch.
std::vector<std::string> stockBatches() {
  std::vector<std::string> out = {
      R"(CREATE TABLE stock_batches (
  id TEXT PRIMARY KEY,
  product_id TEXT NOT NULL,
  batch_number TEXT NOT NULL,
  expiry_date TEXT NOT NULL,
  quantity DOUBLE PRECISION NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  UNIQUE (product_id, batch_number)
))",
      "CREATE INDEX stock_batches_expiry ON stock_batches(product_id, expiry_date)",
      "ALTER TABLE stock_movements ADD COLUMN batch_id TEXT",
      R"(CREATE TABLE sale_line_batches (
  id TEXT PRIMARY KEY,
  sale_line_id TEXT NOT NULL,
  batch_id TEXT NOT NULL,
  part_no INTEGER NOT NULL,
  quantity DOUBLE PRECISION NOT NULL,
  returned DOUBLE PRECISION NOT NULL DEFAULT 0
))",
      "CREATE INDEX sale_line_batches_line ON sale_line_batches(sale_line_id, part_no)",
      std::string("INSERT INTO stock_batches (id, product_id, batch_number, expiry_date, quantity, "
                  "created_at) SELECT ") +
          kSqliteRandomUuid +
          ", id, batch_number, substr(expiry_date, 1, 10), stock_qty, updated_at FROM products "
          "WHERE unlimited_stock = 0 AND stock_qty > 0 AND batch_number IS NOT NULL AND "
          "batch_number <> '' AND expiry_date IS NOT NULL",
  };
  queueStockRows(out, {"stock_batches", "sale_line_batches"},
                 {"stock_batches", "sale_line_batches"});
  return out;
}

std::vector<PostgresForm> stockBatchesPostgres() {
  std::vector<PostgresForm> out = {
      {"INSERT INTO stock_batches",
       {"INSERT INTO stock_batches (id, product_id, batch_number, expiry_date, quantity, "
        "created_at) SELECT CAST(gen_random_uuid() AS TEXT), id, batch_number, "
        "substr(expiry_date, 1, 10), stock_qty, updated_at FROM products WHERE unlimited_stock = 0 "
        "AND stock_qty > 0 AND batch_number IS NOT NULL AND batch_number <> '' AND expiry_date IS "
        "NOT NULL"}}};
  queueStockRowsPostgres(out, {"stock_batches", "sale_line_batches"},
                         {"stock_batches", "sale_line_batches"});
  return out;
}

// Each tracked product starts its ledger with what it holds when the ledger begins.
void writeOpeningMovements(soci::session& sql) {
  const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  const std::string at = isoLocal(nowMs);
  std::vector<std::pair<std::string, double>> held;
  {
    KeptStatement q(sql,
                    "SELECT id, stock_qty FROM products WHERE unlimited_stock = 0 AND "
                    "stock_qty <> 0 ORDER BY id");
    while (q.step()) held.emplace_back(q.text(0), q.number(1));
  }
  const long long ms = nowMs;
  for (const auto& [id, qty] : held) {
    const std::string movementId = newId();
    sql << "INSERT INTO stock_movements (id, product_id, quantity, kind, reason, created_at, "
           "created_ms, stock_after) VALUES (:id, :product, :qty, 'OPENING', "
           "'Stock when the ledger began', :at, :ms, :after)",
        soci::use(movementId), soci::use(id), soci::use(qty), soci::use(at), soci::use(ms),
        soci::use(qty);
  }
}

const std::vector<Migration> kMigrations = {
    {1, "initial_schema", kInitialSchema, kInitialSchemaPostgres},
    // The log is read newest first with the id as tie-breaker; one index serves both.
    {2,
     "activity_log_order",
     {"DROP INDEX activity_log_created",
      "CREATE INDEX activity_log_created ON activity_log(created_ms, id)"}},
    // A sale carries the key its till gave the cart, with a digest of the request and the first
    // answer, so a repeated request answers the stored sale instead of storing another. A held
    // sale keeps its cart's key for the sale it becomes. A sale line records whether it took
    // stock, so a void gives back only what was taken. Lines stored before this knew only the
    // product's tracking of today.
    {3,
     "sale_idempotency_and_stock_taken",
     {"ALTER TABLE sales ADD COLUMN idempotency_key TEXT",
      "ALTER TABLE sales ADD COLUMN idempotency_request TEXT",
      "ALTER TABLE sales ADD COLUMN idempotency_answer TEXT",
      "CREATE UNIQUE INDEX sales_idempotency_key ON sales(idempotency_key)",
      "ALTER TABLE held_sales ADD COLUMN idempotency_key TEXT",
      "ALTER TABLE sale_lines ADD COLUMN stock_taken INTEGER NOT NULL DEFAULT 0",
      "UPDATE sale_lines SET stock_taken = 1 WHERE product_id IN "
      "(SELECT id FROM products WHERE unlimited_stock = 0)"}},
    // The log becomes a hash chain (see activity_log.h). Only an entry not
    // yet linked may be updated, once, to link it.
    {4,
     "activity_log_chain",
     {"ALTER TABLE activity_log ADD COLUMN seq BIGINT",
      "ALTER TABLE activity_log ADD COLUMN hash TEXT",
      "CREATE UNIQUE INDEX activity_log_seq ON activity_log(seq)",
      "DROP TRIGGER activity_log_no_update",
      R"(CREATE TRIGGER activity_log_no_update BEFORE UPDATE ON activity_log
WHEN OLD.hash IS NOT NULL
BEGIN
  SELECT RAISE(ABORT, 'activity_log is append-only');
END)"},
     {{"DROP TRIGGER activity_log_no_update",
       {"DROP TRIGGER activity_log_no_update ON activity_log"}},
      {"CREATE TRIGGER activity_log_no_update",
       {"CREATE TRIGGER activity_log_no_update BEFORE UPDATE ON activity_log "
        "FOR EACH ROW WHEN (OLD.hash IS NOT NULL) EXECUTE FUNCTION "
        "activity_log_refuse_change()"}}}},
    // Every product change bumps one catalogue version and records the product against it, so a
    // till can ask for what changed since the version it holds. Triggers catch every writer
    // (product edits, stock moved by sales and voids, links cleared by deletions).
    {5,
     "catalogue_changes",
     {R"(CREATE TABLE catalogue_version (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  version BIGINT NOT NULL
))",
      "INSERT INTO catalogue_version (id, version) VALUES (1, 0)",
      R"(CREATE TABLE catalogue_changes (
  product_id TEXT PRIMARY KEY,
  version BIGINT NOT NULL,
  removed INTEGER NOT NULL
))",
      "CREATE INDEX catalogue_changes_version ON catalogue_changes(version)",
      R"(CREATE TRIGGER products_changed_insert AFTER INSERT ON products
BEGIN
  UPDATE catalogue_version SET version = version + 1 WHERE id = 1;
  INSERT INTO catalogue_changes (product_id, version, removed)
    VALUES (NEW.id, (SELECT version FROM catalogue_version WHERE id = 1), 0)
    ON CONFLICT (product_id) DO UPDATE SET version = excluded.version, removed = 0;
END)",
      R"(CREATE TRIGGER products_changed_update AFTER UPDATE ON products
BEGIN
  UPDATE catalogue_version SET version = version + 1 WHERE id = 1;
  INSERT INTO catalogue_changes (product_id, version, removed)
    VALUES (NEW.id, (SELECT version FROM catalogue_version WHERE id = 1), 0)
    ON CONFLICT (product_id) DO UPDATE SET version = excluded.version, removed = 0;
END)",
      R"(CREATE TRIGGER products_changed_delete AFTER DELETE ON products
BEGIN
  UPDATE catalogue_version SET version = version + 1 WHERE id = 1;
  INSERT INTO catalogue_changes (product_id, version, removed)
    VALUES (OLD.id, (SELECT version FROM catalogue_version WHERE id = 1), 1)
    ON CONFLICT (product_id) DO UPDATE SET version = excluded.version, removed = 1;
END)"},
     kCatalogueChangesPostgres},
    // Cash shifts per terminal with their cash movements; sales and returns made while a shift
    // is open belong to it. A split sale keeps its parts in sale_payments and its first part's
    // method in sales.payment_method, whose check predates split payments. Returns keep what
    // each line refunded, so later returns and the last one can settle to the sale's total.
    {6,
     "returns_split_payments_shifts",
     {R"(CREATE TABLE shifts (
  id TEXT PRIMARY KEY,
  terminal_id TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'OPEN' CHECK (status IN ('OPEN', 'CLOSED')),
  opened_by_id TEXT REFERENCES users(id),
  opened_by_name TEXT NOT NULL,
  opened_at TEXT NOT NULL,
  opened_ms BIGINT NOT NULL,
  opening_float DOUBLE PRECISION NOT NULL,
  closed_by_id TEXT REFERENCES users(id),
  closed_by_name TEXT,
  closed_at TEXT,
  closed_ms BIGINT,
  closed_day TEXT,
  cash_sales DOUBLE PRECISION,
  cash_refunds DOUBLE PRECISION,
  cash_in DOUBLE PRECISION,
  cash_out DOUBLE PRECISION,
  expected_cash DOUBLE PRECISION,
  counted_cash DOUBLE PRECISION,
  over_short DOUBLE PRECISION,
  card_total DOUBLE PRECISION,
  transfer_total DOUBLE PRECISION,
  sales_count INTEGER,
  refund_count INTEGER
))",
      "CREATE UNIQUE INDEX shifts_one_open ON shifts(terminal_id) WHERE status = 'OPEN'",
      "CREATE INDEX shifts_closed ON shifts(closed_day, closed_ms)",
      R"(CREATE TABLE shift_cash_movements (
  id TEXT PRIMARY KEY,
  shift_id TEXT NOT NULL REFERENCES shifts(id),
  movement_type TEXT NOT NULL CHECK (movement_type IN ('IN', 'OUT')),
  amount DOUBLE PRECISION NOT NULL,
  reason TEXT NOT NULL,
  user_id TEXT REFERENCES users(id),
  user_name TEXT NOT NULL,
  created_at TEXT NOT NULL,
  created_ms BIGINT NOT NULL
))",
      "CREATE INDEX shift_cash_movements_shift ON shift_cash_movements(shift_id, created_ms)",
      "ALTER TABLE sales ADD COLUMN split_payment INTEGER NOT NULL DEFAULT 0",
      "ALTER TABLE sales ADD COLUMN shift_id TEXT REFERENCES shifts(id)",
      "CREATE INDEX sales_shift ON sales(shift_id)",
      R"(CREATE TABLE sale_payments (
  id TEXT PRIMARY KEY,
  sale_id TEXT NOT NULL REFERENCES sales(id) ON DELETE CASCADE,
  part_no INTEGER NOT NULL,
  method TEXT NOT NULL CHECK (method IN ('CASH', 'CARD', 'TRANSFER')),
  amount DOUBLE PRECISION NOT NULL,
  applied_amount DOUBLE PRECISION NOT NULL,
  transfer_bank TEXT
))",
      "CREATE INDEX sale_payments_sale ON sale_payments(sale_id, part_no)",
      R"(CREATE TABLE sale_returns (
  id TEXT PRIMARY KEY,
  sale_id TEXT NOT NULL REFERENCES sales(id),
  created_at TEXT NOT NULL,
  created_ms BIGINT NOT NULL,
  local_day TEXT NOT NULL,
  user_id TEXT REFERENCES users(id),
  user_name TEXT NOT NULL,
  terminal_id TEXT,
  shift_id TEXT REFERENCES shifts(id),
  refund_method TEXT NOT NULL CHECK (refund_method IN ('CASH', 'CARD', 'TRANSFER')),
  reason TEXT NOT NULL,
  consumption_charge DOUBLE PRECISION NOT NULL DEFAULT 0,
  refund_total DOUBLE PRECISION NOT NULL,
  tax_amount DOUBLE PRECISION NOT NULL DEFAULT 0,
  closes_sale INTEGER NOT NULL DEFAULT 0,
  idempotency_key TEXT,
  idempotency_request TEXT,
  idempotency_answer TEXT
))",
      "CREATE UNIQUE INDEX sale_returns_idempotency_key ON sale_returns(idempotency_key)",
      "CREATE INDEX sale_returns_sale ON sale_returns(sale_id, created_ms)",
      "CREATE INDEX sale_returns_day ON sale_returns(local_day)",
      "CREATE INDEX sale_returns_shift ON sale_returns(shift_id)",
      R"(CREATE TABLE sale_return_lines (
  id TEXT PRIMARY KEY,
  return_id TEXT NOT NULL REFERENCES sale_returns(id) ON DELETE CASCADE,
  sale_line_id TEXT NOT NULL REFERENCES sale_lines(id),
  line_no INTEGER NOT NULL,
  quantity DOUBLE PRECISION NOT NULL,
  refund_amount DOUBLE PRECISION NOT NULL,
  stock_returned INTEGER NOT NULL DEFAULT 0
))",
      "CREATE INDEX sale_return_lines_return ON sale_return_lines(return_id, line_no)",
      "CREATE INDEX sale_return_lines_line ON sale_return_lines(sale_line_id)",
      "ALTER TABLE settings ADD COLUMN require_open_shift INTEGER NOT NULL DEFAULT 0"}},
    // Each cashier's takings of a day as a running figure in cents, kept by triggers on every
    // writer of sales (sales, voids, restores), so a receipt reads it without summing the day.
    {7,
     "cashier_day_totals",
     {R"(CREATE TABLE cashier_day_totals (
  cashier_id TEXT NOT NULL,
  local_day TEXT NOT NULL,
  total_cents BIGINT NOT NULL,
  PRIMARY KEY (cashier_id, local_day)
))",
      "INSERT INTO cashier_day_totals (cashier_id, local_day, total_cents) "
      "SELECT cashier_id, local_day, SUM(CAST(ROUND(total * 100) AS INTEGER)) FROM sales "
      "WHERE status = 'COMPLETED' AND cashier_id IS NOT NULL GROUP BY cashier_id, local_day",
      R"(CREATE TRIGGER sales_day_total_insert AFTER INSERT ON sales
WHEN NEW.status = 'COMPLETED' AND NEW.cashier_id IS NOT NULL
BEGIN
  INSERT INTO cashier_day_totals (cashier_id, local_day, total_cents)
    VALUES (NEW.cashier_id, NEW.local_day, CAST(ROUND(NEW.total * 100) AS INTEGER))
    ON CONFLICT (cashier_id, local_day) DO UPDATE
    SET total_cents = total_cents + excluded.total_cents;
END)",
      R"(CREATE TRIGGER sales_day_total_update
AFTER UPDATE OF status, total, cashier_id, local_day ON sales
BEGIN
  UPDATE cashier_day_totals SET total_cents = total_cents - CAST(ROUND(OLD.total * 100) AS INTEGER)
    WHERE OLD.status = 'COMPLETED' AND cashier_id = OLD.cashier_id AND local_day = OLD.local_day;
  INSERT INTO cashier_day_totals (cashier_id, local_day, total_cents)
    SELECT NEW.cashier_id, NEW.local_day, CAST(ROUND(NEW.total * 100) AS INTEGER)
    WHERE NEW.status = 'COMPLETED' AND NEW.cashier_id IS NOT NULL
    ON CONFLICT (cashier_id, local_day) DO UPDATE
    SET total_cents = total_cents + excluded.total_cents;
END)",
      R"(CREATE TRIGGER sales_day_total_delete AFTER DELETE ON sales
WHEN OLD.status = 'COMPLETED' AND OLD.cashier_id IS NOT NULL
BEGIN
  UPDATE cashier_day_totals SET total_cents = total_cents - CAST(ROUND(OLD.total * 100) AS INTEGER)
    WHERE cashier_id = OLD.cashier_id AND local_day = OLD.local_day;
END)"},
     kCashierDayTotalsPostgres},
    // The business's cloud service: the shops paired with it (by a hash of their sync key), the
    // changes each has sent (so a change applied twice counts once), and a replica of each
    // shop's rows by (shop, table, row id) with the seq of the change that wrote it. A deleted
    // row stays as a marker carrying its seq, so an older change arriving late can't revive it.
    // Sales and the rows around them are also kept in columns, to list and total them quickly.
    {8,
     "cloud_service",
     {R"(CREATE TABLE cloud_shops (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  key_hash TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL,
  created_ms BIGINT NOT NULL,
  last_synced_at TEXT,
  last_synced_ms BIGINT,
  last_seq BIGINT NOT NULL DEFAULT 0
))",
      R"(CREATE TABLE cloud_applied_changes (
  shop_id TEXT NOT NULL REFERENCES cloud_shops(id),
  change_id TEXT NOT NULL,
  seq BIGINT NOT NULL,
  applied_ms BIGINT NOT NULL,
  PRIMARY KEY (shop_id, change_id)
))",
      R"(CREATE TABLE cloud_rows (
  shop_id TEXT NOT NULL REFERENCES cloud_shops(id),
  table_name TEXT NOT NULL,
  row_id TEXT NOT NULL,
  seq BIGINT NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0,
  row_data TEXT,
  PRIMARY KEY (shop_id, table_name, row_id)
))",
      R"(CREATE TABLE cloud_sales (
  shop_id TEXT NOT NULL REFERENCES cloud_shops(id),
  id TEXT NOT NULL,
  created_at TEXT NOT NULL,
  created_ms BIGINT NOT NULL,
  local_day TEXT NOT NULL,
  cashier_name TEXT NOT NULL,
  cashier_staff_code TEXT,
  terminal_id TEXT,
  payment_method TEXT NOT NULL,
  transfer_bank TEXT,
  amount_tendered DOUBLE PRECISION,
  change_due DOUBLE PRECISION,
  subtotal DOUBLE PRECISION NOT NULL,
  discount_amount DOUBLE PRECISION NOT NULL,
  applied_discount_rule TEXT,
  tax_rate DOUBLE PRECISION NOT NULL,
  tax_amount DOUBLE PRECISION NOT NULL,
  consumption_charge DOUBLE PRECISION NOT NULL,
  total DOUBLE PRECISION NOT NULL,
  prescription_ref TEXT,
  held_sale_id TEXT,
  status TEXT NOT NULL,
  voided_at TEXT,
  voided_by_name TEXT,
  split_payment INTEGER NOT NULL,
  PRIMARY KEY (shop_id, id)
))",
      "CREATE INDEX cloud_sales_day ON cloud_sales(shop_id, local_day, created_ms)",
      "CREATE INDEX cloud_sales_created ON cloud_sales(shop_id, created_ms)",
      R"(CREATE TABLE cloud_sale_lines (
  shop_id TEXT NOT NULL REFERENCES cloud_shops(id),
  id TEXT NOT NULL,
  sale_id TEXT NOT NULL,
  line_no INTEGER NOT NULL,
  product_id TEXT,
  name TEXT NOT NULL,
  unit_price DOUBLE PRECISION NOT NULL,
  quantity DOUBLE PRECISION NOT NULL,
  line_total DOUBLE PRECISION NOT NULL,
  PRIMARY KEY (shop_id, id)
))",
      "CREATE INDEX cloud_sale_lines_sale ON cloud_sale_lines(shop_id, sale_id, line_no)",
      R"(CREATE TABLE cloud_sale_payments (
  shop_id TEXT NOT NULL REFERENCES cloud_shops(id),
  id TEXT NOT NULL,
  sale_id TEXT NOT NULL,
  part_no INTEGER NOT NULL,
  method TEXT NOT NULL,
  amount DOUBLE PRECISION NOT NULL,
  applied_amount DOUBLE PRECISION NOT NULL,
  transfer_bank TEXT,
  PRIMARY KEY (shop_id, id)
))",
      "CREATE INDEX cloud_sale_payments_sale ON cloud_sale_payments(shop_id, sale_id, part_no)",
      R"(CREATE TABLE cloud_sale_returns (
  shop_id TEXT NOT NULL REFERENCES cloud_shops(id),
  id TEXT NOT NULL,
  sale_id TEXT NOT NULL,
  refund_total DOUBLE PRECISION NOT NULL,
  PRIMARY KEY (shop_id, id)
))",
      "CREATE INDEX cloud_sale_returns_sale ON cloud_sale_returns(shop_id, sale_id)",
      R"(CREATE TABLE cloud_sale_return_lines (
  shop_id TEXT NOT NULL REFERENCES cloud_shops(id),
  id TEXT NOT NULL,
  return_id TEXT NOT NULL,
  sale_line_id TEXT NOT NULL,
  quantity DOUBLE PRECISION NOT NULL,
  PRIMARY KEY (shop_id, id)
))",
      "CREATE INDEX cloud_sale_return_lines_line ON cloud_sale_return_lines(shop_id, "
      "sale_line_id)"}},
    // Every change to a synced table queues its table and key in the same transaction; the sync
    // worker sends each row as it stands when pushed. The seq orders entries as committed (writers
    // are serialised). The shop's sync key is kept sealed (see sync_key_box.h).
    {9, "sync_outbox", outboxStatements(), outboxPostgresForms()},
    // A product's catalogue version lives on its own row, which every change writes anyway, in
    // place of a row per product in a change table; only removals keep rows of their own. On
    // SQLite an AFTER trigger stamps the row with a second update, which neither the stamp nor
    // the outbox counts as a change (the version is all it moves).
    {10,
     "catalogue_version_on_products",
     {"DROP TRIGGER products_changed_insert", "DROP TRIGGER products_changed_update",
      "DROP TRIGGER products_changed_delete", "DROP TRIGGER products_outbox_update",
      "ALTER TABLE products ADD COLUMN catalogue_version BIGINT NOT NULL DEFAULT 0",
      "UPDATE products SET catalogue_version = (SELECT c.version FROM catalogue_changes c "
      "WHERE c.product_id = products.id) "
      "WHERE id IN (SELECT product_id FROM catalogue_changes WHERE removed = 0)",
      "CREATE INDEX products_catalogue_version ON products(catalogue_version)",
      R"(CREATE TABLE catalogue_removals (
  product_id TEXT PRIMARY KEY,
  version BIGINT NOT NULL
))",
      "INSERT INTO catalogue_removals (product_id, version) "
      "SELECT product_id, version FROM catalogue_changes WHERE removed = 1",
      "CREATE INDEX catalogue_removals_version ON catalogue_removals(version)",
      "DROP TABLE catalogue_changes",
      R"(CREATE TRIGGER products_changed_insert AFTER INSERT ON products
BEGIN
  UPDATE catalogue_version SET version = version + 1 WHERE id = 1;
  UPDATE products SET catalogue_version = (SELECT version FROM catalogue_version WHERE id = 1)
    WHERE rowid = NEW.rowid;
  DELETE FROM catalogue_removals WHERE product_id = NEW.id;
END)",
      R"(CREATE TRIGGER products_changed_update AFTER UPDATE ON products
WHEN NEW.catalogue_version IS OLD.catalogue_version
BEGIN
  UPDATE catalogue_version SET version = version + 1 WHERE id = 1;
  UPDATE products SET catalogue_version = (SELECT version FROM catalogue_version WHERE id = 1)
    WHERE rowid = NEW.rowid;
END)",
      R"(CREATE TRIGGER products_changed_delete AFTER DELETE ON products
BEGIN
  UPDATE catalogue_version SET version = version + 1 WHERE id = 1;
  INSERT INTO catalogue_removals (product_id, version)
    VALUES (OLD.id, (SELECT version FROM catalogue_version WHERE id = 1))
    ON CONFLICT (product_id) DO UPDATE SET version = excluded.version;
END)",
      R"(CREATE TRIGGER products_outbox_update AFTER UPDATE ON products
WHEN NEW.catalogue_version IS OLD.catalogue_version
BEGIN
  INSERT INTO sync_outbox (table_name, row_id, op) VALUES ('products', NEW.id, 'UPSERT');
END)"},
     kCatalogueVersionOnProductsPostgres},
    outboxTimeOrderedIds(11),
    keptAnswersQueueNothing(12),
    {13, "stock_movements", kStockMovements, kStockMovementsPostgres},
    {14, "deliveries_and_counts", deliveriesAndCounts(), deliveriesAndCountsPostgres()},
    {15, "purchase_orders", purchaseOrders(), purchaseOrdersPostgres()},
    // Sales and returns carry a receipt number that runs in order on this install, drawn from a
    // counter of its own in the transaction that stores them, so a number is never given twice
    // (the counter stays on this install; the rows carry their number to the cloud). Sales and
    // returns stored before are numbered in the order they were made. A printer knows how many
    // characters its roll holds and whether card and transfer sales open the drawer.
    {16,
     "receipt_numbers_and_printer_layout",
     {R"(CREATE TABLE receipt_counters (
  kind TEXT PRIMARY KEY,
  last_no BIGINT NOT NULL
))",
      "ALTER TABLE sales ADD COLUMN receipt_no BIGINT",
      "UPDATE sales SET receipt_no = numbered.no FROM (SELECT id, ROW_NUMBER() OVER "
      "(ORDER BY created_ms, id) AS no FROM sales) AS numbered WHERE sales.id = numbered.id",
      "CREATE UNIQUE INDEX sales_receipt_no ON sales(receipt_no)",
      "INSERT INTO receipt_counters (kind, last_no) SELECT 'SALE', COUNT(*) FROM sales",
      "ALTER TABLE sale_returns ADD COLUMN receipt_no BIGINT",
      "UPDATE sale_returns SET receipt_no = numbered.no FROM (SELECT id, ROW_NUMBER() OVER "
      "(ORDER BY created_ms, id) AS no FROM sale_returns) AS numbered "
      "WHERE sale_returns.id = numbered.id",
      "CREATE UNIQUE INDEX sale_returns_receipt_no ON sale_returns(receipt_no)",
      "INSERT INTO receipt_counters (kind, last_no) SELECT 'RETURN', COUNT(*) FROM sale_returns",
      "ALTER TABLE printers ADD COLUMN paper_columns INTEGER NOT NULL DEFAULT 32",
      "ALTER TABLE printers ADD COLUMN drawer_for_card_transfer INTEGER NOT NULL DEFAULT 0",
      "ALTER TABLE cloud_sales ADD COLUMN receipt_no BIGINT",
      "ALTER TABLE cloud_sale_returns ADD COLUMN receipt_no BIGINT"}},
    bookingPayments(17),
    // A void says why, on the sale and on the cloud's copy of it. Sales voided before this have
    // none.
    {18,
     "sale_void_reason",
     {"ALTER TABLE sales ADD COLUMN void_reason TEXT",
      "ALTER TABLE cloud_sales ADD COLUMN void_reason TEXT"}},
    // The cloud keeps each shop's takings per day as batches are applied, so the owner's pages
    // read a row per shop and day in place of every sale. A refund counts on the day it was
    // given, so the cloud's copy of a return carries its day and time (taken from the rows
    // already held).
    {19,
     "cloud_shop_days",
     {"ALTER TABLE cloud_sale_returns ADD COLUMN local_day TEXT",
      "ALTER TABLE cloud_sale_returns ADD COLUMN created_ms BIGINT",
      "UPDATE cloud_sale_returns SET local_day = (SELECT json_extract(r.row_data, '$.local_day') "
      "FROM cloud_rows r WHERE r.shop_id = cloud_sale_returns.shop_id AND r.table_name = "
      "'sale_returns' AND r.row_id = cloud_sale_returns.id), created_ms = (SELECT "
      "CAST(json_extract(r.row_data, '$.created_ms') AS BIGINT) FROM cloud_rows r WHERE "
      "r.shop_id = cloud_sale_returns.shop_id AND r.table_name = 'sale_returns' AND r.row_id = "
      "cloud_sale_returns.id)",
      "CREATE INDEX cloud_sale_returns_day ON cloud_sale_returns(shop_id, local_day, created_ms)",
      R"(CREATE TABLE cloud_shop_days (
  shop_id TEXT NOT NULL REFERENCES cloud_shops(id),
  local_day TEXT NOT NULL,
  sales BIGINT NOT NULL,
  total DOUBLE PRECISION NOT NULL,
  refund_count BIGINT NOT NULL,
  refunds DOUBLE PRECISION NOT NULL,
  cash DOUBLE PRECISION NOT NULL,
  card DOUBLE PRECISION NOT NULL,
  transfer DOUBLE PRECISION NOT NULL,
  PRIMARY KEY (shop_id, local_day)
))",
      "CREATE INDEX cloud_shop_days_day ON cloud_shop_days(local_day)",
      std::string("INSERT INTO cloud_shop_days (shop_id, local_day, sales, total, refund_count, "
                  "refunds, cash, card, transfer) ") +
          kShopDayFigures + " GROUP BY shop_id, local_day"},
     {{"UPDATE cloud_sale_returns SET local_day",
       {"UPDATE cloud_sale_returns SET local_day = (r.row_data::json ->> 'local_day'), "
        "created_ms = (r.row_data::json ->> 'created_ms')::numeric::bigint FROM cloud_rows r "
        "WHERE r.shop_id = cloud_sale_returns.shop_id AND r.table_name = 'sale_returns' AND "
        "r.row_id = cloud_sale_returns.id"}}}},
    {20, "stock_batches", stockBatches(), stockBatchesPostgres()},
    // Scale labels: the layouts the shop's scales print (null: the default layouts), the code a
    // label carries for a product, and the label a sold or held line was rung up from.
    {21,
     "scale_labels",
     {"ALTER TABLE settings ADD COLUMN scale_label_layouts TEXT",
      "ALTER TABLE products ADD COLUMN scale_item_code TEXT",
      "CREATE UNIQUE INDEX products_scale_item_code ON products(scale_item_code)",
      "ALTER TABLE sale_lines ADD COLUMN label_code TEXT",
      "ALTER TABLE held_sale_lines ADD COLUMN label_code TEXT"},
     {}},
};

// Runs with a migration's own statements, in its transaction.
void afterMigration(soci::session& sql, int version) {
  if (version == 4) sealActivityLog(sql);
  if (version == 13) writeOpeningMovements(sql);
}

// Migrations run one at a time even when several servers start on one PostgreSQL database.
void beginMigrationStep(soci::session& sql, Engine engine) {
  if (engine == Engine::PostgreSQL) {
    sql << "BEGIN";
    sql << "SELECT pg_advisory_xact_lock(" + std::to_string(Database::kWriterLockKey) + ")";
  } else {
    sql << "BEGIN IMMEDIATE";
  }
}

void ensureMigrationsTable(soci::session& sql) {
  sql << R"(CREATE TABLE IF NOT EXISTS schema_migrations (
  version INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  applied_at TEXT NOT NULL
))";
}

}  // namespace

std::vector<std::string> statementsFor(const Migration& migration, Engine engine) {
  if (engine == Engine::SQLite) return migration.statements;
  std::vector<std::string> out;
  std::vector<int> used(migration.postgres.size(), 0);
  for (const std::string& statement : migration.statements) {
    const PostgresForm* form = nullptr;
    for (std::size_t i = 0; i < migration.postgres.size(); ++i) {
      if (statement.rfind(migration.postgres[i].replaces, 0) == 0) {
        form = &migration.postgres[i];
        ++used[i];
      }
    }
    if (form == nullptr) {
      out.push_back(statement);
    } else {
      out.insert(out.end(), form->statements.begin(), form->statements.end());
    }
  }
  for (std::size_t i = 0; i < used.size(); ++i) {
    if (used[i] != 1) {
      throw std::logic_error("migration " + std::to_string(migration.version) +
                             ": the PostgreSQL form for \"" + migration.postgres[i].replaces +
                             "\" matches " + std::to_string(used[i]) + " statements");
    }
  }
  return out;
}

const std::vector<Migration>& allMigrations() {
  return kMigrations;
}

int latestSchemaVersion() {
  return kMigrations.empty() ? 0 : kMigrations.back().version;
}

int appliedSchemaVersion(soci::session& sql) {
  int count = 0;
  if (engineOf(sql) == Engine::PostgreSQL) {
    sql << "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema() "
           "AND table_name = 'schema_migrations'",
        soci::into(count);
  } else {
    sql << "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'schema_migrations'",
        soci::into(count);
  }
  if (count == 0) return 0;
  int version = 0;
  soci::indicator ind = soci::i_ok;
  sql << "SELECT MAX(version) FROM schema_migrations", soci::into(version, ind);
  return ind == soci::i_null ? 0 : version;
}

int migrate(soci::session& sql) {
  const Engine engine = engineOf(sql);
  beginMigrationStep(sql, engine);
  try {
    if (engine == Engine::SQLite) {
      sql << "PRAGMA application_id = " + std::to_string(kApplicationId);
    }
    ensureMigrationsTable(sql);
    sql << "COMMIT";
  } catch (...) {
    sql << "ROLLBACK";
    throw;
  }
  if (appliedSchemaVersion(sql) > latestSchemaVersion()) {
    throw std::runtime_error("the database was made by a newer version of this server (schema " +
                             std::to_string(appliedSchemaVersion(sql)) + ")");
  }
  int applied = 0;
  for (const Migration& migration : kMigrations) {
    beginMigrationStep(sql, engine);
    try {
      int present = 0;
      sql << "SELECT COUNT(*) FROM schema_migrations WHERE version = :v",
          soci::use(migration.version), soci::into(present);
      if (present == 0) {
        for (const std::string& statement : statementsFor(migration, engine)) sql << statement;
        afterMigration(sql, migration.version);
        sql << "INSERT INTO schema_migrations (version, name, applied_at) "
               "VALUES (:v, :n, CURRENT_TIMESTAMP)",
            soci::use(migration.version), soci::use(migration.name);
        ++applied;
      }
      sql << "COMMIT";
    } catch (...) {
      sql << "ROLLBACK";
      throw;
    }
  }
  return applied;
}

}  // namespace orvanta::server
