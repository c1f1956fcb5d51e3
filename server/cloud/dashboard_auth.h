#pragma once

#include <orvanta_server/routes.h>

#include <string>

namespace orvanta::server::cloud {

// The dashboard's session travels in this cookie (HttpOnly: page scripts never see the token).
inline constexpr const char* kSessionCookie = "orvanta_dashboard";
// Every change a signed-in page asks for carries the session's CSRF token in this header.
inline constexpr const char* kCsrfHeader = "X-CSRF-Token";

// The Set-Cookie value opening a session, or ending it when token is empty; Secure over HTTPS.
std::string sessionCookie(const std::string& token, bool secure);

// The session's token from the request's cookies, or "".
std::string sessionToken(const httplib::Request& request);

// The signed-in dashboard user of the request: 401 without a live session, 403 for a role that
// may not use the dashboard.
CurrentUser dashboardUser(Call& call);

// The synchronizer token of a session: an HMAC of its id under the server's secret, so it needs
// no storage and dies with the session.
std::string csrfToken(const std::string& secret, const std::string& sessionId);

// 403 unless the request carries the session's CSRF token.
void requireCsrf(Call& call, const CurrentUser& user);

// Whether the role may use the dashboard (the owner's own roles).
bool mayUseDashboard(Role role);

}  // namespace orvanta::server::cloud
