#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AnalyticsClient.h"
#include "AnalyticsRecord.h"

struct sqlite3;

// The client's SQLite store of unsent records. It writes only a file it made itself: an existing
// file is used only when it is a regular file owned by us holding an SQLite database of our schema,
// and no symbolic link is ever followed at the store's path.
class AnalyticsStore {
public:
    AnalyticsStore() = default;
    ~AnalyticsStore();
    AnalyticsStore(const AnalyticsStore&) = delete;
    AnalyticsStore& operator=(const AnalyticsStore&) = delete;

    // Closes the store held so far, then opens or makes the one at path: Done, StoreRefused or StoreFailed.
    AnalyticsStatus Open(const std::string& path);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    const std::string& GetPath() const { return path_; }

    AnalyticsStatus Append(const AnalyticsRecord& record);
    AnalyticsStatus ReadOldest(int32_t limit, std::vector<AnalyticsRecord>& out);
    AnalyticsStatus RemoveThrough(int64_t lastId);  // every record up to and including that id

private:
    sqlite3* db_ = nullptr;
    std::string path_;
};
