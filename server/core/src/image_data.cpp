/*
 * Refuses text that isn't a base64 data URL of an image within the size limit.
 */
#include <orvanta_server/image_data.h>

#include <orvanta/data_url.h>
#include <orvanta_server/errors.h>

namespace orvanta::server {

void checkImageDataUrl(const std::string& text, const std::string& what) {
  const auto comma = text.find(',');
  // In "data:image/png;base64,..." the comma is at 21 and ";base64" starts at 14; the length test
  // keeps `comma - 7` from wrapping.
  const bool declaresBase64 = comma != std::string::npos && text.compare(0, 5, "data:") == 0 &&
                              text.substr(0, comma).size() >= 7 &&
                              text.substr(comma - 7, 7) == ";base64";
  const auto decoded = declaresBase64 ? decodeDataUrl(text) : std::nullopt;
  if (!decoded || decoded->mediaType.rfind("image/", 0) != 0) {
    throw badRequest(what + " must be an image.");
  }
  if (decoded->bytes.size() > kMaxImageBytes) throw badRequest(what + " is too large (max 4 MB).");
}

}  // namespace orvanta::server
