#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvanta {

// Media type of an image file by its extension (no dot), case-insensitive: png, jpg/jpeg, gif,
// webp; anything else is treated as "image/png".
std::string mimeForImageExt(std::string_view ext);

// Standard Base64 (RFC 4648 alphabet with '+' and '/'), padded with '='.
std::string base64Encode(std::string_view bytes);

// Decodes standard Base64. Padding may be left off; when present it must be correct and last.
// Any other character (whitespace, the URL-safe alphabet) or an impossible length gives nullopt.
std::optional<std::string> base64Decode(std::string_view text);

struct DataUrl {
  std::string mediaType;  // text between "data:" and the first ';' or ',' ("" when none)
  std::string bytes;
};

// "data:" + mediaType + ";base64," + Base64 of bytes.
std::string makeDataUrl(std::string_view mediaType, std::string_view bytes);

// Reads a stored image text. Only a text beginning with "data:" is considered; the part after
// its last comma is decoded as Base64. Anything else, or bad Base64, gives nullopt.
std::optional<DataUrl> decodeDataUrl(std::string_view text);

}  // namespace orvanta
