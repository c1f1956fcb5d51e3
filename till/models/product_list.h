#pragma once

#include "models.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace orvanta {

// The backend's product list answer: the whole catalogue, or (delta) only the products changed
// since a catalogue version and the ids removed since then.
struct ProductList {
  QList<Product> products;
  QStringList removed;
  std::optional<qint64> version;  // none from a server that keeps no version
  bool delta = false;
};

// Reads the answer's bytes straight into records: each product is read as a small JSON object,
// turned into a Product and dropped, so the whole answer never lives as a JSON tree beside the
// list. A malformed answer throws nlohmann::json::parse_error; a malformed product, RecordError.
ProductList readProductList(const QByteArray& body);

// An answer whose bytes arrive in pieces, read on another thread than the one receiving them.
class ChunkSource {
 public:
  virtual ~ChunkSource() = default;
  // The next piece, waiting for it; false once the answer has ended.
  virtual bool next(QByteArray& chunk) = 0;
};

// An answer already held whole, handed over as one piece.
class WholeAnswer : public ChunkSource {
 public:
  explicit WholeAnswer(QByteArray body) : body_(std::move(body)) {}
  bool next(QByteArray& chunk) override;

 private:
  QByteArray body_;
  bool given_ = false;
};

// The same, read piece by piece as the answer arrives, so the whole answer never needs to be
// held; each product goes to `onProduct` as soon as it is read instead of into the list.
ProductList readProductList(ChunkSource& source, const std::function<void(Product&&)>& onProduct);

}  // namespace orvanta
