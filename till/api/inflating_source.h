#pragma once

#include <memory>

#include "models/product_list.h"

namespace orvanta {

// A gzip- or deflate-compressed answer read as its plain bytes, a piece at a time, so that
// decompressing happens on the thread that reads the answer. A damaged or cut-off stream throws.
class InflatingSource : public ChunkSource {
 public:
  explicit InflatingSource(ChunkSource& compressed);
  ~InflatingSource() override;
  InflatingSource(const InflatingSource&) = delete;
  InflatingSource& operator=(const InflatingSource&) = delete;

  bool next(QByteArray& chunk) override;

 private:
  struct State;
  ChunkSource& compressed_;
  std::unique_ptr<State> state_;
};

}  // namespace orvanta
