#pragma once

#include <cstddef>
#include <string>

namespace orvanta::server {

inline constexpr std::size_t kMaxImageBytes = 4u * 1024 * 1024;

// The one check for every picture the server stores (product photos, the
// logo, the favicon): refuses (400) a text that is not a Base64 data URL
// ("data:image/...;base64,...") of an image type, or whose decoded bytes
// exceed 4 MB. `what` names the picture in the message ("Product photo").
void checkImageDataUrl(const std::string& text, const std::string& what);

}  // namespace orvanta::server
