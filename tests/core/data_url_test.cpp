/*
 * Checks the media type chosen for an image extension, base64 in both directions, and the building
 * and reading of data URLs. Malformed text must come back as an empty optional, not as an
 * exception.
 */
#include "orvanta/data_url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orvanta::base64Decode;
using orvanta::base64Encode;
using namespace std::string_literals;

TEST(MimeForImageExt, KnownExtensionsIgnoringCaseElsePng) {
  // The extension is expected without its dot, so ".jpg" counts as unknown and gets the PNG
  // fallback, as do "bmp" and "svg".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"png", "image/png"},   {"PNG", "image/png"}, {"jpg", "image/jpeg"},  {"JPG", "image/jpeg"},
      {"JpEg", "image/jpeg"}, {"gif", "image/gif"}, {"webp", "image/webp"}, {"WEBP", "image/webp"},
      {"bmp", "image/png"},   {"svg", "image/png"}, {"", "image/png"},      {".jpg", "image/png"},
  };
  for (const auto& [ext, mime] : cases) EXPECT_EQ(orvanta::mimeForImageExt(ext), mime) << ext;
}

TEST(Base64, StandardVectorsRoundTrip) {
  // The last case reaches both symbols of the standard alphabet: FB FF splits into the six-bit
  // values 62, 63 and 60, which are '+', '/' and '8'.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF", "+/8="},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base64Encode(bytes), text);
    EXPECT_EQ(base64Decode(text), bytes) << text;
  }

  std::string every;
  for (int i = 0; i < 256; ++i) every += static_cast<char>(i);
  // 37 leaves 1 when divided by 3, so the lengths 0, 37, 74 and so on run through all three
  // padding cases.
  for (std::size_t len = 0; len <= every.size(); len += 37) {
    EXPECT_EQ(base64Decode(base64Encode(every.substr(0, len))), every.substr(0, len));
  }
}

TEST(Base64, AcceptsMissingPaddingRejectsMalformed) {
  EXPECT_EQ(base64Decode("Zg"), "f");
  EXPECT_EQ(base64Decode("Zm8"), "fo");
  // Padding may be left out whole but not in part: "Zg" passes and "Zg=" fails. A lone last
  // character holds six bits, too few for a byte.
  for (const char* bad : {"Z", "Zg=", "Zg===", "Zm9=v", "Zg==Zg==", "===", "=", "Zm9v!", "Zm 9v",
                          "Zm9v\n", "-_8A", "Zm9vY"}) {
    EXPECT_EQ(base64Decode(bad), std::nullopt) << bad;
  }
}

TEST(DataUrl, BuildsAndReadsBack) {
  // The s suffix keeps the two trailing zero bytes, which make ten bytes and so "==" at the end.
  const std::string png = "\x89PNG\r\n\x1A\n\0\0"s;
  const std::string url = orvanta::makeDataUrl(orvanta::mimeForImageExt("png"), png);
  EXPECT_EQ(url, "data:image/png;base64,iVBORw0KGgoAAA==");

  auto decoded = orvanta::decodeDataUrl(url);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->mediaType, "image/png");
  EXPECT_EQ(decoded->bytes, png);

  // Even without ";base64" the payload is read as base64, and a missing media type comes back
  // empty.
  auto plain = orvanta::decodeDataUrl("data:,Zm9v");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->mediaType, "");
  EXPECT_EQ(plain->bytes, "foo");
}

TEST(DataUrl, AnythingElseGivesNothing) {
  for (const char* text : {"", "data:", "data:image/png;base64", "image/png;base64,Zm9v",
                           "DATA:image/png;base64,Zm9v", "https://x/logo.png",
                           "data:image/png;base64,not base64!", "data:image/png;base64,Zm9v,%%"}) {
    EXPECT_EQ(orvanta::decodeDataUrl(text), std::nullopt) << text;
  }
}

}  // namespace
