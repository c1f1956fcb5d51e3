#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

// One sale as the sales list of the reports screen holds it. Read by fromJson, which throws
// RecordError for a member of the wrong type, so a malformed answer never reaches the screen.
struct ReportSale {
  struct Line {
    QString quantity;  // written as it came ("2", "1.5")
    QString name;
    double lineTotal = 0;
    QString id;  // the sale line's id, what a return names
    double sold = 0;
    int returned = 0;  // units returned before
    double unitPrice = 0;
    int returnable() const { return std::max(0, static_cast<int>(sold) - returned); }
  };

  QString id;
  std::optional<QString> receiptNumber;  // "INV-000123"
  QString createdAt;
  QString cashierName;
  std::optional<QString> cashierStaffCode;
  QList<Line> items;
  QString paymentMethod;
  QString status;
  double subtotal = 0;
  double discountAmount = 0;
  double taxAmount = 0;
  double consumptionCharge = 0;
  double total = 0;
  std::optional<QString> prescriptionRef;
  bool hasReturns = false;
  double refundedTotal = 0;
  std::optional<QString> voidedAt;
  std::optional<QString> voidedByName;
  std::optional<QString> voidReason;

  bool isVoided() const { return status == QStringLiteral("VOIDED"); }
  // Not voided, with at least one unit not yet returned.
  bool mayTakeReturns() const;

  static ReportSale fromJson(const nlohmann::json& json);
};

// The full breakdown of one sale, from what the list already holds (no request).
// objectNames: "saleDetailDialog", "saleCreatedAt", "saleCashier", "saleLine" (one per line,
// children "lineLabel" and "lineTotal"), "detail:<label>" (value of each label-and-value row),
// "detail:Voided" and "detail:Void reason" for a voided sale,
// "closeButton", "returnItemsButton" (only when `mayReturn` and the sale can take returns),
// "reprintButton", "saleReceiptNumber" (when the sale has a number).
class SaleDetailDialog : public QDialog {
  Q_OBJECT
 public:
  SaleDetailDialog(const ReportSale& sale, const QString& currencySymbol, bool mayReturn = false,
                   QWidget* parent = nullptr);

 signals:
  // "Return items" was pressed; the dialog closes itself.
  void returnItemsRequested();
  // "Reprint receipt" was pressed; the dialog stays open.
  void reprintRequested();
};
