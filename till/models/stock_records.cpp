#include "models/stock_records.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>

#include "models/json_read.h"
#include "models/models.h"

QString quantityText(double value) {
  // Three decimals at most are stored; rounding first keeps 0.1 + 0.2 from showing its tail.
  const double rounded = std::round(value * 1000) / 1000;
  return QString::number(rounded == 0 ? 0.0 : rounded, 'f', 3)
      .remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

QString signedQuantityText(double value) {
  const QString magnitude = quantityText(std::fabs(value));
  if (magnitude == QLatin1String("0")) return magnitude;
  return (value < 0 ? QString(QChar(0x2212)) : QStringLiteral("+")) + magnitude;
}

QString stockKindLabel(const QString& kind) {
  static const QHash<QString, QString> labels = {
      {QStringLiteral("OPENING"), QStringLiteral("Opening")},
      {QStringLiteral("SALE"), QStringLiteral("Sale")},
      {QStringLiteral("VOID"), QStringLiteral("Void")},
      {QStringLiteral("RETURN"), QStringLiteral("Return")},
      {QStringLiteral("RECEIVED"), QStringLiteral("Received")},
      {QStringLiteral("COUNT"), QStringLiteral("Count")},
      {QStringLiteral("ADJUSTMENT"), QStringLiteral("Adjustment")},
  };
  return labels.value(kind, kind);
}

StockMovement StockMovement::fromJson(const nlohmann::json& json) {
  const RecordReader r("StockMovement", json);
  StockMovement m;
  m.id = r.text("id");
  m.quantity = r.number("quantity", 0);
  m.kind = r.text("kind");
  m.reason = r.optionalText("reason");
  m.documentType = r.optionalText("documentType");
  m.documentId = r.optionalText("documentId");
  m.userName = r.optionalText("userName");
  m.createdAt = r.text("createdAt");
  m.stockAfter = r.number("stockAfter", 0);
  return m;
}

StockHistory StockHistory::fromJson(const nlohmann::json& json) {
  const RecordReader r("StockHistory", json);
  StockHistory h;
  h.productId = r.text("productId");
  h.name = r.text("name", {});
  h.unlimitedStock = r.boolean("unlimitedStock", false);
  h.stockQty = r.number("stockQty", 0);
  h.movements = listFromJson<StockMovement>(json.value("movements", nlohmann::json::array()),
                                            "StockHistory.movements");
  return h;
}

DeliveryLine DeliveryLine::fromJson(const nlohmann::json& json) {
  const RecordReader r("DeliveryLine", json);
  DeliveryLine l;
  l.productId = r.text("productId");
  l.productName = r.text("productName", {});
  l.quantity = r.number("quantity", 0);
  l.unitCost = r.number("unitCost", 0);
  l.lineTotal = r.number("lineTotal", 0);
  return l;
}

Delivery Delivery::fromJson(const nlohmann::json& json) {
  const RecordReader r("Delivery", json);
  Delivery d;
  d.id = r.text("id");
  d.vendorName = r.text("vendorName", {});
  d.invoiceNumber = r.optionalText("invoiceNumber");
  d.note = r.optionalText("note");
  d.lineCount = r.wholeNumber("lineCount", 0);
  d.totalCost = r.number("totalCost", 0);
  d.createdByName = r.text("createdByName", {});
  d.createdAt = r.text("createdAt", {});
  if (json.contains("lines") && !json["lines"].is_null())
    d.lines = listFromJson<DeliveryLine>(json["lines"], "Delivery.lines");
  return d;
}

StockCountLine StockCountLine::fromJson(const nlohmann::json& json) {
  const RecordReader r("StockCountLine", json);
  StockCountLine l;
  l.productId = r.text("productId");
  l.productName = r.text("productName", {});
  l.unitCost = r.number("unitCost", 0);
  l.expected = r.optionalNumber("expected");
  l.counted = r.optionalNumber("counted");
  l.difference = r.optionalNumber("difference");
  l.differenceValue = r.optionalNumber("differenceValue");
  return l;
}

StockCountEntry StockCountEntry::fromJson(const nlohmann::json& json) {
  const RecordReader r("StockCountEntry", json);
  StockCountEntry e;
  e.line = StockCountLine::fromJson(json.contains("line") ? json["line"] : nlohmann::json());
  e.countedLines = r.wholeNumber("countedLines", 0);
  e.varianceQty = r.number("varianceQty", 0);
  e.varianceValue = r.number("varianceValue", 0);
  return e;
}

void StockCount::apply(const StockCountEntry& entry) {
  for (StockCountLine& line : lines)
    if (line.productId == entry.line.productId) line = entry.line;
  countedLines = entry.countedLines;
  varianceQty = entry.varianceQty;
  varianceValue = entry.varianceValue;
}

QString StockCount::scopeText() const {
  if (scope == QLatin1String("ALL") || !scopeName) return QStringLiteral("All tracked products");
  return *scopeName;
}

StockCount StockCount::fromJson(const nlohmann::json& json) {
  const RecordReader r("StockCount", json);
  StockCount c;
  c.id = r.text("id");
  c.scope = r.text("scope", QStringLiteral("ALL"));
  c.scopeName = r.optionalText("scopeName");
  c.status = r.text("status", QStringLiteral("OPEN"));
  c.createdByName = r.text("createdByName", {});
  c.createdAt = r.text("createdAt", {});
  c.postedByName = r.optionalText("postedByName");
  c.postedAt = r.optionalText("postedAt");
  if (json.contains("lines") && !json["lines"].is_null())
    c.lines = listFromJson<StockCountLine>(json["lines"], "StockCount.lines");
  c.countedLines = r.wholeNumber("countedLines", 0);
  c.varianceQty = r.number("varianceQty", 0);
  c.varianceValue = r.number("varianceValue", 0);
  return c;
}
