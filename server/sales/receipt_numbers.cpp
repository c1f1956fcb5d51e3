#include "receipt_numbers.h"

#include <orvanta_server/kept_statement.h>

#include <cstdio>
#include <stdexcept>

namespace orvanta::server::sales {

namespace {

const char* counterOf(ReceiptKind kind) {
  return kind == ReceiptKind::Sale ? "SALE" : "RETURN";
}

}  // namespace

long long takeReceiptNo(soci::session& sql, ReceiptKind kind) {
  KeptStatement(sql, "UPDATE receipt_counters SET last_no = last_no + 1 WHERE kind = ?")
      .bind(1, std::string(counterOf(kind)))
      .run();
  KeptStatement q(sql, "SELECT last_no FROM receipt_counters WHERE kind = ?");
  q.bind(1, std::string(counterOf(kind)));
  if (!q.step()) throw std::logic_error("the receipt counters are missing");
  return q.whole(0);
}

std::string receiptNumberText(ReceiptKind kind, long long number) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%06lld", number);
  return std::string(kind == ReceiptKind::Sale ? "INV-" : "RET-") + digits;
}

}  // namespace orvanta::server::sales
