#include "compat/macos/FileMetadataCompat.h"

#include <gtest/gtest.h>

#include <cstring>

#include "compat/macos/FileForksCompat.h"
#include "base/files/PMacFileSystem.h"
#include "PMacFileSystemTestSupport.h"

namespace {

using namespace mac_files_test;

uint32_t BigEndian(const std::string& bytes, size_t at, size_t width)
{
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = (value << 8) | uint8_t(bytes[at + i]);
    return value;
}

FSCompatMetadata SampleMetadata()
{
    FSCompatMetadata metadata;
    const uint32_t type = 0x54455854;     // 'TEXT'
    const uint32_t creator = 0x74747874;  // 'ttxt'
    const uint16_t flags = 0x4102;
    std::memcpy(metadata.finderInfo, &type, 4);
    std::memcpy(metadata.finderInfo + 4, &creator, 4);
    std::memcpy(metadata.finderInfo + 8, &flags, 2);
    const uint32_t putAway = 0x01020304;
    std::memcpy(metadata.extFinderInfo + 12, &putAway, 4);
    metadata.locked = true;
    metadata.hasCreateDate = true;
    metadata.createDate = 978307200 + 86400;  // 2001-01-02 UTC
    return metadata;
}

TEST(FileMetadataCompatTest, FreshRecordHasTheFileServersLayout)
{
    std::string record;
    ASSERT_TRUE(FSCompatEncodeMetadata(SampleMetadata(), false, std::string(), record));
    ASSERT_EQ(record.size(), 402u);
    EXPECT_EQ(BigEndian(record, 0, 4), 0x00051607u);  // AppleDouble
    EXPECT_EQ(BigEndian(record, 4, 4), 0x00020000u);  // version 2
    EXPECT_EQ(BigEndian(record, 24, 2), 8u);
    const uint32_t entries[][3] = {{9, 122, 32},         {4, 154, 200},        {8, 354, 16},
                                   {14, 370, 4},         {0x80444556, 374, 8}, {0x80494E4F, 382, 8},
                                   {0x8053594E, 390, 8}, {0x8053567E, 398, 4}};
    for (size_t i = 0; i < 8; ++i) {
        for (size_t field = 0; field < 3; ++field)
            EXPECT_EQ(BigEndian(record, 26 + i * 12 + field * 4, 4), entries[i][field]) << i << " " << field;
    }
    EXPECT_EQ(record.substr(122, 8), "TEXTttxt");  // big-endian on disk
    EXPECT_EQ(BigEndian(record, 130, 2), 0x4102u);
    EXPECT_EQ(BigEndian(record, 122 + 28, 4), 0x01020304u);
    EXPECT_EQ(BigEndian(record, 354, 4), 31708800u);    // created, seconds from 2000
    EXPECT_EQ(BigEndian(record, 358, 4), 0x80000000u);  // modified: unknown
    EXPECT_EQ(BigEndian(record, 362, 4), 0x80000000u);  // backed up: never
    EXPECT_EQ(BigEndian(record, 372, 2), 0x01A0u);      // write, rename and delete inhibit

    FSCompatMetadata decoded;
    ASSERT_TRUE(FSCompatDecodeMetadata(record, false, decoded));
    EXPECT_EQ(std::memcmp(decoded.finderInfo, SampleMetadata().finderInfo, 16), 0);
    EXPECT_EQ(std::memcmp(decoded.extFinderInfo, SampleMetadata().extFinderInfo, 16), 0);
    EXPECT_TRUE(decoded.locked);
    EXPECT_TRUE(decoded.hasCreateDate);
    EXPECT_EQ(decoded.createDate, SampleMetadata().createDate);
    EXPECT_FALSE(decoded.hasBackupDate);
}

TEST(FileMetadataCompatTest, FolderFormSwapsTwoByteFields)
{
    FSCompatMetadata metadata;
    const uint16_t fields[8] = {1, 2, 3, 4, 0x2000, 5, 6, 7};  // window bounds, flags, location, reserved
    std::memcpy(metadata.finderInfo, fields, 16);
    std::string record;
    ASSERT_TRUE(FSCompatEncodeMetadata(metadata, true, std::string(), record));
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(BigEndian(record, 122 + 2 * i, 2), fields[i]) << i;
    FSCompatMetadata decoded;
    ASSERT_TRUE(FSCompatDecodeMetadata(record, true, decoded));
    EXPECT_EQ(std::memcmp(decoded.finderInfo, fields, 16), 0);
}

TEST(FileMetadataCompatTest, KeepsWhatItDoesNotOwnAndRefusesBadRecords)
{
    std::string stored;
    ASSERT_TRUE(FSCompatEncodeMetadata(FSCompatMetadata(), false, std::string(), stored));
    stored.replace(154, 7, "comment");
    stored[370 + 3] = char(0x01);  // the invisible attribute of the file server
    stored[374] = char(0x55);      // a private entry
    std::string record;
    ASSERT_TRUE(FSCompatEncodeMetadata(SampleMetadata(), false, stored, record));
    EXPECT_EQ(record.substr(154, 7), "comment");
    EXPECT_EQ(BigEndian(record, 372, 2), 0x01A1u);
    EXPECT_EQ(uint8_t(record[374]), 0x55);
    EXPECT_EQ(record.substr(0, 122), stored.substr(0, 122));

    // Truncated, wrong magic, an entry beyond the end, too many entries: no record, zeros.
    std::string beyond = record;
    beyond[26 + 4 + 2] = char(0x7F);
    std::string tooMany = record;
    tooMany[24] = char(0xFF);
    for (const std::string& bad : {record.substr(0, 25), record.substr(0, 300), "\x00\x05\x16\x08" + record.substr(4),
                                   beyond, tooMany, std::string()}) {
        FSCompatMetadata decoded = SampleMetadata();
        EXPECT_FALSE(FSCompatDecodeMetadata(bad, false, decoded));
        EXPECT_FALSE(decoded.locked);
        EXPECT_FALSE(decoded.hasCreateDate);
    }
    // A record without room for what is written is replaced by a fresh one that keeps the comment.
    std::string small = record.substr(0, 26);
    small[25] = 0;
    ASSERT_TRUE(FSCompatEncodeMetadata(SampleMetadata(), false, small, record));
    EXPECT_EQ(record.size(), 402u);

    FSCompatMetadata farFuture;
    farFuture.hasCreateDate = true;
    farFuture.createDate = int64_t(1) << 40;
    EXPECT_FALSE(FSCompatEncodeMetadata(farFuture, false, std::string(), record));
}

class FileMetadataStorageTest : public MacFileLayerTest {
protected:
    void TearDown() override
    {
        FSCompatSetUserAttributesUnsupported(false);
        MacFileLayerTest::TearDown();
    }
};

TEST_F(FileMetadataStorageTest, LinksAndFileSystemsWithoutAttributesKeepNothing)
{
    WriteFile(Native("file"), "x");
    ASSERT_EQ(symlink("file", Native("link").c_str()), 0);
    FSCompatMetadata read;
    EXPECT_EQ(FSCompatWriteMetadata(Native("link"), true, SampleMetadata()), 0);
    FSCompatReadMetadata(Native("link"), true, read);
    EXPECT_FALSE(read.locked);
    EXPECT_EQ(FSCompatWriteAttribute(Native("link"), true, kFSCompatResourceForkAttribute, "rsrc"), 0);

    // Nothing is written for the zero record.
    EXPECT_EQ(FSCompatWriteMetadata(Native("file"), false, FSCompatMetadata()), 0);
    EXPECT_EQ(Attribute(Native("file"), kFSCompatMetadataAttribute), "");

    FSCompatSetUserAttributesUnsupported(true);
    EXPECT_EQ(FSCompatWriteMetadata(Native("file"), false, SampleMetadata()), 0);
    FSCompatReadMetadata(Native("file"), false, read);
    EXPECT_FALSE(read.locked);
    EXPECT_EQ(FSCompatWriteAttribute(Native("file"), false, kFSCompatResourceForkAttribute, ""), 0);
    EXPECT_EQ(FSCompatWriteAttribute(Native("file"), false, kFSCompatResourceForkAttribute, "rsrc"), errFSForkNotFound);
    EXPECT_EQ(FSCompatWriteAttribute(Native("file"), false, "user.other", "value"), 0);
    // Copying a file with a resource fork onto such a file system fails with the fork error.
    FSCompatSetUserAttributesUnsupported(false);
    SetAttribute(Native("file"), kFSCompatResourceForkAttribute, "rsrc");
    HFSUniStr255 name;
    FSGetResourceForkName(&name);
    FSIORefNum fork = 0;
    WriteFile(Native("copy"), "");
    GPathName copy = Path("copy");
    FSCompatSetUserAttributesUnsupported(true);
    ASSERT_EQ(FSOpenFork(copy.GetFileRef(), name.length, name.unicode, fsWrPerm, &fork), 0);
    ByteCount written = 0;
    EXPECT_EQ(FSWriteFork(fork, fsFromStart, 0, 4, "rsrc", &written), 0);
    EXPECT_EQ(FSCloseFork(fork), errFSForkNotFound);
    EXPECT_EQ(ThrownCode([&] { PMacThrowIfError(errFSForkNotFound); }), kErrForkNotFound);
}

}  // namespace
