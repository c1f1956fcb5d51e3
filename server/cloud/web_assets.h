#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace orvanta::server::cloud {

// One file of the dashboard, built into the binary so that the cloud needs nothing beside it.
struct WebAsset {
  const char* name;  // as requested under /assets/, or "index.html"
  const char* contentType;
  const unsigned char* bytes;
  std::size_t size;
};

const std::vector<WebAsset>& webAssets();

// The asset of exactly this name, or none.
const WebAsset* findWebAsset(const std::string& name);

}  // namespace orvanta::server::cloud
