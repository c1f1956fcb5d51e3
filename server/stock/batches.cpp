#include "batches.h"

#include <orvanta_server/errors.h>
#include <orvanta_server/ids.h>
#include <orvanta_server/kept_statement.h>

#include <algorithm>

namespace orvanta::server::stock {

bool keepsBatches(soci::session& sql) {
  KeptStatement q(sql, "SELECT business_profile FROM settings ORDER BY id LIMIT 1");
  return q.step() && q.text(0) == "PHARMACY";
}

void receiveIntoBatch(soci::session& sql, Movement movement, const std::string& batchNumber,
                      const std::string& expiryDate, const Mover& by, const std::string& today) {
  std::optional<std::string> batchId;
  {
    KeptStatement q(sql,
                    "SELECT id, expiry_date FROM stock_batches WHERE product_id = ? AND "
                    "batch_number = ?");
    q.bind(1, movement.productId).bind(2, batchNumber);
    if (q.step()) {
      if (q.text(1) != expiryDate) {
        throw badRequest("Batch " + batchNumber + " is on file with the expiry date " + q.text(1) +
                         ".");
      }
      batchId = q.text(0);
    }
  }
  if (!batchId) {
    batchId = newId();
    KeptStatement(sql,
                  "INSERT INTO stock_batches (id, product_id, batch_number, expiry_date, quantity, "
                  "created_at) VALUES (?, ?, ?, ?, 0, ?)")
        .bind(1, *batchId)
        .bind(2, movement.productId)
        .bind(3, batchNumber)
        .bind(4, expiryDate)
        .bind(5, by.createdAt)
        .run();
  }
  movement.batchId = batchId;
  move(sql, movement, by);
  refreshShownBatch(sql, movement.productId, today);
}

std::vector<BatchPart> takeForSale(soci::session& sql, const Movement& sale, double quantity,
                                   const std::string& productName, const std::string& today,
                                   bool expiredConfirmed, const Mover& by) {
  struct Held {
    std::string id;
    std::string number;
    std::string expiry;
    double quantity;
  };
  std::vector<Held> held;
  {
    KeptStatement q(sql,
                    "SELECT id, batch_number, expiry_date, quantity FROM stock_batches WHERE "
                    "product_id = ? AND quantity > 0 ORDER BY expiry_date, batch_number, id");
    q.bind(1, sale.productId);
    while (q.step()) held.push_back({q.text(0), q.text(1), q.text(2), q.number(3)});
  }
  std::vector<BatchPart> parts;
  double left = quantity;
  for (const Held& batch : held) {
    if (left <= 0) break;
    if (batch.expiry < today && !expiredConfirmed) {
      throw HttpError(
          409, productName + " from batch " + batch.number + " expired on " + batch.expiry + ".",
          {{"expiredBatch",
            {{"productId", sale.productId},
             {"batchNumber", batch.number},
             {"expiryDate", batch.expiry}}}});
    }
    const double taken = std::min(left, batch.quantity);
    Movement part = sale;
    part.quantity = -taken;
    part.batchId = batch.id;
    move(sql, part, by);
    parts.push_back({batch.id, taken});
    left -= taken;
  }
  if (left > 1e-9) {
    Movement rest = sale;
    rest.quantity = -left;
    move(sql, rest, by);
  }
  if (!parts.empty()) refreshShownBatch(sql, sale.productId, today);
  return parts;
}

void recordSaleLineBatches(soci::session& sql, const std::string& saleLineId,
                           const std::vector<BatchPart>& parts) {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    KeptStatement(sql,
                  "INSERT INTO sale_line_batches (id, sale_line_id, batch_id, part_no, quantity) "
                  "VALUES (?, ?, ?, ?, ?)")
        .bind(1, newId())
        .bind(2, saleLineId)
        .bind(3, parts[i].batchId)
        .bind(4, static_cast<long long>(i))
        .bind(5, parts[i].quantity)
        .run();
  }
}

void giveBackFromLine(soci::session& sql, const std::string& saleLineId, Movement movement,
                      double quantity, const Mover& by, const std::string& today) {
  struct Part {
    std::string id;
    std::string batchId;
    double open;
  };
  std::vector<Part> parts;
  {
    KeptStatement q(sql,
                    "SELECT id, batch_id, quantity - returned FROM sale_line_batches WHERE "
                    "sale_line_id = ? AND quantity > returned ORDER BY part_no");
    q.bind(1, saleLineId);
    while (q.step()) parts.push_back({q.text(0), q.text(1), q.number(2)});
  }
  double left = quantity;
  for (const Part& part : parts) {
    if (left <= 0) break;
    const double back = std::min(left, part.open);
    KeptStatement(sql, "UPDATE sale_line_batches SET returned = returned + ? WHERE id = ?")
        .bind(1, back)
        .bind(2, part.id)
        .run();
    Movement into = movement;
    into.quantity = back;
    into.batchId = part.batchId;
    move(sql, into, by);
    left -= back;
  }
  if (left > 1e-9) {
    movement.quantity = left;
    movement.batchId.reset();
    move(sql, movement, by);
  }
  if (!parts.empty()) refreshShownBatch(sql, movement.productId, today);
}

void refreshShownBatch(soci::session& sql, const std::string& productId, const std::string& today) {
  KeptStatement q(sql,
                  "SELECT batch_number, expiry_date FROM stock_batches WHERE product_id = ? AND "
                  "quantity > 0 AND expiry_date >= ? ORDER BY expiry_date, batch_number, id "
                  "LIMIT 1");
  q.bind(1, productId).bind(2, today);
  if (!q.step()) return;  // nothing in date on the shelf: the fields keep what they said
  const std::string number = q.text(0);
  // Stored as the product form writes a date: local midnight without a zone.
  const std::string expiry = q.text(1) + "T00:00:00.000";
  KeptStatement(sql,
                "UPDATE products SET batch_number = ?, expiry_date = ? WHERE id = ? AND "
                "(batch_number IS NULL OR batch_number <> ? OR expiry_date IS NULL OR "
                "expiry_date <> ?)")
      .bind(1, number)
      .bind(2, expiry)
      .bind(3, productId)
      .bind(4, number)
      .bind(5, expiry)
      .run();
}

}  // namespace orvanta::server::stock
