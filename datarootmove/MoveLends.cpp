// Implements the move's lend book over its record, and the giving back of the lends a stopped
// move's record holds, each only to the item lent while it still has the mode lent.
#include "MoveLends.h"

#include <QFile>

#include <cerrno>

#include "ToolLog.h"
#include "ToolText.h"

namespace {

bool sameLend(const PosixCopy::Lend& a, const PosixCopy::Lend& b)
{
    return a.device == b.device && a.inode == b.inode && a.birth == b.birth && a.handle == b.handle &&
           a.mode == b.mode && a.lent == b.lent;
}

// The files given back the record keeps at most, so that it stays far below its largest size; a
// file beyond them is judged by its status-change time, which the give-back set.
constexpr int kMostGivenBack = 4096;

// Keeps what the give-back left the item with, once per item: the latest give-back is the one that
// tells. One changed while lent is vouched for by none, and so is one lent after the move checked
// the originals (by a removal, to compare an item already changed with its copy): only the check
// saw that nothing else had changed it since the copy began.
void noteGivenBack(QList<GivenBackFile>& files, const PosixCopy::Lend& lend, bool vouches)
{
    for (int i = 0; i < files.size(); ++i) {
        if (files.at(i).device == uint64_t(lend.device) && files.at(i).inode == uint64_t(lend.inode)) {
            files.removeAt(i);
            break;
        }
    }
    if (vouches && lend.changed != 0 && files.size() < kMostGivenBack)
        files.append(GivenBackFile{uint64_t(lend.device), uint64_t(lend.inode), lend.changed});
}

QString modeText(mode_t mode)
{
    return QStringLiteral("%1").arg(uint(mode), 4, 8, QLatin1Char('0'));
}

}  // namespace

int MoveLends::Lending(const PosixCopy::Lend& lend)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    record_.lent.append(lend);
    if (writeMoveRecord(recordPath_, record_))
        return 0;
    record_.lent.removeLast();
    return EIO;
}

void MoveLends::GivenBack(const PosixCopy::Lend& lend)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < record_.lent.size(); ++i) {
        if (!sameLend(record_.lent.at(i), lend))
            continue;
        record_.lent.removeAt(i);
        noteGivenBack(record_.givenBack, lend, record_.stage < MoveStage::SwitchingSettings);
        // One that stays noted is harmless: it is given back only where the mode lent is still there.
        if (!writeMoveRecord(recordPath_, record_))
            toolLog(ZvCore::BasicQtLogger::Warning,
                    QStringLiteral("Cannot keep the record of the move in '%1'").arg(recordPath_));
        return;
    }
}

LendsGivenBack giveBackLends(MoveRecord& record)
{
    LendsGivenBack result;
    for (const PosixCopy::Lend& lend : record.lent) {
        const QString path = QFile::decodeName(QByteArray::fromStdString(lend.path));
        switch (PosixCopy::GiveBackNoted(lend)) {
        case PosixCopy::GiveBackResult::GivenBack:
            result.givenBack << path;
            toolLog(ZvCore::BasicQtLogger::Info,
                    QStringLiteral("The mode lent to '%1' was given back: %2").arg(path, modeText(lend.mode)));
            break;
        case PosixCopy::GiveBackResult::Changed:
        case PosixCopy::GiveBackResult::Failed:
        case PosixCopy::GiveBackResult::Unknown:
            result.notGivenBack << QStringLiteral("'%1' (%2)").arg(path, modeText(lend.mode));
            toolLog(ZvCore::BasicQtLogger::Warning,
                    QStringLiteral("The mode lent to '%1' could not be given back: %2").arg(path, modeText(lend.mode)));
            break;
        case PosixCopy::GiveBackResult::WasBack:
        case PosixCopy::GiveBackResult::Gone:
            break;
        }
    }
    record.lent.clear();
    return result;
}

QString lendsNote(const LendsGivenBack& lends)
{
    QStringList parts;
    if (!lends.givenBack.isEmpty())
        parts << ToolText::tr("BrivelDataRootMove had lent their owner access to %1 to copy, read or remove them; "
                              "their own modes were given back.")
                     .arg(quotedNames(lends.givenBack));
    if (!lends.notGivenBack.isEmpty())
        parts << ToolText::tr("BrivelDataRootMove had lent their owner access to %1 to copy, read or remove them and "
                              "could not give their own modes back; check them.")
                     .arg(firstFew(lends.notGivenBack));
    return parts.join(QLatin1Char(' '));
}
