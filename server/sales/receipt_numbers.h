#pragma once

#include <soci/soci.h>
#include <nlohmann/json.hpp>

#include <string>

namespace orvanta::server::sales {

// Sales and returns are numbered apart, each in the order they were stored on this install.
enum class ReceiptKind { Sale, Return };

// The next number of `kind`, taken in the caller's transaction: undone with it, so a number is
// never given to two stored rows and a failed sale leaves no gap.
long long takeReceiptNo(soci::session& sql, ReceiptKind kind);

// "INV-000123" for a sale, "RET-000045" for a return (wider once past 999999).
std::string receiptNumberText(ReceiptKind kind, long long number);

}  // namespace orvanta::server::sales
