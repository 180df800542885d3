#pragma once

#include <QDate>
#include <QDateTime>

#include <cstdint>

#include "base/core/GBuffer.h"
#include "base/core/GHashTable.h"
#include "base/core/GTable.h"

class GNFtpItemCallback;

// One entry of a long folder listing as the FTP component split its line.
struct GNFtpListEntry {
    GBuffer line;
    GBuffer name;
    bool isFolder = false;
    int64_t size = 0;
    GBuffer time;
    bool skipped = false;
};

// Turns the two listings of one folder (the long listing and the names-only listing) into listing
// items: repairs names the long listing split wrongly, marks ".", ".." and "._" companions as
// skipped, reads the time texts, and drops names that could never be a plain entry name.
class GNFtpListing {
public:
    // Empties the collected entries and names and sets the folder the entries belong to.
    void Begin(const GBuffer& folder);
    void CollectListEntry(const char* line, const char* name, bool isFolder, int64_t size, const char* time);
    void CollectName(const char* name);
    // Hands every entry to the target in arrival order; skipped ones only when hideSkipped is off.
    // Year-less dates are placed relative to `today`.
    void Deliver(GNFtpItemCallback* target, bool hideSkipped, const QDate& today);
    void End() { folder_ = GBuffer(); }

    const GTable<GNFtpListEntry>& Entries() const { return entries_; }

private:
    bool NameColumnFits(int32_t column) const;
    void ApplyNameColumn(int32_t column);

    GBuffer folder_;
    GTable<GNFtpListEntry> entries_;
    GHashTable<GBuffer, bool> names_;
};

// Reads a listing's time text with the listing date formats (C locale, then the system's); null
// when none fits. A date without a year gets the latest year in which it is not after tomorrow.
QDateTime GNParseFtpListingTime(const GBuffer& time, const QDate& today);
