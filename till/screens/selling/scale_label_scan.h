#pragma once

// What a scanned code is when it may be a scale label: a line ready for the cart, a label that
// did not read, or a code to look up as any other. The label rule itself is in core.

#include <orvanta/scale_label.h>
#include <QString>
#include <optional>
#include <vector>

#include "models/models.h"
#include "models/product_search_index.h"
#include "screens/selling/cart.h"

inline const QString kScaleLabelMisread =
    QStringLiteral("This scale label didn't read correctly — scan it again.");

struct ScaleScan {
  enum class Kind {
    NotALabel,    // no layout claims the code
    Misread,      // a check digit failed: nothing is added
    Line,         // `product` and `line` are set
    UnknownItem,  // a label whose item no loaded product has: the backend may know it
    NoQuantity,   // the label gives this product no quantity (a price label, no price)
  };
  Kind kind = Kind::NotALabel;
  QString code;
  const Product* product = nullptr;
  ScaleLabelLine line;
  orvanta::ScaleLabelRead read;
};

ScaleScan readScaleScan(const QString& code, const std::vector<orvanta::ScaleLabelLayout>& layouts,
                        const orvanta::ProductSearchIndex& products);

// The line a label read for `product` gives; none when it gives no quantity.
std::optional<ScaleLabelLine> scaleLabelLine(const QString& code,
                                             const orvanta::ScaleLabelRead& read,
                                             const Product& product);

// Why a label gave a product no line, for the cart's error box.
QString noQuantityText(const Product& product);
