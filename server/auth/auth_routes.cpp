#include "sign_in.h"

#include <orvanta_server/routes.h>
#include <orvanta_server/time_text.h>

#include <iostream>

namespace orvanta::server {

namespace {

void login(Call& call) {
  const JsonBody body = call.body();
  const SignedInUser signedIn = signInWithPassword(call, body.optionalText("email").value_or(""),
                                                   body.optionalText("password").value_or(""));
  call.reply({{"token", signedIn.token}, {"user", appUserJson(signedIn.user)}});
}

void logout(Call& call) {
  call.db().write([&](soci::session& sql) {
    endSession(sql, call.user().sessionId, call.nowMs());
    call.log(sql, "LOGOUT");
  });
  call.reply({{"ok", true}});
}

void superAdminPresence(Call& call) {
  const long long since = call.nowMs() - kPresenceWindowMs;
  const bool present = call.db().read([&](soci::session& sql) {
    int count = 0;
    sql << "SELECT COUNT(*) FROM sessions s JOIN users u ON u.id = s.user_id "
           "WHERE s.last_seen_ms >= :since AND s.ended_ms IS NULL AND u.role = 'SUPER_ADMIN' "
           "AND u.active = 1 AND u.deleted_at IS NULL",
        soci::use(since), soci::into(count);
    return count > 0;
  });
  call.reply({{"superAdminActive", present}});
}

}  // namespace

void registerAuthRoutes(Routes& routes) {
  routes.post("/api/auth/login", Access::open(), login, RouteOptions{kOpenRouteBodyBytes});
  routes.post("/api/auth/logout", Access::signedIn(), logout);
  routes.get("/api/auth/me", Access::signedIn(), [](Call& call) {
    call.reply({{"user", appUserJson(call.user())}});
  });
  routes.get("/api/auth/superadmin-presence", Access::signedIn(), superAdminPresence);
}

}  // namespace orvanta::server
