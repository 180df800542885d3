#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AnalyticsClient.h"
#include "AnalyticsRecord.h"

struct sqlite3;
struct sqlite3_stmt;

// The client's SQLite store of unsent records. It writes only a file it made itself: an existing
// file is used only when it is a regular file owned by us holding an SQLite database of our schema,
// and no symbolic link is ever followed at the store's path or its journals'. A store of ours that
// is damaged is moved aside (kept, never deleted) and replaced by a fresh one; what happened is
// told on standard error.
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
    // Counts the openings, so that a reader can tell that the ids it read belong to another store.
    uint64_t GetOpenings() const { return openings_; }
    const std::string& GetPath() const { return path_; }

    AnalyticsStatus Append(const AnalyticsRecord& record);
    AnalyticsStatus AppendAll(const std::vector<AnalyticsRecord>& records);  // in one transaction
    AnalyticsStatus ReadOldest(int32_t limit, std::vector<AnalyticsRecord>& out);
    AnalyticsStatus RemoveThrough(int64_t lastId);  // every record up to and including that id

private:
    AnalyticsStatus Prepare(const std::string& path);
    AnalyticsStatus AppendAll(const AnalyticsRecord* records, size_t count);
    int WriteAll(const AnalyticsRecord* records, size_t count);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;  // prepared once per opening
    uint64_t openings_ = 0;
    std::string path_;
};
