#pragma once

// The draft of one product while its form is open on the products screen, and the request body
// a save sends. Cost, markup value and selling price are not part of the draft: the screen keeps
// them in its own fields for as long as it is shown, and passes them in as PriceTexts.

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "models/models.h"

struct ProductForm {
  std::optional<QString> id;
  QString barcode;
  QString name;
  std::optional<QString> categoryId;
  std::optional<QString> vendorId;
  std::optional<QString> marginType;  // "PERCENT", "FLAT" or none
  QString stockQty;
  // The stock the form was filled with: the server keeps what sales moved since unless the
  // figure was changed.
  std::optional<double> loadedStockQty;
  QString lowStockThreshold = QStringLiteral("5");
  bool unlimitedStock = false;
  QString expiryDate;  // as typed, "YYYY-MM-DD"
  QString batchNumber;
  bool prescriptionOnly = false;
  std::optional<QString> imageUrl;  // data URL

  // An empty form; `barcode` is the scanned code when a scan found no product.
  static ProductForm blank(const QString& barcode = {});
  static ProductForm fromProduct(const Product& product);
};

struct PriceTexts {
  QString cost;
  QString markupValue;
  QString selling;

  // The fields as an existing product fills them; all empty for none.
  static PriceTexts of(const std::optional<Product>& product);
};

// The stored form of a typed expiry date: a plain "YYYY-MM-DD" is local midnight written without
// a zone ("2025-06-30T00:00:00.000"); a date and time is accepted too, written back with
// milliseconds, and one that names a zone is written in UTC with "Z". Throws
// std::invalid_argument with a message for the user when the text is not such a date.
QString expiryDateTimeFromTyped(const QString& typed);

// The body of createProduct/updateProduct, every key present. The pharmacy fields are sent only
// when `pharmacy`; otherwise they go as null, null and false. Number fields accept thousands
// separators; an empty one is 0 (an empty markup value is none). Throws std::invalid_argument
// with a message for the user ("Selling price must be a number.") for the first number field
// that holds something else, and when the expiry date cannot be read.
nlohmann::json productBody(const ProductForm& form, const PriceTexts& prices, bool pharmacy);
