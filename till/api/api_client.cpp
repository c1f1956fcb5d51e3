#include "api/api_client.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <memory>

#include "api/off_thread.h"

namespace {

using Json = nlohmann::json;

const QByteArray kJson = QByteArrayLiteral("application/json");
// Answers at least this large are read off the interface thread.
constexpr qsizetype kReadOffThreadBytes = 256 * 1024;
// Room set aside up front for an answer of announced length; larger ones grow as they come.
constexpr qint64 kMaxReserveBytes = 256 * 1024 * 1024;
// At most this much of an answer waits to be taken, so that taking it stays a short step.
constexpr qint64 kReadSliceBytes = 512 * 1024;

struct LaterDeleter {
  void operator()(QObject* object) const { object->deleteLater(); }
};

// Text of an answer body by the charset its Content-Type names; without one, JSON is UTF-8
// and anything else Latin-1.
QString decodeBody(const QByteArray& body, const QByteArray& contentType) {
  const QList<QByteArray> parts = contentType.split(';');
  const QByteArray mediaType = parts.value(0).trimmed().toLower();
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QByteArray parameter = parts[i].trimmed();
    const qsizetype eq = parameter.indexOf('=');
    if (eq < 0 || parameter.left(eq).trimmed().toLower() != "charset") continue;
    QByteArray charset = parameter.mid(eq + 1).trimmed();
    if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"')) {
      charset = charset.mid(1, charset.size() - 2);
    }
    QStringDecoder decoder(charset.constData());
    // A charset Qt does not know falls back to the media type's default below.
    if (decoder.isValid()) return decoder.decode(body);
    break;
  }
  return mediaType == kJson ? QString::fromUtf8(body) : QString::fromLatin1(body);
}

// True when decodeBody would read the body as UTF-8: JSON without a charset, or a charset
// naming UTF-8.
bool readsAsUtf8(const QByteArray& contentType) {
  const QList<QByteArray> parts = contentType.split(';');
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QByteArray parameter = parts[i].trimmed();
    const qsizetype eq = parameter.indexOf('=');
    if (eq < 0 || parameter.left(eq).trimmed().toLower() != "charset") continue;
    QByteArray charset = parameter.mid(eq + 1).trimmed().toLower();
    if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"')) {
      charset = charset.mid(1, charset.size() - 2);
    }
    return charset == "utf-8" || charset == "utf8";
  }
  return parts.value(0).trimmed().toLower() == kJson;
}

// Empty, unreadable and non-object answers all read as {}.
Json answerObject(const QByteArray& body, const QByteArray& contentType) {
  // The usual case reads the bytes as they came: a large catalogue would otherwise be copied
  // twice more (to UTF-16 and back). Malformed UTF-8 takes the lenient road below, which
  // replaces the bad bytes instead of failing the whole answer.
  if (!body.isEmpty() && readsAsUtf8(contentType)) {
    Json parsed = Json::parse(body.cbegin(), body.cend(), nullptr, /*allow_exceptions=*/false);
    // Returned by name so it moves: a conditional expression here would copy the whole tree.
    if (!parsed.is_discarded() && parsed.is_object()) return parsed;
    if (!parsed.is_discarded()) return Json::object();
  }
  const QString text = decodeBody(body, contentType);
  if (text.isEmpty()) return Json::object();
  Json parsed = Json::parse(text.toStdString(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_object()) return parsed;
  return Json::object();
}

QString errorText(const Json& answer, const QString& fallback) {
  const auto it = answer.find("error");
  if (it != answer.end() && it->is_string()) return QString::fromStdString(it->get<std::string>());
  return fallback;
}

// Standard URL encoding of every pair; '&', '=', '+' and spaces in values survive the trip.
QString encodeQuery(const ApiClient::Query& query) {
  QByteArray encoded;
  for (const auto& [key, value] : query) {
    if (!encoded.isEmpty()) encoded += '&';
    encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
  }
  return QString::fromLatin1(encoded);
}

QString nonEmpty(const std::optional<QString>& value) {
  return value.value_or(QString());
}

}  // namespace

QString ApiClient::defaultBaseUrl() {
  return QStringLiteral(ORVANTA_API_BASE_URL);
}

ApiClient::ApiClient(QString terminalId, std::optional<QString> token, QString baseUrl)
    : baseUrl_(std::move(baseUrl)), terminalId_(std::move(terminalId)), token_(std::move(token)) {}

QCoro::Task<ApiClient::Answer> ApiClient::send(QByteArray method, QString path, Query query,
                                               QByteArray contentType,
                                               std::optional<QByteArray> body, Headers headers) {
  QUrl url(baseUrl_ + path);
  if (!query.empty()) url.setQuery(encodeQuery(query), QUrl::StrictMode);

  QNetworkRequest request(url);
  request.setRawHeader("Content-Type", contentType);
  request.setRawHeader("x-terminal-id", terminalId_.toUtf8());
  if (token_) request.setRawHeader("Authorization", "Bearer " + token_->toUtf8());
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

  const QByteArray payload = body.value_or(QByteArray());
  QNetworkReply* started = nullptr;
  if (method == "GET") {
    started = network_.get(request);
  } else if (method == "DELETE") {
    started = network_.deleteResource(request);
  } else if (method == "POST") {
    started = network_.post(request, payload);
  } else {
    started = network_.put(request, payload);
  }
  std::unique_ptr<QNetworkReply, LaterDeleter> reply(started);
  // A large answer (the whole catalogue) is taken a slice at a time as it arrives, straight into
  // one buffer: reading tens of MiB in one go at the end would stop the interface for a moment.
  started->setReadBufferSize(kReadSliceBytes);
  auto received = std::make_shared<QByteArray>();
  const auto take = [started, received] {
    const qint64 available = started->bytesAvailable();
    if (available <= 0) return;
    if (received->isEmpty()) {
      const qint64 announced = started->header(QNetworkRequest::ContentLengthHeader).toLongLong();
      received->reserve(std::clamp<qint64>(announced, 0, kMaxReserveBytes));
    }
    const qsizetype had = received->size();
    received->resize(had + available);
    const qint64 read = started->read(received->data() + had, available);
    received->resize(had + std::max<qint64>(read, 0));
  };
  QObject::connect(started, &QNetworkReply::readyRead, started, take);
  co_await reply.get();
  take();

  // Qt flags 4xx/5xx as errors too; those still carry a status and a readable body. Only an
  // answer-less request, or one cut off at the connection level, is a transport failure.
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply->error();
  const bool connectionLevel =
      error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
  if (!status.isValid() || connectionLevel) {
    throw NetworkException(reply->errorString(), error);
  }
  co_return Answer{status.toInt(), reply->rawHeader("Content-Type"), std::move(*received)};
}

QCoro::Task<ApiClient::Json> ApiClient::_req(QString method, QString path, std::optional<Json> body,
                                             Query query, Headers headers) {
  const QByteArray verb = method.toLatin1();
  if (verb != "GET" && verb != "POST" && verb != "PUT" && verb != "DELETE") {
    throw ApiException(QStringLiteral("Unsupported method ") + method);
  }
  std::optional<QByteArray> payload;
  if (body && (verb == "POST" || verb == "PUT")) payload = QByteArray::fromStdString(body->dump());

  const Answer answer = co_await send(verb, std::move(path), std::move(query), kJson,
                                      std::move(payload), std::move(headers));
  // A large answer (the whole catalogue) takes seconds to read: do it on a worker so the
  // window keeps drawing and the scanner keeps working meanwhile.
  Json object;
  if (answer.body.size() < kReadOffThreadBytes) {
    object = answerObject(answer.body, answer.contentType);
  } else {
    // Started in its own statement: GCC 12 destroys temporaries of a co_await expression twice.
    auto reading = orvanta::offThread(
        [body = answer.body, type = answer.contentType] { return answerObject(body, type); });
    object = co_await std::move(reading);
  }
  if (!answer.ok()) {
    throw ApiException(errorText(object, QStringLiteral("Request failed")), answer.status);
  }
  co_return std::move(object);  // a catalogue is too large to copy
}

QCoro::Task<QByteArray> ApiClient::fetchBytes(QString path, Query query, QString failureMessage) {
  const Answer answer =
      co_await send("GET", std::move(path), std::move(query), kJson, std::nullopt);
  if (!answer.ok()) throw ApiException(failureMessage, answer.status);
  co_return answer.body;
}

// Session and setup.

QCoro::Task<Json> ApiClient::login(Json body) {
  return _req("POST", "/api/auth/login", std::move(body));
}
QCoro::Task<Json> ApiClient::logout() {
  return _req("POST", "/api/auth/logout");
}
QCoro::Task<Json> ApiClient::me() {
  return _req("GET", "/api/auth/me");
}
QCoro::Task<Json> ApiClient::superAdminPresence() {
  return _req("GET", "/api/auth/superadmin-presence");
}
QCoro::Task<Json> ApiClient::setupStatus() {
  return _req("GET", "/api/setup/status");
}
QCoro::Task<Json> ApiClient::runSetup(Json body) {
  return _req("POST", "/api/setup", std::move(body));
}

// Business settings and backup.

QCoro::Task<Json> ApiClient::getSettings() {
  return _req("GET", "/api/settings");
}
QCoro::Task<Json> ApiClient::updateSettings(Json body) {
  return _req("PUT", "/api/settings", std::move(body));
}
QCoro::Task<Json> ApiClient::syncNow() {
  return _req("POST", "/api/settings/sync-now");
}

QCoro::Task<QByteArray> ApiClient::exportDatabase() {
  return fetchBytes("/api/backup/export", {}, QStringLiteral("Could not export the database."));
}

QCoro::Task<Json> ApiClient::importDatabase(QByteArray bytes) {
  // No braced temporaries inside a co_await: GCC 12 destroys those twice.
  const Query noQuery;
  const Answer answer =
      co_await send("POST", "/api/backup/import", noQuery,
                    QByteArrayLiteral("application/octet-stream"), std::move(bytes));
  Json object = answerObject(answer.body, answer.contentType);
  if (!answer.ok()) {
    throw ApiException(errorText(object, QStringLiteral("Import failed.")), answer.status);
  }
  co_return object;
}

// Catalogue.

QCoro::Task<Json> ApiClient::listCategories() {
  return _req("GET", "/api/categories");
}
QCoro::Task<Json> ApiClient::createCategory(QString name) {
  return _req("POST", "/api/categories", Json{{"name", name.toStdString()}});
}
QCoro::Task<Json> ApiClient::deleteCategory(QString id) {
  return _req("DELETE", "/api/categories/" + id);
}
QCoro::Task<Json> ApiClient::listProducts() {
  return _req("GET", "/api/products");
}
QCoro::Task<QByteArray> ApiClient::productListAnswer(std::optional<qint64> since) {
  Query query;
  if (since) query = {{QStringLiteral("since"), QString::number(*since)}};
  return fetchBytes(QStringLiteral("/api/products"), std::move(query),
                    QStringLiteral("Could not load the products."));
}
QCoro::Task<Json> ApiClient::createProduct(Json body) {
  return _req("POST", "/api/products", std::move(body));
}
QCoro::Task<Json> ApiClient::updateProduct(QString id, Json body) {
  return _req("PUT", "/api/products/" + id, std::move(body));
}
QCoro::Task<Json> ApiClient::deleteProduct(QString id) {
  return _req("DELETE", "/api/products/" + id);
}

QCoro::Task<Json> ApiClient::lookupBarcode(QString code) {
  // Scanned codes may hold spaces or slashes: the whole code must stay one path segment.
  const QString path =
      "/api/products/barcode/" + QString::fromLatin1(QUrl::toPercentEncoding(code));
  try {
    co_return co_await _req("GET", path);
  } catch (const ApiException& refusal) {
    if (refusal.statusCode() != 404) throw;
  }
  co_return Json{{"found", false}, {"barcode", code.toStdString()}};
}

QCoro::Task<Json> ApiClient::lowStockProducts() {
  return _req("GET", "/api/products/low-stock");
}
QCoro::Task<Json> ApiClient::reportMissingProduct(QString barcode) {
  return _req("POST", "/api/products/report-missing", Json{{"barcode", barcode.toStdString()}});
}
QCoro::Task<Json> ApiClient::listVendors() {
  return _req("GET", "/api/vendors");
}
QCoro::Task<Json> ApiClient::createVendor(Json body) {
  return _req("POST", "/api/vendors", std::move(body));
}
QCoro::Task<Json> ApiClient::deleteVendor(QString id) {
  return _req("DELETE", "/api/vendors/" + id);
}
QCoro::Task<Json> ApiClient::listDiscounts() {
  return _req("GET", "/api/discounts");
}
QCoro::Task<Json> ApiClient::listActiveDiscounts() {
  return _req("GET", "/api/discounts/active");
}
QCoro::Task<Json> ApiClient::createDiscount(Json body) {
  return _req("POST", "/api/discounts", std::move(body));
}
QCoro::Task<Json> ApiClient::updateDiscount(QString id, Json body) {
  return _req("PUT", "/api/discounts/" + id, std::move(body));
}
QCoro::Task<Json> ApiClient::deleteDiscount(QString id) {
  return _req("DELETE", "/api/discounts/" + id);
}

// Stock.

QCoro::Task<Json> ApiClient::stockMovements(QString productId, QString from, QString to) {
  Query query;
  if (!from.isEmpty()) query.emplace_back("from", from);
  if (!to.isEmpty()) query.emplace_back("to", to);
  return _req("GET", "/api/products/" + productId + "/stock-movements", std::nullopt,
              std::move(query));
}
QCoro::Task<Json> ApiClient::adjustStock(Json body) {
  return _req("POST", "/api/stock/adjustments", std::move(body));
}
QCoro::Task<Json> ApiClient::receiveDelivery(Json body) {
  return _req("POST", "/api/stock/deliveries", std::move(body));
}
QCoro::Task<Json> ApiClient::listDeliveries() {
  return _req("GET", "/api/stock/deliveries");
}
QCoro::Task<Json> ApiClient::getDelivery(QString id) {
  return _req("GET", "/api/stock/deliveries/" + id);
}
QCoro::Task<QByteArray> ApiClient::deliveryPdf(QString id) {
  return fetchBytes("/api/stock/deliveries/" + id + "/pdf", {},
                    QStringLiteral("Could not generate the delivery note."));
}
QCoro::Task<Json> ApiClient::startCount(Json body) {
  return _req("POST", "/api/stock/counts", std::move(body));
}
QCoro::Task<Json> ApiClient::listCounts() {
  return _req("GET", "/api/stock/counts");
}
QCoro::Task<Json> ApiClient::getCount(QString id) {
  return _req("GET", "/api/stock/counts/" + id);
}
QCoro::Task<Json> ApiClient::enterCounted(QString countId, Json body) {
  return _req("PUT", "/api/stock/counts/" + countId + "/lines", std::move(body));
}
QCoro::Task<Json> ApiClient::postCount(QString countId) {
  return _req("POST", "/api/stock/counts/" + countId + "/post");
}

// Sales.

QCoro::Task<Json> ApiClient::createSale(Json body, QString idempotencyKey) {
  Headers headers;
  if (!idempotencyKey.isEmpty()) headers.emplace_back("Idempotency-Key", idempotencyKey.toUtf8());
  return _req("POST", "/api/sales", std::move(body), {}, std::move(headers));
}
QCoro::Task<Json> ApiClient::listSales(std::optional<QString> from, std::optional<QString> to) {
  Query query;
  if (!nonEmpty(from).isEmpty()) query.emplace_back("from", *from);
  if (!nonEmpty(to).isEmpty()) query.emplace_back("to", *to);
  return _req("GET", "/api/sales", std::nullopt, std::move(query));
}
QCoro::Task<Json> ApiClient::zReport(std::optional<QString> day) {
  Query query;
  if (!nonEmpty(day).isEmpty()) query.emplace_back("date", *day);
  return _req("GET", "/api/sales/z-report", std::nullopt, std::move(query));
}
QCoro::Task<Json> ApiClient::voidSale(QString id, QString reason) {
  return _req("POST", "/api/sales/" + id + "/void", Json{{"reason", reason.toStdString()}});
}
QCoro::Task<Json> ApiClient::saleReceipt(QString id) {
  return _req("GET", "/api/sales/" + id + "/receipt");
}
QCoro::Task<Json> ApiClient::listReturns(QString saleId) {
  return _req("GET", "/api/sales/" + saleId + "/returns");
}
QCoro::Task<Json> ApiClient::createReturn(QString saleId, Json body, QString idempotencyKey) {
  Headers headers;
  if (!idempotencyKey.isEmpty()) headers.emplace_back("Idempotency-Key", idempotencyKey.toUtf8());
  return _req("POST", "/api/sales/" + saleId + "/returns", std::move(body), {}, std::move(headers));
}
QCoro::Task<Json> ApiClient::currentShift() {
  return _req("GET", "/api/shifts/current");
}
QCoro::Task<Json> ApiClient::openShift(Json body) {
  return _req("POST", "/api/shifts", std::move(body));
}
QCoro::Task<Json> ApiClient::recordCashMovement(QString shiftId, Json body) {
  return _req("POST", "/api/shifts/" + shiftId + "/cash-movements", std::move(body));
}
QCoro::Task<Json> ApiClient::closeShift(QString shiftId, Json body) {
  return _req("POST", "/api/shifts/" + shiftId + "/close", std::move(body));
}
QCoro::Task<Json> ApiClient::listHeldSales() {
  return _req("GET", "/api/held-sales");
}
QCoro::Task<Json> ApiClient::holdSale(Json body) {
  return _req("POST", "/api/held-sales", std::move(body));
}
QCoro::Task<Json> ApiClient::discardHeldSale(QString id) {
  return _req("DELETE", "/api/held-sales/" + id);
}

// Printers.

QCoro::Task<Json> ApiClient::listPrinters() {
  return _req("GET", "/api/printers");
}
QCoro::Task<Json> ApiClient::createPrinter(Json body) {
  return _req("POST", "/api/printers", std::move(body));
}
QCoro::Task<Json> ApiClient::updatePrinter(QString id, Json body) {
  return _req("PUT", "/api/printers/" + id, std::move(body));
}
QCoro::Task<Json> ApiClient::deletePrinter(QString id) {
  return _req("DELETE", "/api/printers/" + id);
}
QCoro::Task<Json> ApiClient::testPrinter(QString id) {
  return _req("POST", "/api/printers/" + id + "/test");
}
QCoro::Task<Json> ApiClient::printOnNetworkPrinter(QString id, QByteArray job) {
  return _req("POST", "/api/printers/" + id + "/print",
              Json{{"job", job.toBase64().toStdString()}});
}

// Staff, payroll and attendance.

QCoro::Task<Json> ApiClient::listStaff() {
  return _req("GET", "/api/staff");
}
QCoro::Task<Json> ApiClient::createStaff(Json body) {
  return _req("POST", "/api/staff", std::move(body));
}
QCoro::Task<Json> ApiClient::updateStaff(QString id, Json body) {
  return _req("PUT", "/api/staff/" + id, std::move(body));
}
QCoro::Task<Json> ApiClient::deleteStaff(QString id) {
  return _req("DELETE", "/api/staff/" + id);
}
QCoro::Task<Json> ApiClient::getStaffProfile(QString id) {
  return _req("GET", "/api/payroll/profile/" + id);
}
QCoro::Task<Json> ApiClient::updateStaffProfile(QString id, Json body) {
  return _req("PUT", "/api/payroll/profile/" + id, std::move(body));
}
QCoro::Task<Json> ApiClient::listStaffPayments(QString id) {
  return _req("GET", "/api/payroll/payments/" + id);
}
QCoro::Task<Json> ApiClient::recordStaffPayment(Json body) {
  return _req("POST", "/api/payroll/payments", std::move(body));
}
QCoro::Task<QByteArray> ApiClient::downloadIdCard(QString userId) {
  return fetchBytes("/api/payroll/id-card/" + userId, {},
                    QStringLiteral("Could not generate the ID card."));
}
QCoro::Task<Json> ApiClient::listAttendance() {
  return _req("GET", "/api/attendance");
}
QCoro::Task<Json> ApiClient::scanAttendance(QString staffCode) {
  return _req("POST", "/api/attendance/scan", Json{{"staffCode", staffCode.toStdString()}});
}
QCoro::Task<Json> ApiClient::getAttendancePolicy() {
  return _req("GET", "/api/attendance/policy");
}
QCoro::Task<Json> ApiClient::updateAttendancePolicy(Json body) {
  return _req("PUT", "/api/attendance/policy", std::move(body));
}
QCoro::Task<Json> ApiClient::attendanceReport(QString month) {
  return _req("GET", "/api/attendance/report", std::nullopt, Query{{"month", month}});
}

// Rooms and reservations.

QCoro::Task<Json> ApiClient::listRooms() {
  return _req("GET", "/api/rooms");
}
QCoro::Task<Json> ApiClient::createRoom(Json body) {
  return _req("POST", "/api/rooms", std::move(body));
}
QCoro::Task<Json> ApiClient::updateRoom(QString id, Json body) {
  return _req("PUT", "/api/rooms/" + id, std::move(body));
}
QCoro::Task<Json> ApiClient::deleteRoom(QString id) {
  return _req("DELETE", "/api/rooms/" + id);
}
QCoro::Task<Json> ApiClient::setRoomStatus(QString id, QString status) {
  return _req("POST", "/api/rooms/" + id + "/status", Json{{"status", status.toStdString()}});
}
QCoro::Task<Json> ApiClient::listReservations() {
  return _req("GET", "/api/reservations");
}
QCoro::Task<Json> ApiClient::createReservation(Json body) {
  return _req("POST", "/api/reservations", std::move(body));
}
QCoro::Task<Json> ApiClient::checkInReservation(QString id) {
  return _req("POST", "/api/reservations/" + id + "/check-in");
}
QCoro::Task<Json> ApiClient::checkOutReservation(QString id, std::optional<Json> payment) {
  if (!payment) return _req("POST", "/api/reservations/" + id + "/check-out");
  return _req("POST", "/api/reservations/" + id + "/check-out",
              Json{{"payment", std::move(*payment)}});
}
QCoro::Task<Json> ApiClient::cancelReservation(QString id) {
  return _req("POST", "/api/reservations/" + id + "/cancel");
}

// Analytics and audit.

QCoro::Task<Json> ApiClient::analyticsOverview() {
  return _req("GET", "/api/analytics/overview");
}
QCoro::Task<Json> ApiClient::analyticsProducts() {
  return _req("GET", "/api/analytics/products", std::nullopt, Query{{"days", "30"}});
}
QCoro::Task<QByteArray> ApiClient::analyticsExportPdf() {
  return fetchBytes("/api/analytics/export.pdf", Query{{"days", "30"}},
                    QStringLiteral("Could not generate the PDF report."));
}
QCoro::Task<Json> ApiClient::activityLog(QString action, QString actorName) {
  Query query;
  if (!actorName.isEmpty()) query.emplace_back("actorName", actorName);
  if (!action.isEmpty()) query.emplace_back("action", action);
  return _req("GET", "/api/activity-log", std::nullopt, std::move(query));
}
