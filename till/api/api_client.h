#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "api/api_exception.h"

// The till's one way to the backend: each operation is one HTTP request with a JSON body,
// answered by a JSON object. A refusal (status outside 200-299) throws ApiException; a request
// that got no HTTP answer throws NetworkException. Request bodies are built and answers are read
// by the callers; the client only knows methods, paths and query strings.
//
// Operations run as coroutines on the calling (interface) thread and may overlap. Ids are put
// into paths as they are; only barcodes are percent-encoded. The client must outlive every task
// it returned.
class ApiClient {
 public:
  using Json = nlohmann::json;
  // Query pairs in the order they are sent; an empty list sends no query string.
  using Query = std::vector<std::pair<QString, QString>>;
  using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

  // The origin chosen when the till was built, e.g. "http://localhost:4100".
  static QString defaultBaseUrl();

  // `baseUrl` is an origin without a trailing slash; tests pass their own.
  explicit ApiClient(QString terminalId, std::optional<QString> token = std::nullopt,
                     QString baseUrl = defaultBaseUrl());
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  const std::optional<QString>& token() const { return token_; }
  void setToken(QString token) { token_ = std::move(token); }
  void clearToken() { token_.reset(); }
  const QString& terminalId() const { return terminalId_; }
  const QString& baseUrl() const { return baseUrl_; }

  // The generic request. `method` is GET, POST, PUT or DELETE (anything else throws
  // ApiException "Unsupported method <method>" without a status). Only POST and PUT send
  // `body`. An empty or non-object answer reads as {}.
  QCoro::Task<Json> _req(QString method, QString path, std::optional<Json> body = std::nullopt,
                         Query query = {}, Headers headers = {});

  // Session and setup.
  QCoro::Task<Json> login(Json body);  // {email, password}
  QCoro::Task<Json> logout();
  QCoro::Task<Json> me();
  QCoro::Task<Json> superAdminPresence();
  QCoro::Task<Json> setupStatus();
  QCoro::Task<Json> runSetup(Json body);

  // Business settings and backup.
  QCoro::Task<Json> getSettings();
  QCoro::Task<Json> updateSettings(Json body);
  QCoro::Task<Json> syncNow();
  // Raw database bytes; refusal: "Could not export the database.".
  QCoro::Task<QByteArray> exportDatabase();
  // Sends the bytes as application/octet-stream; refusal: the answer's error or "Import failed.".
  QCoro::Task<Json> importDatabase(QByteArray bytes);

  // Catalogue.
  QCoro::Task<Json> listCategories();
  QCoro::Task<Json> createCategory(QString name);
  QCoro::Task<Json> deleteCategory(QString id);
  QCoro::Task<Json> listProducts();
  // The product list answer as it came, for reading straight into records; with since, only
  // what changed after that catalogue version.
  QCoro::Task<QByteArray> productListAnswer(std::optional<qint64> since = std::nullopt);
  QCoro::Task<Json> createProduct(Json body);
  QCoro::Task<Json> updateProduct(QString id, Json body);
  QCoro::Task<Json> deleteProduct(QString id);
  // A 404 answers {"found": false, "barcode": code} instead of throwing.
  QCoro::Task<Json> lookupBarcode(QString code);
  QCoro::Task<Json> lowStockProducts();
  QCoro::Task<Json> reportMissingProduct(QString barcode);
  QCoro::Task<Json> listVendors();
  QCoro::Task<Json> createVendor(Json body);
  QCoro::Task<Json> deleteVendor(QString id);
  QCoro::Task<Json> listDiscounts();
  QCoro::Task<Json> listActiveDiscounts();
  QCoro::Task<Json> createDiscount(Json body);
  QCoro::Task<Json> updateDiscount(QString id, Json body);
  QCoro::Task<Json> deleteDiscount(QString id);

  // The stock ledger. `from` and `to` ("YYYY-MM-DD") are sent only when not empty.
  QCoro::Task<Json> stockMovements(QString productId, QString from = {}, QString to = {});
  QCoro::Task<Json> adjustStock(Json body);  // {productId, quantity, reason, note}
  // {vendorId, invoiceNumber, note, lines: [{productId, quantity, unitCost}]}
  QCoro::Task<Json> receiveDelivery(Json body);
  QCoro::Task<Json> listDeliveries();
  QCoro::Task<Json> getDelivery(QString id);
  // PDF bytes; refusal: "Could not generate the delivery note.".
  QCoro::Task<QByteArray> deliveryPdf(QString id);
  QCoro::Task<Json> startCount(Json body);  // {scope: "ALL" | "CATEGORY" | "VENDOR", scopeId}
  QCoro::Task<Json> listCounts();
  QCoro::Task<Json> getCount(QString id);
  // {productId, counted} replaces the figure; {productId, add} adds to it.
  QCoro::Task<Json> enterCounted(QString countId, Json body);
  QCoro::Task<Json> postCount(QString countId);

  // Sales.
  // `idempotencyKey`, the cart's key, goes as the "Idempotency-Key" header when not empty: a
  // repeat after a lost answer gets the stored sale's answer instead of a second sale.
  QCoro::Task<Json> createSale(Json body, QString idempotencyKey = {});
  // `from` and `to` ("YYYY-MM-DD") are sent only when given and not empty.
  QCoro::Task<Json> listSales(std::optional<QString> from = std::nullopt,
                              std::optional<QString> to = std::nullopt);
  // The z-report of a day ("YYYY-MM-DD"); today's without one.
  QCoro::Task<Json> zReport(std::optional<QString> day = std::nullopt);
  // `reason`: why, kept with the sale and in the activity log.
  QCoro::Task<Json> voidSale(QString id, QString reason);
  // A stored sale's receipt object again, for a reprint: {"receipt": ...}.
  QCoro::Task<Json> saleReceipt(QString id);
  // Returns against a sale: {"returns": [...]} oldest first; a new one answers
  // {"return", "receipt"}. `idempotencyKey` works as for createSale: a repeat refunds once.
  QCoro::Task<Json> listReturns(QString saleId);
  QCoro::Task<Json> createReturn(QString saleId, Json body, QString idempotencyKey = {});
  QCoro::Task<Json> listHeldSales();
  QCoro::Task<Json> holdSale(Json body);
  QCoro::Task<Json> discardHeldSale(QString id);

  // Cash shifts of this till (its terminal id): {"shift": ...}, null when none is open.
  QCoro::Task<Json> currentShift();
  QCoro::Task<Json> openShift(Json body);                            // {openingFloat}
  QCoro::Task<Json> recordCashMovement(QString shiftId, Json body);  // {type, amount, reason}
  QCoro::Task<Json> closeShift(QString shiftId, Json body);          // {countedCash}

  // Printers.
  QCoro::Task<Json> listPrinters();
  QCoro::Task<Json> createPrinter(Json body);
  QCoro::Task<Json> updatePrinter(QString id, Json body);
  QCoro::Task<Json> deletePrinter(QString id);
  QCoro::Task<Json> testPrinter(QString id);
  // Sends a ready-made ESC/POS job to a network printer through the backend, the only one that
  // reaches it; fails with the backend's message when the printer cannot be reached.
  QCoro::Task<Json> printOnNetworkPrinter(QString id, QByteArray job);

  // Staff, payroll and attendance.
  QCoro::Task<Json> listStaff();
  QCoro::Task<Json> createStaff(Json body);
  QCoro::Task<Json> updateStaff(QString id, Json body);
  QCoro::Task<Json> deleteStaff(QString id);
  QCoro::Task<Json> getStaffProfile(QString id);
  QCoro::Task<Json> updateStaffProfile(QString id, Json body);
  QCoro::Task<Json> listStaffPayments(QString id);
  QCoro::Task<Json> recordStaffPayment(Json body);
  // PDF bytes; refusal: "Could not generate the ID card.".
  QCoro::Task<QByteArray> downloadIdCard(QString userId);
  QCoro::Task<Json> listAttendance();
  QCoro::Task<Json> scanAttendance(QString staffCode);
  QCoro::Task<Json> getAttendancePolicy();
  QCoro::Task<Json> updateAttendancePolicy(Json body);
  QCoro::Task<Json> attendanceReport(QString month);  // "YYYY-MM"

  // Rooms and reservations.
  QCoro::Task<Json> listRooms();
  QCoro::Task<Json> createRoom(Json body);
  QCoro::Task<Json> updateRoom(QString id, Json body);
  QCoro::Task<Json> deleteRoom(QString id);
  QCoro::Task<Json> setRoomStatus(QString id, QString status);
  QCoro::Task<Json> listReservations();
  QCoro::Task<Json> createReservation(Json body);
  QCoro::Task<Json> checkInReservation(QString id);
  // `payment` ({"amount", "method", "transferBank"}) settles what is still due; none sends no body.
  QCoro::Task<Json> checkOutReservation(QString id, std::optional<Json> payment = std::nullopt);
  QCoro::Task<Json> cancelReservation(QString id);

  // Analytics and audit.
  QCoro::Task<Json> analyticsOverview();
  QCoro::Task<Json> analyticsProducts();  // last 30 days
  // PDF bytes of the last 30 days; refusal: "Could not generate the PDF report.".
  QCoro::Task<QByteArray> analyticsExportPdf();
  // Each filter is sent only when not empty.
  QCoro::Task<Json> activityLog(QString action, QString actorName);

 private:
  struct Answer {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    bool ok() const { return status >= 200 && status <= 299; }
  };

  QCoro::Task<Answer> send(QByteArray method, QString path, Query query, QByteArray contentType,
                           std::optional<QByteArray> body, Headers headers = {});
  QCoro::Task<QByteArray> fetchBytes(QString path, Query query, QString failureMessage);

  QString baseUrl_;
  QString terminalId_;
  std::optional<QString> token_;
  QNetworkAccessManager network_;
};
