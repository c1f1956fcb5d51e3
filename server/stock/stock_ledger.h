#pragma once

// A tracked product's stock is the sum of its movements: every change of it goes through here,
// in the transaction of the change that causes it, and leaves one append-only row behind.

#include <soci/soci.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace orvanta::server::stock {

// The kinds a movement may have (the table refuses any other).
namespace kind {
inline constexpr const char* kOpening = "OPENING";
inline constexpr const char* kSale = "SALE";
inline constexpr const char* kVoid = "VOID";
inline constexpr const char* kReturn = "RETURN";
inline constexpr const char* kReceived = "RECEIVED";
inline constexpr const char* kCount = "COUNT";
inline constexpr const char* kAdjustment = "ADJUSTMENT";
}  // namespace kind

struct Movement {
  Movement(std::string product, double moved, const char* movementKind,
           std::optional<std::string> why = std::nullopt,
           std::optional<std::string> docType = std::nullopt,
           std::optional<std::string> docId = std::nullopt)
      : productId(std::move(product)),
        quantity(moved),
        kind(movementKind),
        reason(std::move(why)),
        documentType(std::move(docType)),
        documentId(std::move(docId)) {}

  std::string productId;
  double quantity = 0;  // signed: what the shelf gains
  const char* kind = kind::kAdjustment;
  std::optional<std::string> reason;
  std::optional<std::string> documentType;  // "SALE", "RETURN", "PRODUCT", ...
  std::optional<std::string> documentId;
  std::optional<std::string> batchId;  // the batch the goods came from or went to, if any
};

struct Mover {
  std::optional<std::string> userId;
  std::string userName;
  std::string createdAt;  // local ISO time
  std::int64_t createdMs = 0;
};

// Moves the product's running stock by the movement's quantity and stores the movement with the
// stock after it. A zero quantity stores nothing.
void move(soci::session& sql, const Movement& movement, const Mover& by);

// Sets a tracked product's stock to `target`, storing the difference as one movement.
void setTo(soci::session& sql, const std::string& productId, double target, const char* kind,
           const std::string& reason, const Mover& by);

// The sum of the product's movements (0 when it has none).
double movedTotal(soci::session& sql, const std::string& productId);

}  // namespace orvanta::server::stock
