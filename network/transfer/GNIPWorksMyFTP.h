#pragma once

#include <QDate>

#include <cstdint>

#include "network/transfer/FTP.h"
#include "base/core/GBuffer.h"
#include "network/transfer/internal/GNFtpListing.h"
#include "network/core/GNIPWorksComponent.h"
#include "network/transfer/internal/GNTransferProgress.h"
#include "base/core/GTable.h"

class GNFtpConnectionLog;
class GNFtpItemCallback;
class GProgressDisplay;

// The FTP component with the program's handling of its events: the protocol log to the observers
// (password masked), transfer progress on an attached display, the two-pass folder listing, and the
// server type found at logon.
class GNIPWorksMyFTP : public GNIPWorksComponent<FTP> {
public:
    GNIPWorksMyFTP() = default;
    ~GNIPWorksMyFTP() override = default;

    void SetServerType(int32_t type) { serverType_ = type; }
    int32_t GetServerType() const { return serverType_; }
    void SetHideSkipped(bool hide) { hideSkipped_ = hide; }

    void BeginProgress(GProgressDisplay* display) { progress_.Begin(display); }  // null detaches without finishing
    void EndProgress() { progress_.End(); }

    void AddLog(GNFtpConnectionLog* log) { logs_.Append(log); }
    void RemoveLog(GNFtpConnectionLog* log);

    // Lists the folder (the long listing, then the names listing) and hands each entry to the
    // target; returns the long listing's result.
    int32_t List(const GBuffer& folder, GNFtpItemCallback* target);
    // The day year-less listing dates are placed against; today when never set.
    void SetToday(const QDate& today) { today_ = today; }

    int FireDirList(IPWorksFTPDirListEvent& event) override;
    int FirePITrail(IPWorksFTPPITrailEvent& event) override;
    int FireTransfer(IPWorksFTPTransferEvent& event) override;

private:
    enum class Listing { None, Details, Names };

    bool hideSkipped_ = true;
    Listing listing_ = Listing::None;
    GNFtpListing entries_;
    GNTransferProgress progress_;
    GTable<GNFtpConnectionLog*> logs_;
    int32_t serverType_ = -1;
    QDate today_;
};
