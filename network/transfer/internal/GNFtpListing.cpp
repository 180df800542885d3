// Implements the FTP listing parser: collecting the long and the names-only listing of a folder,
// the name-column repair, the skipped entries, and reading listing dates with the 42 date formats.
#include "network/transfer/internal/GNFtpListing.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <cctype>
#include <cstring>

#include "base/core/GByteHelpers.h"
#include "network/transfer/GNFtpConnectionImp.h"

namespace {

const GBuffer kDot(".");
const GBuffer kDotDot("..");
const GBuffer kCompanionPrefix("._");
const GBuffer kFolderWord("folder");
const GBuffer kBlank(" ");

// Listing date formats in the order tried.
const char* const kDateFormats[] = {
    "MMM dd hh:mm",         "MMM dd yyyy",
    "MM-dd-yy hh:mmAP",     "MMM d hh:mm",
    "MMM  d hh:mm",         "M/d/yyyy",
    "M/d/yyyy hh:mm",       "M/d/yyyy hh:mm A",
    "M/d/yyyy, hh:mm",      "M/d/yyyy, hh:mm A",
    "MMM d yyyy",           "MMM d yyyy hh:mm",
    "MMM d yyyy hh:mm:ss",  "MMM d yyyy, hh:mm",
    "MMM d yyyy, hh:mm:ss", "MMMM d yyyy",
    "MMMM d yyyy hh:mm",    "MMMM d yyyy hh:mm:ss",
    "MMMM d yyyy, hh:mm",   "MMMM d yyyy, hh:mm:ss",
    "MMM d, yyyy",          "MMM d, yyyy hh:mm",
    "MMM d, yyyy hh:mm:ss", "MMMM d, yyyy",
    "MMMM d, yyyy hh:mm",   "MMMM d, yyyy hh:mm:ss",
    "d MMM yyyy",           "d MMM yyyy hh:mm",
    "d MMM yyyy hh:mm:ss",  "d MMM yyyy, hh:mm",
    "d MMM yyyy, hh:mm:ss", "d MMMM yyyy",
    "d MMMM yyyy hh:mm",    "d MMMM yyyy hh:mm:ss",
    "d MMMM yyyy, hh:mm",   "d MMMM yyyy, hh:mm:ss",
    "d MMM, yyyy",          "d MMM, yyyy hh:mm",
    "d MMM, yyyy hh:mm:ss", "d MMMM, yyyy",
    "d MMMM, yyyy hh:mm",   "d MMMM, yyyy hh:mm:ss",
};

// A year-less text is read with this leap year put in front, so that 29 February is a date.
constexpr int kLeapYear = 2000;
constexpr int kYearsBackForLeapDay = 8;

enum class YearKind { None, TwoDigits, Full };

struct DateFormat {
    QString pattern;  // with "yyyy " in front when the format has no year
    YearKind year;
};

const QList<DateFormat>& DateFormats()
{
    static const QList<DateFormat> formats = [] {
        QList<DateFormat> made;
        for (const char* format : kDateFormats) {
            const QString text = QString::fromLatin1(format);
            if (!text.contains(QLatin1Char('y')))
                made.append({QStringLiteral("yyyy ") + text, YearKind::None});
            else if (!text.contains(QLatin1String("yyyy")))
                made.append({text, YearKind::TwoDigits});
            else
                made.append({text, YearKind::Full});
        }
        return made;
    }();
    return formats;
}

const QLocale& SystemLocale()
{
    static const QLocale locale(QLocale::system().language(), QLocale::system().country());
    return locale;
}

QDateTime ParseWith(const QString& text, const QString& pattern)
{
    static const QLocale c(QLocale::C);
    QDateTime parsed = c.toDateTime(text, pattern);
    if (!parsed.isValid())
        parsed = SystemLocale().toDateTime(text, pattern);
    return parsed;
}

// The latest year, from today's on back, in which the month and day exist and lie no later than
// tomorrow.
QDateTime PlaceInYear(const QDateTime& parsed, const QDate& today)
{
    const QDate tomorrow = today.addDays(1);
    const QDate date = parsed.date();
    for (int year = today.year(); year > today.year() - kYearsBackForLeapDay; --year) {
        const QDate candidate(year, date.month(), date.day());
        if (candidate.isValid() && candidate <= tomorrow)
            return QDateTime(candidate, parsed.time(), parsed.timeSpec());
    }
    return QDateTime();
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "hh:mm name": a time that the component left at the start of the name.
bool NameStartsWithTime(const GBuffer& name)
{
    if (name.GetLength() < 7)
        return false;
    const char* b = name.GetBytes();
    return b[2] == ':' && b[5] == ' ' && IsDigit(b[0]) && IsDigit(b[1]) && IsDigit(b[3]) && IsDigit(b[4]);
}

bool StartsWith(const GBuffer& text, const GBuffer& prefix)
{
    return text.GetLength() >= prefix.GetLength() && text.Substring(0, prefix.GetLength()) == prefix;
}

GBuffer WithoutBlanks(const GBuffer& text)
{
    GBuffer result;
    for (int32_t i = 0; i < text.GetLength(); ++i)
        if (text.GetBytes()[i] != ' ')
            result.Append(text.GetBytes()[i]);
    return result;
}

void SplitAtBlanks(const GBuffer& line, GTable<GBuffer>& tokens)
{
    GTable<char> blank;
    blank.Append(' ');
    GSplitBuffer(line, blank, tokens, false);
}

// A name that a folder entry can really have: no "/" or NUL in it, and not "." or "..".
bool IsPlainName(const GBuffer& name)
{
    if (name.IsEmpty() || name == kDot || name == kDotDot)
        return false;
    return std::memchr(name.GetBytes(), '/', size_t(name.GetLength())) == nullptr &&
           std::memchr(name.GetBytes(), '\0', size_t(name.GetLength())) == nullptr;
}

// The "d... folder" line form: the date is tokens 4 to 6 and the name follows it. A line of this
// form that cannot be read loses its name, so that it is never delivered as an entry.
void ReadFolderLine(GNFtpListEntry& entry, const GTable<GBuffer>& tokens)
{
    entry.skipped = true;
    entry.name = GBuffer();
    if (tokens.Count() <= 5)
        return;
    entry.time = tokens[3] + kBlank + tokens[4] + kBlank + tokens[5];
    const GBuffer line = WithoutBlanks(entry.line);
    const GBuffer time = WithoutBlanks(entry.time);
    const int32_t at = line.Find(time, 0, false);
    if (at < 0)
        return;
    GBuffer name = line.Substring(at + time.GetLength());
    GTrimLeft(name);
    GTrimRight(name);
    entry.name = name;
    entry.skipped = name.IsEmpty();
}

}  // namespace

QDateTime GNParseFtpListingTime(const GBuffer& time, const QDate& today)
{
    if (time.IsEmpty())
        return QDateTime();
    const QString text = QString::fromLatin1(time.GetBytes(), time.GetLength());
    const QString withLeapYear = QString::number(kLeapYear) + QLatin1Char(' ') + text;
    for (const DateFormat& format : DateFormats()) {
        QDateTime parsed = ParseWith(format.year == YearKind::None ? withLeapYear : text, format.pattern);
        if (!parsed.isValid())
            continue;
        if (format.year == YearKind::None)
            return PlaceInYear(parsed, today);
        if (format.year == YearKind::TwoDigits && parsed.date().year() < 1970)
            parsed = parsed.addYears(100);
        return parsed;
    }
    return QDateTime();
}

void GNFtpListing::Begin(const GBuffer& folder)
{
    folder_ = folder;
    entries_.Clear();
    names_.Clear();
}

void GNFtpListing::CollectListEntry(const char* line, const char* name, bool isFolder, int64_t size, const char* time)
{
    GNFtpListEntry entry;
    entry.line = GBuffer(line);
    entry.name = GBuffer(name);
    entry.isFolder = isFolder;
    entry.size = size;
    entry.time = GBuffer(time);
    GTable<GBuffer> tokens;
    SplitAtBlanks(entry.line, tokens);
    if (tokens.Count() >= 2 && StartsWith(tokens[0], GBuffer("d")) && tokens[1] == kFolderWord) {
        ReadFolderLine(entry, tokens);
    } else if (entry.time.Find(':', 0) < 0 && NameStartsWithTime(entry.name)) {
        entry.time = entry.time + kBlank + entry.name.Substring(0, 5);
        entry.name = entry.name.Substring(6);
    }
    if (!entry.skipped && (entry.name == kDot || entry.name == kDotDot || StartsWith(entry.name, kCompanionPrefix))) {
        entry.skipped = true;
        names_.Set(entry.name, true);
    }
    entries_.Append(entry);
}

void GNFtpListing::CollectName(const char* name)
{
    names_.Set(GBuffer(name), true);
}

bool GNFtpListing::NameColumnFits(int32_t column) const
{
    if (column < 1)
        return false;
    for (const GNFtpListEntry& entry : entries_) {
        if (entry.skipped)
            continue;
        if (column > entry.line.GetLength() || !names_.Find(entry.line.Substring(column)))
            return false;
    }
    return true;
}

void GNFtpListing::ApplyNameColumn(int32_t column)
{
    for (GNFtpListEntry& entry : entries_)
        if (!entry.skipped)
            entry.name = entry.line.Substring(column);
}

void GNFtpListing::Deliver(GNFtpItemCallback* target, bool hideSkipped, const QDate& today)
{
    if (names_.Count() > 0) {
        int32_t longestName = 0;
        for (const auto& slot : names_)
            longestName = std::max(longestName, slot.key.GetLength());
        int32_t longestLine = 0;
        for (const GNFtpListEntry& entry : entries_)
            longestLine = std::max(longestLine, entry.line.GetLength());
        const int32_t column = longestLine - longestName;
        if (NameColumnFits(column))
            ApplyNameColumn(column);
    }
    for (const GNFtpListEntry& entry : entries_) {
        if ((hideSkipped && entry.skipped) || !IsPlainName(entry.name))
            continue;
        GNFtpItem item;
        item.isFolder = entry.isFolder;
        item.name = entry.name;
        item.size = entry.size;
        item.modified = GNParseFtpListingTime(entry.time, today);
        item.folder = folder_;
        if (target)
            target->AddItem(item);
    }
}
