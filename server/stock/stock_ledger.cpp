#include "stock_ledger.h"

#include <orvanta_server/ids.h>
#include <orvanta_server/kept_statement.h>

namespace orvanta::server::stock {

void move(soci::session& sql, const Movement& movement, const Mover& by) {
  if (movement.quantity == 0) return;
  // The stock after comes back from the row just written, in the same transaction, so it is
  // what the next movement starts from even with several tills selling at once.
  double after = 0;
  {
    KeptStatement q(
        sql, "UPDATE products SET stock_qty = stock_qty + ? WHERE id = ? RETURNING stock_qty");
    q.bind(1, movement.quantity).bind(2, movement.productId);
    if (!q.step()) return;  // a product removed meanwhile keeps no stock
    after = q.number(0);
  }
  KeptStatement(sql,
                "INSERT INTO stock_movements (id, product_id, quantity, kind, reason, "
                "document_type, document_id, user_id, user_name, created_at, created_ms, "
                "stock_after, batch_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(1, newId())
      .bind(2, movement.productId)
      .bind(3, movement.quantity)
      .bind(4, std::string(movement.kind))
      .bind(5, movement.reason)
      .bind(6, movement.documentType)
      .bind(7, movement.documentId)
      .bind(8, by.userId)
      .bind(9, by.userName)
      .bind(10, by.createdAt)
      .bind(11, static_cast<long long>(by.createdMs))
      .bind(12, after)
      .bind(13, movement.batchId)
      .run();
  if (movement.batchId) {
    KeptStatement(sql, "UPDATE stock_batches SET quantity = quantity + ? WHERE id = ?")
        .bind(1, movement.quantity)
        .bind(2, *movement.batchId)
        .run();
  }
}

void setTo(soci::session& sql, const std::string& productId, double target, const char* kind,
           const std::string& reason, const Mover& by) {
  double current = 0;
  {
    KeptStatement q(sql, "SELECT stock_qty FROM products WHERE id = ?");
    q.bind(1, productId);
    if (!q.step()) return;
    current = q.number(0);
  }
  move(sql, {productId, target - current, kind, reason, "PRODUCT", productId}, by);
}

double movedTotal(soci::session& sql, const std::string& productId) {
  KeptStatement q(sql,
                  "SELECT COALESCE(SUM(quantity), 0) FROM stock_movements WHERE product_id = ?");
  q.bind(1, productId);
  return q.step() ? q.number(0) : 0;
}

}  // namespace orvanta::server::stock
