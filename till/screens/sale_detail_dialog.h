#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// One sale as the sales list of the reports screen holds it. Read by fromJson, which throws
// RecordError for a member of the wrong type, so a malformed answer never reaches the screen.
struct ReportSale {
  struct Line {
    QString quantity;  // written as it came ("2", "1.5")
    QString name;
    double lineTotal = 0;
  };

  QString id;
  QString createdAt;
  QString cashierName;
  std::optional<QString> cashierStaffCode;
  QList<Line> items;
  QString paymentMethod;
  QString status;
  double subtotal = 0;
  double discountAmount = 0;
  double taxAmount = 0;
  double total = 0;
  std::optional<QString> prescriptionRef;

  bool isVoided() const { return status == QStringLiteral("VOIDED"); }

  static ReportSale fromJson(const nlohmann::json& json);
};

// The full breakdown of one sale, from what the list already holds (no request).
// objectNames: "saleDetailDialog", "saleCreatedAt", "saleCashier", "saleLine" (one per line,
// children "lineLabel" and "lineTotal"), "detail:<label>" (value of each label-and-value row),
// "closeButton".
class SaleDetailDialog : public QDialog {
  Q_OBJECT
 public:
  SaleDetailDialog(const ReportSale& sale, const QString& currencySymbol,
                   QWidget* parent = nullptr);
};
