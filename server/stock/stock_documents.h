#pragma once

// The stock routes' shared readings of a request and of stored rows.

#include <pdf_document.h>
#include <soci/soci.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orvanta::server {
class Call;
class KeptStatement;
}  // namespace orvanta::server

namespace orvanta::server::stock {

struct StockedProduct {
  std::string id;
  std::string name;
  bool unlimited = false;
  double stockQty = 0;
  double costPrice = 0;
  std::optional<std::string> vendorId;
  std::optional<std::string> categoryId;
};

std::optional<StockedProduct> findStockedProduct(soci::session& sql, const std::string& id);

// A column as JSON: null for NULL, else its text.
nlohmann::json textOrNull(const KeptStatement& q, int column);

// The business's name and currency symbol, for documents.
struct BusinessHeading {
  std::string name;
  std::string currencySymbol = "\u20A6";
};
BusinessHeading businessHeading(soci::session& sql);

// A column of a stock document's table: its title, width and alignment.
struct PdfColumn {
  std::string title;
  double widthMm;
  pdf::Align align;
};

// An A4 document of one table: the business name, the title, lines about it, then the columns'
// titles, the rows and the total, over as many pages as needed.
std::string tablePdf(const std::string& title, const std::vector<std::string>& about,
                     const std::vector<PdfColumn>& columns,
                     const std::vector<std::vector<std::string>>& body,
                     const std::vector<std::string>& total, const BusinessHeading& heading);

// The columns of a document of product lines: product, quantity, unit cost, line total.
const std::vector<PdfColumn>& productLineColumns();

// The vendor's name, or 400 "The chosen vendor no longer exists.".
std::string knownVendorName(soci::session& sql, const std::string& vendorId);

// A quantity as people write it: "3", "2.5", "0.125".
std::string quantityText(double quantity);

// A quantity that is a positive number with at most three decimals, or a 400 naming `label`.
double positiveQuantity(const nlohmann::json& value, const std::string& label);

}  // namespace orvanta::server::stock
