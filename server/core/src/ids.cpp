#include <orvanta_server/ids.h>

#include <sodium.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace orvanta::server {

namespace {

// The millisecond and sequence of the last id made: ids made later always sort after it, even
// within one millisecond or when the wall clock steps back.
struct IdClock {
  std::mutex mutex;
  std::uint64_t lastMs = 0;
  std::uint16_t sequence = 0;
};

constexpr std::uint16_t kMaxSequence = 0x0FFF;  // the 12 bits after the version

}  // namespace

std::string newId() {
  static IdClock clock;
  const auto wallMs =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
  std::uint64_t ms = 0;
  std::uint16_t sequence = 0;
  {
    std::lock_guard lock(clock.mutex);
    if (wallMs > clock.lastMs) {
      clock.lastMs = wallMs;
      clock.sequence = 0;
    } else if (clock.sequence == kMaxSequence) {
      ++clock.lastMs;  // borrow the next millisecond rather than repeat an order
      clock.sequence = 0;
    } else {
      ++clock.sequence;
    }
    ms = clock.lastMs;
    sequence = clock.sequence;
  }
  std::array<std::uint8_t, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  for (int i = 0; i < 6; ++i) bytes[static_cast<std::size_t>(i)] = (ms >> (8 * (5 - i))) & 0xFF;
  bytes[6] = static_cast<std::uint8_t>(0x70 | (sequence >> 8));  // version 7
  bytes[7] = static_cast<std::uint8_t>(sequence & 0xFF);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 0x0F]);
  }
  return text;
}

bool looksLikeId(const std::string& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace orvanta::server
