/*
 * Offers admins a route that runs a cloud push on demand and answers with the settings as they
 * stand afterwards. One worker is shared by the server's background tasks and the route's handler,
 * which blocks until a push that began after the request has ended.
 */
#include "settings_store.h"
#include "sync_worker.h"

#include <orvanta_server/routes.h>

#include <memory>

namespace orvanta::server {

namespace {

void syncNow(Call& call, SyncWorker& worker) {
  const auto row = call.db().read([](soci::session& sql) { return loadSettings(sql); });
  if (!row) throw notFound("Settings");
  if (!row->cloudApiUrl) throw badRequest("Cloud sync isn't configured for this install.");
  // push() doesn't test this switch, so a request made while sync is off has to be stopped here.
  if (!row->cloudSyncEnabled) throw badRequest("Cloud sync is turned off for this install.");
  const SyncOutcome outcome = worker.syncNow();
  if (!outcome.ok) throw HttpError(outcome.status, outcome.message);
  // Read again because a successful push may have saved a new last-synced time.
  const auto saved = call.db().read([](soci::session& sql) { return loadSettings(sql); });
  call.reply({{"settings", settingsJson(*saved)}});
}

}  // namespace

void registerSyncRoutes(Routes& routes) {
  // The cloud service is what shops sync to; it pushes nowhere itself.
  if (routes.context().cloudService) return;
  auto worker = std::make_shared<SyncWorker>(routes.context());
  routes.context().background.push_back(worker);
  routes.post("/api/settings/sync-now", access::admins(),
              [worker](Call& call) { syncNow(call, *worker); });
}

}  // namespace orvanta::server
