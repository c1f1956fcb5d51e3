#include "api/inflating_source.h"

#include <zlib.h>

#include <stdexcept>

namespace orvanta {

namespace {

constexpr qsizetype kOutBytes = 256 * 1024;

[[noreturn]] void damaged() {
  throw std::runtime_error("The product list arrived damaged (bad compressed data).");
}

}  // namespace

struct InflatingSource::State {
  z_stream stream{};
  QByteArray input;  // keeps the compressed piece alive while zlib reads it
  bool ended = false;
};

InflatingSource::InflatingSource(ChunkSource& compressed)
    : compressed_(compressed), state_(std::make_unique<State>()) {
  // 15 window bits + 32: a gzip or zlib header, whichever the answer has.
  if (inflateInit2(&state_->stream, 15 + 32) != Z_OK) {
    throw std::runtime_error("inflateInit2 failed");
  }
}

InflatingSource::~InflatingSource() {
  inflateEnd(&state_->stream);
}

bool InflatingSource::next(QByteArray& chunk) {
  z_stream& stream = state_->stream;
  if (state_->ended) return false;
  chunk.resize(kOutBytes);
  stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
  stream.avail_out = static_cast<uInt>(chunk.size());
  while (stream.avail_out > 0) {
    if (stream.avail_in == 0) {
      if (!compressed_.next(state_->input)) {
        // The compressed answer ended before its own end mark.
        damaged();
      }
      stream.next_in = reinterpret_cast<Bytef*>(state_->input.data());
      stream.avail_in = static_cast<uInt>(state_->input.size());
      if (stream.avail_in == 0) continue;
    }
    const int rc = inflate(&stream, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      state_->ended = true;
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) damaged();
  }
  chunk.resize(kOutBytes - static_cast<qsizetype>(stream.avail_out));
  return !chunk.isEmpty() || !state_->ended;
}

}  // namespace orvanta
