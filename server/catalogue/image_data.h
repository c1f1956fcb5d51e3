#pragma once

#include <string>

namespace orvanta::server::catalogue {

inline constexpr std::size_t kMaxImageBytes = 4u * 1024 * 1024;

// Refuses (400) a stored picture that is not a Base64 data URL of an image type, or whose
// decoded bytes exceed 4 MB. `what` names the picture in the message ("Product photo").
void checkImageDataUrl(const std::string& text, const std::string& what);

}  // namespace orvanta::server::catalogue
