#include "dashboard_routes.h"

#include "dashboard_auth.h"
#include "dashboard_figures.h"
#include "sign_in.h"
#include "web_assets.h"

#include <orvanta_server/time_text.h>

#include <string_view>

namespace orvanta::server {

namespace {

using cloud::dashboardUser;

// No script but the cloud's own files, nothing from another host, never inside a frame.
constexpr const char* kPagePolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "font-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'none'; "
    "form-action 'self'; frame-ancestors 'none'";
constexpr const char* kWrongRole =
    "Only the business's owner and its administrators can use the dashboard.";

bool overTls(const httplib::Request& request) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  return request.ssl != nullptr;
#else
  (void)request;
  return false;
#endif
}

void secureHeaders(Call& call, bool cacheable) {
  call.setHeader("Content-Security-Policy", kPagePolicy);
  call.setHeader("X-Content-Type-Options", "nosniff");
  call.setHeader("X-Frame-Options", "DENY");
  call.setHeader("Referrer-Policy", "no-referrer");
  call.setHeader("Cache-Control", cacheable ? "no-cache" : "no-store");
}

// Wraps a dashboard handler: the page headers on every answer, refusals included.
Handler page(Handler handler, bool cacheable = false) {
  return [handler = std::move(handler), cacheable](Call& call) {
    secureHeaders(call, cacheable);
    handler(call);
  };
}

void serveAsset(Call& call, const std::string& name) {
  const cloud::WebAsset* asset = cloud::findWebAsset(name);
  if (asset == nullptr) throw notFound("File");
  std::string type = asset->contentType;
  if (type.rfind("text/", 0) == 0) type += "; charset=utf-8";
  call.replyBytes(std::string(reinterpret_cast<const char*>(asset->bytes), asset->size), type);
}

nlohmann::json sessionJson(Call& call, const CurrentUser& user) {
  std::string palette = "emerald";
  std::string theme = "light";
  call.db().read([&](soci::session& sql) {
    sql << "SELECT accent_palette, theme_mode FROM settings ORDER BY id LIMIT 1",
        soci::into(palette), soci::into(theme);
  });
  return {{"user", {{"name", user.name}, {"email", user.email}, {"role", roleText(user.role)}}},
          {"csrfToken", cloud::csrfToken(call.context().jwtSecret, user.sessionId)},
          {"palette", palette},
          {"theme", theme}};
}

void signIn(Call& call) {
  const JsonBody body = call.body();
  const SignedInUser signedIn = signInWithPassword(call, body.optionalText("email").value_or(""),
                                                   body.optionalText("password").value_or(""));
  if (!cloud::mayUseDashboard(signedIn.user.role)) {
    call.db().write(
        [&](soci::session& sql) { endSession(sql, signedIn.user.sessionId, call.nowMs()); });
    throw forbidden(kWrongRole);
  }
  call.setHeader("Set-Cookie", cloud::sessionCookie(signedIn.token, overTls(call.request())));
  call.reply(sessionJson(call, signedIn.user));
}

void signOut(Call& call) {
  const CurrentUser user = dashboardUser(call);
  cloud::requireCsrf(call, user);
  call.db().write([&](soci::session& sql) {
    endSession(sql, user.sessionId, call.nowMs());
    call.logAs(sql, user.id, user.name, "LOGOUT", "dashboard");
  });
  call.setHeader("Set-Cookie", cloud::sessionCookie("", overTls(call.request())));
  call.reply({{"ok", true}});
}

std::string dayParam(const Call& call, const char* key, const std::string& fallback) {
  const auto value = call.query(key);
  return value && !value->empty() ? *value : fallback;
}

nlohmann::json salesOf(Call& call) {
  dashboardUser(call);
  const std::string today = localDay(call.nowMs());
  const std::string from = dayParam(call, "from", today.substr(0, 8) + "01");
  const std::string to = dayParam(call, "to", today);
  const std::string by = dayParam(call, "by", "day");
  if (by != "day" && by != "week" && by != "month") {
    throw badRequest("Group sales by day, week or month.");
  }
  const cloud::Period period = by == "week"    ? cloud::Period::Week
                               : by == "month" ? cloud::Period::Month
                                               : cloud::Period::Day;
  return call.db().read(
      [&](soci::session& sql) { return cloud::salesByDay(sql, from, to, period); });
}

}  // namespace

void registerDashboardRoutes(Routes& routes) {
  routes.get("/", Access::open(), page([](Call& call) { serveAsset(call, "index.html"); }, true));
  routes.get("/assets/([^/]+)", Access::open(),
             page(
                 [](Call& call) {
                   const std::string name = call.pathParam(1);
                   // The page itself is served at "/" only.
                   if (name == "index.html") throw notFound("File");
                   serveAsset(call, name);
                 },
                 true));
  routes.post("/api/dashboard/sign-in", Access::open(), page(signIn),
              RouteOptions{kOpenRouteBodyBytes});
  routes.post("/api/dashboard/sign-out", Access::open(), page(signOut));
  routes.get("/api/dashboard/session", Access::open(),
             page([](Call& call) { call.reply(sessionJson(call, dashboardUser(call))); }));
  routes.get("/api/dashboard/today", Access::open(), page([](Call& call) {
               dashboardUser(call);
               call.reply(call.db().read(
                   [&](soci::session& sql) { return cloud::todayFigures(sql, call.nowMs()); }));
             }));
  routes.get("/api/dashboard/shops", Access::open(), page([](Call& call) {
               dashboardUser(call);
               call.reply(call.db().read(
                   [&](soci::session& sql) { return cloud::shopStates(sql, call.nowMs()); }));
             }));
  routes.get("/api/dashboard/sales", Access::open(),
             page([](Call& call) { call.reply(salesOf(call)); }));
  routes.get("/api/dashboard/sales.csv", Access::open(), page([](Call& call) {
               const nlohmann::json sales = salesOf(call);
               call.replyBytes(cloud::salesCsv(sales), "text/csv; charset=utf-8",
                               "sales-" + sales["from"].get<std::string>() + "-to-" +
                                   sales["to"].get<std::string>() + ".csv");
             }));
}

}  // namespace orvanta::server
