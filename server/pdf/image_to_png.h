#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvanta::server::pdf {

// A raster picture of the given media type ("image/png", "image/jpeg", "image/webp",
// "image/gif" or "image/bmp") as PNG bytes, read with gdk-pixbuf and scaled down to fit within
// maxSide pixels either way. None for any other type, or bytes that are not such a picture.
std::optional<std::string> imageToPng(const std::string& mediaType, std::string_view bytes,
                                      int maxSide = 512);

}  // namespace orvanta::server::pdf
