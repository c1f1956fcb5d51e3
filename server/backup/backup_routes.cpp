#include "backup_file.h"

#include <orvanta_server/routes.h>
#include <orvanta_server/time_text.h>

#include <fstream>
#include <iostream>
#include <iterator>

namespace orvanta::server {

namespace {

constexpr const char* kNotABackup = "That file isn't an Orvanta backup.";
constexpr const char* kPostgresBackups =
    "Backups of a PostgreSQL database are made with the database's own tools.";

// A backup here is a copy of the SQLite file; a PostgreSQL server has no such file.
void requireSqlite(Call& call) {
  if (call.db().engine() == Engine::PostgreSQL) throw conflict(kPostgresBackups);
}

void exportDatabase(Call& call) {
  requireSqlite(call);
  TempFile file(call.db().path());
  call.db().connection([&](soci::session& sql) { exportDatabaseTo(sql, file.path()); });
  std::ifstream in(file.path(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  call.db().write([&](soci::session& sql) { call.log(sql, "BACKUP_EXPORTED"); });
  call.replyBytes(std::move(bytes), "application/octet-stream",
                  "orvanta-backup-" + localDay(call.nowMs()) + ".db");
}

void importDatabase(Call& call) {
  requireSqlite(call);
  const std::string& bytes = call.rawBody();
  if (bytes.empty()) throw badRequest(kNotABackup);
  TempFile file(call.db().path());
  {
    std::ofstream out(file.path(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("could not write the uploaded backup");
  }
  if (const std::string reason = checkImport(file.path()); !reason.empty()) {
    std::cerr << "[backup] refused import: " << reason << std::endl;
    throw badRequest(kNotABackup);
  }

  const CurrentUser& actor = call.user();
  call.db().exclusive([&](soci::session& sql) {
    // The replaced data stays beside the live file, so an unwanted import
    // can be undone by hand.
    keepCopyOf(sql, call.db().path() + ".before-import");
    replaceDatabaseFrom(sql, file.path());
  });
  // The entry goes into the imported data, which is what stays.
  call.db().write([&](soci::session& sql) {
    call.logAs(sql, actor.id, actor.name, "DATABASE_IMPORTED",
               std::to_string(bytes.size()) + " bytes");
  });
  // Every request from now on reads the imported data: nothing needs restarting.
  call.reply({{"message", "Import complete. The imported data is in use now."}});
}

}  // namespace

void registerBackupRoutes(Routes& routes) {
  routes.get("/api/backup/export", access::superAdmin(), exportDatabase);
  routes.post("/api/backup/import", access::superAdmin(), importDatabase,
              RouteOptions{kLargestBodyBytes, true});
}

}  // namespace orvanta::server
