#include "screens/selling/scale_label_scan.h"

std::optional<ScaleLabelLine> scaleLabelLine(const QString& code,
                                             const orvanta::ScaleLabelRead& read,
                                             const Product& product) {
  const auto line = orvanta::scaleLine(read, product.sellingPrice);
  if (!line) return std::nullopt;
  ScaleLabelLine out;
  out.code = code;
  out.quantity = line->quantity;
  out.lineTotal = line->lineTotal;
  out.byWeight = read.value == orvanta::ScaleValue::Weight;
  return out;
}

ScaleScan readScaleScan(const QString& code, const std::vector<orvanta::ScaleLabelLayout>& layouts,
                        const orvanta::ProductSearchIndex& products) {
  ScaleScan scan;
  scan.code = code;
  scan.read = orvanta::readScaleLabel(code.toStdString(), layouts);
  switch (scan.read.outcome) {
    case orvanta::ScaleLabelRead::Outcome::NotAScaleLabel:
      return scan;
    case orvanta::ScaleLabelRead::Outcome::Misread:
      scan.kind = ScaleScan::Kind::Misread;
      return scan;
    case orvanta::ScaleLabelRead::Outcome::Read:
      break;
  }
  scan.product = products.byScaleItemCode(QString::fromStdString(scan.read.itemCode));
  if (scan.product == nullptr) {
    scan.kind = ScaleScan::Kind::UnknownItem;
    return scan;
  }
  const auto line = scaleLabelLine(code, scan.read, *scan.product);
  if (!line) {
    // A weight of nothing is a label the scale did not print: read it again.
    scan.kind = scan.read.rawValue <= 0 ? ScaleScan::Kind::Misread : ScaleScan::Kind::NoQuantity;
    return scan;
  }
  scan.kind = ScaleScan::Kind::Line;
  scan.line = *line;
  return scan;
}

QString noQuantityText(const Product& product) {
  return product.name + QStringLiteral(" has no selling price, so its price label can't be sold.");
}
