#pragma once

#include <string>

// The usage-analytics client's configuration as the tracker keeps it, texts as UTF-8 bytes.
// Making one initialises the client with it; copies do not.
class TrackerConfig {
public:
    TrackerConfig(std::string url, std::string productId, std::string productVersion, std::string productBuildNumber,
                  bool multiSession, std::string productEdition, std::string productLanguage, std::string filePath);
    TrackerConfig(const TrackerConfig& other) = default;
    TrackerConfig& operator=(const TrackerConfig& other) = default;

    std::string GetURL() const { return url_; }
    std::string GetProductId() const { return productId_; }
    std::string GetProductVersion() const { return productVersion_; }
    std::string GetProductBuildNumber() const { return productBuildNumber_; }
    bool GetMultiSession() const { return multiSession_; }
    std::string GetProductEdition() const { return productEdition_; }
    std::string GetProductLanguage() const { return productLanguage_; }
    std::string GetFilePath() const { return filePath_; }

private:
    std::string url_;
    std::string productId_;
    std::string productVersion_;
    std::string productBuildNumber_;
    bool multiSession_;
    std::string productEdition_;
    std::string productLanguage_;
    std::string filePath_;
};
