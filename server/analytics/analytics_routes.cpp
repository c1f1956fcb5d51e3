#include "insights.h"
#include "insights_pdf.h"

#include <orvanta_server/db.h>
#include <orvanta_server/routes.h>
#include <orvanta_server/soci_optional.h>
#include <orvanta_server/time_text.h>

#include <charconv>

namespace orvanta::server {

namespace {

std::string daysBefore(const std::string& day, int back) {
  return dayAfter(day, -back);
}

int windowDays(const Call& call) {
  const std::string text = trim(call.query("days").value_or("30"));
  int days = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || days < 1 ||
      days > 365) {
    throw badRequest("Days must be a whole number from 1 to 365.");
  }
  return days;
}

void getOverview(Call& call) {
  const std::string today = localDay(call.nowMs());
  const std::string yesterday = daysBefore(today, 1);
  const nlohmann::json answer = call.db().read(
      [&](soci::session& sql) { return analytics::overview(sql, today, yesterday); });
  call.reply(answer);
}

void getProducts(Call& call) {
  const int days = windowDays(call);
  const std::string today = localDay(call.nowMs());
  const std::string first = daysBefore(today, days - 1);
  nlohmann::json answer = call.db().read(
      [&](soci::session& sql) { return analytics::productInsights(sql, first, today); });
  answer["days"] = days;
  call.reply(answer);
}

void exportPdf(Call& call) {
  const int days = windowDays(call);
  const std::int64_t now = call.nowMs();
  const std::string today = localDay(now);
  const std::string tenantId = call.user().tenantId;

  analytics::InsightsReportHeader header;
  header.days = days;
  header.periodFrom = daysBefore(today, days - 1);
  header.periodTo = today;
  const std::string stamp = isoLocal(now);
  header.generatedAt = stamp.substr(0, 10) + " " + stamp.substr(11, 5);

  nlohmann::json overview;
  nlohmann::json products;
  call.db().read([&](soci::session& sql) {
    std::optional<std::string> business;
    std::optional<std::string> currency;
    sql << "SELECT t.name, s.currency_symbol FROM tenants t "
           "LEFT JOIN settings s ON s.tenant_id = t.id WHERE t.id = :t",
        soci::use(tenantId), soci::into(business), soci::into(currency);
    header.businessName = business.value_or("");
    header.currencySymbol = currency.value_or("₦");
    overview = analytics::overview(sql, today, daysBefore(today, 1));
    products = analytics::productInsights(sql, header.periodFrom, today);
  });
  call.replyBytes(analytics::renderInsightsPdf(header, overview, products), "application/pdf",
                  "sales-insights-" + today + ".pdf");
}

}  // namespace

void registerAnalyticsRoutes(Routes& routes) {
  routes.get("/api/analytics/overview", access::managers(), getOverview);
  routes.get("/api/analytics/products", access::managers(), getProducts);
  routes.get("/api/analytics/export\\.pdf", access::managers(), exportPdf);
}

}  // namespace orvanta::server
