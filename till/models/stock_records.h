#pragma once

// The records of the stock ledger as the backend answers them: a product's movements, deliveries
// received from vendors and shelf counts. Read by the shared record rules of models.h.

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// A stock quantity as people read it: no fraction when whole, else up to three decimals
// ("12", "12.5"); signed with "+" or the minus sign "−" ("+3", "−2").
QString quantityText(double value);
QString signedQuantityText(double value);

// How a movement's kind reads on screen ("SALE" -> "Sale"); an unknown kind is shown as sent.
QString stockKindLabel(const QString& kind);

// One change of a product's stock, with the stock it left.
struct StockMovement {
  QString id;  // required (not shown)
  double quantity = 0;
  QString kind;  // required: OPENING, SALE, VOID, RETURN, RECEIVED, COUNT or ADJUSTMENT
  std::optional<QString> reason;
  std::optional<QString> documentType;  // (not shown)
  std::optional<QString> documentId;    // (not shown)
  std::optional<QString> userName;
  QString createdAt;  // required
  double stockAfter = 0;

  static StockMovement fromJson(const nlohmann::json& json);
  bool operator==(const StockMovement&) const = default;
};

// A product's movements within a range of days, newest first.
struct StockHistory {
  QString productId;  // required (not shown)
  QString name;
  bool unlimitedStock = false;
  double stockQty = 0;
  QList<StockMovement> movements;

  static StockHistory fromJson(const nlohmann::json& json);
};

struct DeliveryLine {
  QString productId;  // required (not shown)
  QString productName;
  double quantity = 0;
  double unitCost = 0;
  double lineTotal = 0;

  static DeliveryLine fromJson(const nlohmann::json& json);
  bool operator==(const DeliveryLine&) const = default;
};

// Goods received from a vendor. The list answers each without its lines.
struct Delivery {
  QString id;  // required
  QString vendorName;
  std::optional<QString> invoiceNumber;
  std::optional<QString> note;
  int lineCount = 0;
  double totalCost = 0;
  QString createdByName;
  QString createdAt;
  QList<DeliveryLine> lines;

  static Delivery fromJson(const nlohmann::json& json);
};

// One product of a shelf count. Until it is counted, `expected` is the product's stock now and
// `counted`, `difference` and `differenceValue` are none.
struct StockCountLine {
  QString productId;  // required
  QString productName;
  double unitCost = 0;
  std::optional<double> expected;
  std::optional<double> counted;
  std::optional<double> difference;
  std::optional<double> differenceValue;

  static StockCountLine fromJson(const nlohmann::json& json);
  bool operator==(const StockCountLine&) const = default;
};

// What entering one figure answers: that line as it now stands and the count's new totals.
struct StockCountEntry {
  StockCountLine line;
  int countedLines = 0;
  double varianceQty = 0;
  double varianceValue = 0;

  static StockCountEntry fromJson(const nlohmann::json& json);
};

// A shelf count: "OPEN" while figures are entered, "POSTED" once its movements are written. The
// list answers each without its lines and totals.
struct StockCount {
  QString id;     // required
  QString scope;  // "ALL", "CATEGORY" or "VENDOR"
  std::optional<QString> scopeName;
  QString status;
  QString createdByName;
  QString createdAt;
  std::optional<QString> postedByName;
  std::optional<QString> postedAt;
  QList<StockCountLine> lines;
  int countedLines = 0;
  double varianceQty = 0;
  double varianceValue = 0;

  bool isOpen() const { return status == QLatin1String("OPEN"); }
  // Takes in an entry's line (in place of the line of its product) and totals.
  void apply(const StockCountEntry& entry);
  // "All tracked products", or the category's or vendor's name.
  QString scopeText() const;

  static StockCount fromJson(const nlohmann::json& json);
};
