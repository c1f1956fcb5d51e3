#pragma once

// A pharmacy's stock is kept per batch, each with its expiry date. A sale takes the batch that
// expires first (first expired, first out), across batches when one runs short; what no batch
// holds is sold from the product's stock alone, as goods already at the counter are.

#include "stock_ledger.h"

#include <soci/soci.h>

#include <optional>
#include <string>
#include <vector>

namespace orvanta::server::stock {

// Whether this business keeps batches (its profile is PHARMACY).
bool keepsBatches(soci::session& sql);

// Receives `movement` into the product's batch of that number, made with its expiry when new.
// 400 when the batch is on file with another expiry.
void receiveIntoBatch(soci::session& sql, Movement movement, const std::string& batchNumber,
                      const std::string& expiryDate, const Mover& by, const std::string& today);

struct BatchPart {
  std::string batchId;
  double quantity = 0;
};

// Takes `quantity` (above 0) of the product for a sale, earliest expiry first, one movement per
// batch and one for what no batch held. An expired batch is taken only when `expiredConfirmed`;
// otherwise 409 "<name> from batch <batch> expired on <date>.".
std::vector<BatchPart> takeForSale(soci::session& sql, const Movement& sale, double quantity,
                                   const std::string& productName, const std::string& today,
                                   bool expiredConfirmed, const Mover& by);

// Remembers which batches a sale line took from.
void recordSaleLineBatches(soci::session& sql, const std::string& saleLineId,
                           const std::vector<BatchPart>& parts);

// Puts `quantity` of a sale line back: into the batches it came from, in the order taken, and
// the rest to the product alone.
void giveBackFromLine(soci::session& sql, const std::string& saleLineId, Movement movement,
                      double quantity, const Mover& by, const std::string& today);

// The product's batch and expiry fields show its earliest batch still in date with stock.
void refreshShownBatch(soci::session& sql, const std::string& productId, const std::string& today);

}  // namespace orvanta::server::stock
