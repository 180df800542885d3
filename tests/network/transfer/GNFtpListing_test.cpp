// Tests of the FTP listing parser: listing dates with an injected today, the line forms the
// component's split leaves to repair, the name column, and entries that are never delivered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/transfer/GNFtpConnectionImp.h"
#include "network/transfer/internal/GNFtpListing.h"
#include "tests/network/support/NetworkTestSupport.h"

using namespace network_test;

namespace {

QDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// One kit entry: the line and the component's split of it.
struct KitEntry {
    std::string line;
    std::string name;
    bool isFolder;
    int64_t size;
    std::string time;
};

std::vector<GNFtpItem> Deliver(const std::vector<KitEntry>& entries, const std::vector<std::string>& names,
                               bool hideSkipped = true, const QDate& today = QDate(2024, 6, 15))
{
    GNFtpListing listing;
    listing.Begin(Bytes("/in"));
    for (const KitEntry& e : entries)
        listing.CollectListEntry(e.line.c_str(), e.name.c_str(), e.isFolder, e.size, e.time.c_str());
    for (const std::string& name : names)
        listing.CollectName(name.c_str());
    GNFtpItemTable table;
    listing.Deliver(&table, hideSkipped, today);
    return std::vector<GNFtpItem>(table.begin(), table.end());
}

std::vector<std::string> NamesOf(const std::vector<GNFtpItem>& items)
{
    std::vector<std::string> names;
    for (const GNFtpItem& item : items)
        names.push_back(BytesOf(item.name));
    return names;
}

}  // namespace

TEST(GNFtpListingTime, DatesOfUnixDosAndWrittenForms)
{
    const QDate june15(2024, 6, 15);
    const struct {
        const char* text;
        QDate today;
        QDateTime expected;
    } kRows[] = {
        // Unix forms without a year: the current year, or the one before when later than tomorrow.
        {"Mar 05 14:07", june15, At(2024, 3, 5, 14, 7)},
        {"Mar 05 14:07", QDate(2024, 3, 2), At(2023, 3, 5, 14, 7)},
        {"Mar 05 14:07", QDate(2024, 3, 4), At(2024, 3, 5, 14, 7)},
        {"Mar  5 14:07", june15, At(2024, 3, 5, 14, 7)},
        {"Mar 5 14:07", june15, At(2024, 3, 5, 14, 7)},
        {"Dec 31 23:59", QDate(2025, 1, 1), At(2024, 12, 31, 23, 59)},
        // 29 February is a date: the latest leap year not after tomorrow.
        {"Feb 29 10:00", june15, At(2024, 2, 29, 10, 0)},
        {"Feb 29 10:00", QDate(2025, 6, 1), At(2024, 2, 29, 10, 0)},
        {"Feb 29 10:00", QDate(2024, 2, 10), At(2020, 2, 29, 10, 0)},
        // Unix forms with a year.
        {"Mar 05 2015", june15, At(2015, 3, 5)},
        {"Mar 5 2015", june15, At(2015, 3, 5)},
        // MS-DOS form: two-digit years from 1970 on.
        {"03-05-15 02:07PM", june15, At(2015, 3, 5, 14, 7)},
        {"03-05-99 11:30AM", june15, At(1999, 3, 5, 11, 30)},
        {"03-05-69 11:30AM", june15, At(2069, 3, 5, 11, 30)},
        // Written forms.
        {"5 March, 2015 14:07:09", june15, At(2015, 3, 5, 14, 7, 9)},
        {"March 5, 2015", june15, At(2015, 3, 5)},
        {"3/5/2015 14:07", june15, At(2015, 3, 5, 14, 7)},
        {"5 Mar 2015, 14:07", june15, At(2015, 3, 5, 14, 7)},
        // Nothing fits.
        {"", june15, QDateTime()},
        {"yesterday", june15, QDateTime()},
        {"Feb 30 10:00", june15, QDateTime()},
        {"\xff\xfe\x01", june15, QDateTime()},
    };
    for (const auto& row : kRows) {
        const QDateTime parsed = GNParseFtpListingTime(Bytes(row.text), row.today);
        EXPECT_EQ(parsed, row.expected) << row.text << " today " << row.today.toString().toStdString();
        EXPECT_EQ(parsed.isNull(), row.expected.isNull()) << row.text;
    }
}

TEST(GNFtpListing, LineFormsAndDelivery)
{
    const std::vector<KitEntry> entries = {
        {"drwxr-xr-x 2 u g 4096 Mar 05 14:07 .", ".", true, 4096, "Mar 05 14:07"},
        {"drwxr-xr-x 2 u g 4096 Mar 05 14:07 ..", "..", true, 4096, "Mar 05 14:07"},
        {"-rw-r--r-- 1 u g 10 Mar 05 14:07 ._report.pdf", "._report.pdf", false, 10, "Mar 05 14:07"},
        {"-rw-r--r-- 1 u g 1234 Mar 05 14:07 report.pdf", "report.pdf", false, 1234, "Mar 05 14:07"},
        // The time the component left at the start of the name.
        {"-rw-r--r-- 1 u g 7 Mar 5 14:07 notes.txt", "14:07 notes.txt", false, 7, "Mar 5"},
        // Left alone: a name of 6 bytes, one with a letter among its first five, a time with a colon.
        {"x", "14:07x", false, 1, "Mar 5"},
        {"y", "1a:07 b.txt", false, 1, "Mar 5"},
        {"z", "14:07 c.txt", false, 1, "Mar 5 10:00"},
        // The folder-line form: date in tokens 4 to 6, then a name of two words.
        {"drwxr-xr-x folder 0 Mar 5 2015 my docs", "docs", true, 0, ""},
        {"drwxr-xr-x folder 0 Mar", "Mar", true, 0, ""},
        // Names no folder entry can have.
        {"-rw-r--r-- 1 u g 1 Mar 5 2015 a/b", "a/b", false, 1, "Mar 5 2015"},
    };
    const std::vector<GNFtpItem> items = Deliver(entries, {});
    ASSERT_EQ(NamesOf(items),
              (std::vector<std::string>{"report.pdf", "notes.txt", "14:07x", "1a:07 b.txt", "14:07 c.txt", "mydocs"}));
    EXPECT_EQ(items[0].size, 1234);
    EXPECT_FALSE(items[0].isFolder);
    EXPECT_EQ(BytesOf(items[0].GetPath()), "/in/report.pdf");
    EXPECT_EQ(items[0].modified, At(2024, 3, 5, 14, 7));
    EXPECT_EQ(items[1].modified, At(2024, 3, 5, 14, 7));
    EXPECT_TRUE(items[5].isFolder);
    EXPECT_EQ(items[5].modified, At(2015, 3, 5));

    // With hiding off the companion comes along; "." and ".." never do.
    const std::vector<GNFtpItem> all = Deliver(entries, {}, false);
    ASSERT_EQ(all.size(), items.size() + 1);
    EXPECT_EQ(BytesOf(all[0].name), "._report.pdf");
}

TEST(GNFtpListing, NameColumnRepairsNamesWhenEveryLineFits)
{
    // Every name starts at byte 40; the component split leading and inner blanks away.
    const std::string pad = "-rw-r--r-- 1 u g 9 Mar 05 14:07        ";
    ASSERT_EQ(pad.size(), 39u);
    const std::vector<KitEntry> entries = {
        {pad + " two  blanks", "two", false, 9, "Mar 05 14:07"},
        {pad + "  lead", "lead", false, 9, "Mar 05 14:07"},
        {pad + " plain", "plain", false, 9, "Mar 05 14:07"},
    };
    EXPECT_EQ(NamesOf(Deliver(entries, {" two  blanks", "  lead", " plain"})),
              (std::vector<std::string>{" two  blanks", "  lead", " plain"}));
    // One line whose text from the column is not listed: every name stays as split.
    EXPECT_EQ(NamesOf(Deliver(entries, {" two  blanks", "  lead", "plain"})),
              (std::vector<std::string>{"two", "lead", "plain"}));
    // No names listing: the split names stay.
    EXPECT_EQ(NamesOf(Deliver(entries, {})), (std::vector<std::string>{"two", "lead", "plain"}));
}

TEST(GNFtpListing, DosLinesAndOddInput)
{
    const std::vector<KitEntry> entries = {
        {"03-05-15  02:07PM       <DIR>          Projects", "Projects", true, 0, "03-05-15 02:07PM"},
        {"03-05-15  02:07PM              1024 a.txt", "a.txt", false, 1024, "03-05-15 02:07PM"},
        {"", "", false, 0, ""},
        {"garbage", "garbage", false, -5, "no time"},
    };
    const std::vector<GNFtpItem> items = Deliver(entries, {"Projects", "a.txt", "garbage"});
    ASSERT_EQ(NamesOf(items), (std::vector<std::string>{"Projects", "a.txt", "garbage"}));
    EXPECT_TRUE(items[0].isFolder);
    EXPECT_EQ(items[1].modified, At(2015, 3, 5, 14, 7));
    EXPECT_TRUE(items[2].modified.isNull());
}
