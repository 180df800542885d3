#include "TrackerConfig.h"

#include <utility>

#include "ClientBridge.h"

TrackerConfig::TrackerConfig(std::string url, std::string productId, std::string productVersion,
                             std::string productBuildNumber, bool multiSession, std::string productEdition,
                             std::string productLanguage, std::string filePath)
    : url_(std::move(url)),
      productId_(std::move(productId)),
      productVersion_(std::move(productVersion)),
      productBuildNumber_(std::move(productBuildNumber)),
      multiSession_(multiSession),
      productEdition_(std::move(productEdition)),
      productLanguage_(std::move(productLanguage)),
      filePath_(std::move(filePath))
{
    ClientInitialize(*this);
}
