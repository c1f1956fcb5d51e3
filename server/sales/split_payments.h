#pragma once

#include "sale_tables.h"

#include <orvanta/tender.h>
#include <orvanta_server/json_body.h>

#include <soci/soci.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orvanta::server::sales {

struct PaymentPart {
  std::string method;
  double amount = 0;
  std::optional<std::string> transferBank;
};

// The parts of a "SPLIT" sale as sent, checked for shape; none for any other method.
struct SplitPayment {
  std::vector<PaymentPart> parts;
  bool hasCash() const;
};

// 400 with the refusals of a split body; none unless paymentMethod is "SPLIT".
std::optional<SplitPayment> readSplitPayment(const JsonBody& body,
                                             const std::string& paymentMethod);

// The parts settled against the priced total; 400 when they don't pay it.
orvanta::SplitTender settleSplit(const SplitPayment& split, double total);

// Keeps the parts with the sale and marks it split.
void storeSplitPayment(soci::session& sql, const std::string& saleId, const SplitPayment& split,
                       const orvanta::SplitTender& tender);

// [{"method", "amount", "appliedAmount", "transferBank"}] as the sale and the receipt carry it.
nlohmann::json paymentsJson(const SplitPayment& split, const orvanta::SplitTender& tender);

// The stored parts of a sale, in the order given; from one shop's replica when the tables are
// kept per shop.
nlohmann::json storedPayments(soci::session& sql, const std::string& saleId,
                              const SaleTables& tables = kOwnSales, const std::string& shopId = {});

// The parts as they count towards a repeated request being the same sale.
nlohmann::json digestJson(const std::optional<SplitPayment>& split);

}  // namespace orvanta::server::sales
