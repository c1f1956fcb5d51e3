#include "split_payments.h"

#include "row_values.h"

#include <orvanta/numbers.h>
#include <orvanta_server/errors.h>
#include <orvanta_server/ids.h>
#include <orvanta_server/soci_optional.h>

namespace orvanta::server::sales {

bool SplitPayment::hasCash() const {
  for (const auto& part : parts) {
    if (part.method == "CASH") return true;
  }
  return false;
}

std::optional<SplitPayment> readSplitPayment(const JsonBody& body,
                                             const std::string& paymentMethod) {
  if (paymentMethod != "SPLIT") return std::nullopt;
  const char* tooFew = "A split payment needs at least two parts.";
  const auto list = body.json().find("payments");
  if (list == body.json().end() || !list->is_array() || list->size() < 2) {
    throw badRequest(tooFew);
  }
  SplitPayment split;
  for (const auto& item : *list) {
    if (!item.is_object()) throw badRequest("Each payment must be an object.");
    const JsonBody part(item);
    PaymentPart read;
    const auto method = part.optionalEnum("method", {"CASH", "CARD", "TRANSFER"});
    if (!method) throw badRequest(fieldLabel("method") + " must be one of CASH, CARD, TRANSFER.");
    read.method = *method;
    const auto amountValue = item.find("amount");
    if (amountValue == item.end() || !amountValue->is_number()) {
      throw badRequest("Each payment amount must be more than 0.");
    }
    const auto amount = part.optionalNumber("amount");
    if (!amount || orvanta::round2(*amount) <= 0) {
      throw badRequest("Each payment amount must be more than 0.");
    }
    read.amount = orvanta::round2(*amount);
    const auto bank = part.optionalTrimmedText("transferBank");
    if (read.method == "TRANSFER") read.transferBank = bank;
    split.parts.push_back(std::move(read));
  }
  return split;
}

orvanta::SplitTender settleSplit(const SplitPayment& split, double total) {
  std::vector<orvanta::TenderPart> parts;
  for (const auto& part : split.parts) parts.push_back({part.method, part.amount});
  orvanta::SplitTender tender = orvanta::splitTender(total, parts);
  if (tender.nonCashTooMuch) {
    throw badRequest("Card and transfer payments come to more than the total due.");
  }
  if (!tender.covers) throw badRequest("The payments come to less than the total due.");
  return tender;
}

void storeSplitPayment(soci::session& sql, const std::string& saleId, const SplitPayment& split,
                       const orvanta::SplitTender& tender) {
  for (std::size_t i = 0; i < split.parts.size(); ++i) {
    const PaymentPart& part = split.parts[i];
    const std::string id = newId();
    const int partNo = static_cast<int>(i);
    sql << "INSERT INTO sale_payments (id, sale_id, part_no, method, amount, applied_amount, "
           "transfer_bank) VALUES (:id, :sale, :no, :method, :amount, :applied, :bank)",
        soci::use(id), soci::use(saleId), soci::use(partNo), soci::use(part.method),
        soci::use(part.amount), soci::use(tender.applied[i]), soci::use(part.transferBank);
  }
  sql << "UPDATE sales SET split_payment = 1 WHERE id = :id", soci::use(saleId);
}

nlohmann::json paymentsJson(const SplitPayment& split, const orvanta::SplitTender& tender) {
  nlohmann::json list = nlohmann::json::array();
  for (std::size_t i = 0; i < split.parts.size(); ++i) {
    const PaymentPart& part = split.parts[i];
    list.push_back({{"method", part.method},
                    {"amount", part.amount},
                    {"appliedAmount", tender.applied[i]},
                    {"transferBank", part.transferBank ? nlohmann::json(*part.transferBank)
                                                       : nlohmann::json(nullptr)}});
  }
  return list;
}

nlohmann::json storedPayments(soci::session& sql, const std::string& saleId,
                              const SaleTables& tables, const std::string& shopId) {
  nlohmann::json list = nlohmann::json::array();
  soci::details::prepare_temp_type query =
      (sql.prepare << "SELECT method, amount, applied_amount, transfer_bank FROM "
                   << tables.payments << " WHERE sale_id = :id"
                   << (tables.perShop ? " AND shop_id = :shop" : "") << " ORDER BY part_no",
       soci::use(saleId));
  if (tables.perShop) query, soci::use(shopId);
  soci::rowset<soci::row> rs(query);
  for (const soci::row& row : rs) {
    list.push_back({{"method", rows::text(row, 0)},
                    {"amount", rows::number(row, 1)},
                    {"appliedAmount", rows::number(row, 2)},
                    {"transferBank", rows::textOrNull(row, 3)}});
  }
  return list;
}

nlohmann::json digestJson(const std::optional<SplitPayment>& split) {
  nlohmann::json list = nlohmann::json::array();
  if (!split) return list;
  for (const auto& part : split->parts) {
    list.push_back({part.method, part.amount, part.transferBank.value_or("")});
  }
  return list;
}

}  // namespace orvanta::server::sales
