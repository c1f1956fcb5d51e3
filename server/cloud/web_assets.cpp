#include "web_assets.h"

namespace orvanta::server::cloud {

const WebAsset* findWebAsset(const std::string& name) {
  for (const WebAsset& asset : webAssets()) {
    if (name == asset.name) return &asset;
  }
  return nullptr;
}

}  // namespace orvanta::server::cloud
