// The file routines on Windows: opened read-only with no sharing, what FileOpen
// refuses, reading to the end, 64-bit positions past 4 GiB (sought and read
// at), standard input as handle 0, and the path delimiter with double-byte
// code pages.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileRoutines.h"
#include "platform/testing/win32/Win32TestAccess.h"
#include "platform/win32/CodePagePaths.h"

namespace {

using namespace Win32Access;

class WindowsFileRoutines : public testing::Test {
protected:
    void SetUp() override
    {
        Dir = NewTemporaryFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_FALSE(Dir.empty());
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(Dir, ignored);
    }

    std::string Write(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        const std::string path = Dir + "\\" + name;
        EXPECT_TRUE(WriteWholeFile(path, bytes)) << path;
        return path;
    }

    std::string Dir;
};

TEST_F(WindowsFileRoutines, OpensReadOnlyAndSharesWithNobody)
{
    const std::string path = Write("data", {1, 2, 3});
    const THandle handle = FileOpen(path, fmOpenRead);
    ASSERT_GE(handle, 0);
    // While we hold it, nobody else opens it, not even for reading.
    for (const bool forWriting : {false, true})
        EXPECT_EQ(OpenAsAnotherProgram(path, forWriting), TOtherOpen::SharingViolation)
            << (forWriting ? "for writing" : "for reading");
    // A second FileOpen of the same file is refused too.
    EXPECT_EQ(FileOpen(path, fmOpenRead), -1);
    // Our handle cannot write.
    EXPECT_FALSE(CanWriteThrough(handle));
    FileClose(handle);
    // Closed: free for others again.
    const THandle again = FileOpen(path, fmOpenRead);
    EXPECT_GE(again, 0);
    FileClose(again);
}

TEST_F(WindowsFileRoutines, RefusesWhatIsNotARegularFile)
{
    std::filesystem::create_directory(Dir + "\\folder");
    const std::string missing = Dir + "\\missing";
    for (const std::string& path : {missing, Dir + "\\folder", Dir, std::string("NUL"),
                                    std::string("CON"), std::string(""), std::string("a\0b", 3)}) {
        SCOPED_TRACE(path);
        const THandle handle = FileOpen(path, fmOpenRead);
        EXPECT_EQ(handle, -1);
        FileClose(handle);
    }
}

TEST_F(WindowsFileRoutines, ReadsToTheEndAndSeeksFromEveryOrigin)
{
    std::vector<unsigned char> bytes(1000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    const THandle handle = FileOpen(Write("data", bytes), fmOpenRead);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(FileSeek(handle, 0, soFromEnd), 1000);
    EXPECT_EQ(FileSeek(handle, 0, soFromBeginning), 0);
    std::vector<unsigned char> buffer(600);
    ASSERT_EQ(FileRead(handle, buffer.data(), 600), 600);
    EXPECT_EQ(buffer[599], bytes[599]);
    ASSERT_EQ(FileRead(handle, buffer.data(), 600), 400);
    EXPECT_EQ(buffer[0], bytes[600]);
    EXPECT_EQ(FileRead(handle, buffer.data(), 600), 0);
    EXPECT_EQ(FileSeek(handle, -10, soFromEnd), 990);
    EXPECT_EQ(FileSeek(handle, 5, soFromCurrent), 995);
    EXPECT_EQ(FileRead(handle, buffer.data(), 100), 5);
    EXPECT_EQ(FileSeek(handle, 0, 3), -1);                // no such origin
    EXPECT_EQ(FileSeek(handle, -1, soFromBeginning), -1); // before the start
    FileClose(handle);

    unsigned char byte = 0;
    EXPECT_EQ(FileRead(-1, &byte, 1), -1);
    EXPECT_EQ(FileSeek(-1, 0, soFromBeginning), -1);
    FileClose(-1);
}

TEST_F(WindowsFileRoutines, PositionsPastFourGibibytesAre64Bit)
{
    // A sparse file just past 4 GiB: its end and a byte near it.
    const std::string path = Dir + "\\large";
    const std::int64_t marked = (std::int64_t{1} << 32) + 5;
    ASSERT_TRUE(WriteSparseFile(path, marked, {0xAB, 0xCD, 0xEF}));
    const std::int64_t size = marked + 3;

    const THandle handle = FileOpen(path, fmOpenRead);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(FileSeek(handle, 0, soFromEnd), size);
    EXPECT_EQ(FileSeek(handle, marked, soFromBeginning), marked);
    unsigned char buffer[2] = {};
    ASSERT_EQ(FileRead(handle, buffer, 2), 2);
    EXPECT_EQ(buffer[0], 0xAB);
    EXPECT_EQ(buffer[1], 0xCD);
    EXPECT_EQ(FileSeek(handle, 0, soFromCurrent), marked + 2);
    EXPECT_EQ(FileRead(handle, buffer, 2), 1);
    EXPECT_EQ(FileRead(handle, buffer, 2), 0);
    FileClose(handle);
}

TEST_F(WindowsFileRoutines, ReadsAtOffsetsPastFourGibibytesUpToTheEnd)
{
    const std::string path = Dir + "\\large";
    const std::uint64_t marked = (std::uint64_t{1} << 32) + 5;
    ASSERT_TRUE(WriteSparseFile(path, static_cast<std::int64_t>(marked), {0xAB, 0xCD, 0xEF}));
    const THandle handle = FileOpen(path, fmOpenRead);
    ASSERT_GE(handle, 0);
    unsigned char buffer[4] = {};
    // The offset's high half counts: at marked - 4 GiB there are zeros.
    ASSERT_EQ(FileReadAt(handle, buffer, 2, marked - (std::uint64_t{1} << 32)), 2);
    EXPECT_EQ(buffer[0], 0);
    ASSERT_EQ(FileReadAt(handle, buffer, 2, marked), 2);
    EXPECT_EQ(buffer[0], 0xAB);
    EXPECT_EQ(buffer[1], 0xCD);
    // Up to the end a read comes back short; at and past it, 0.
    ASSERT_EQ(FileReadAt(handle, buffer, 4, marked + 1), 2);
    EXPECT_EQ(buffer[1], 0xEF);
    EXPECT_EQ(FileReadAt(handle, buffer, 4, marked + 3), 0);
    EXPECT_EQ(FileReadAt(handle, buffer, 4, marked + 1000), 0);
    FileClose(handle);
    errno = 0;
    EXPECT_EQ(FileReadAt(-1, buffer, 1, 0), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(WindowsFileRoutines, NamesAreTheAnsiCodePagesBytes)
{
    // "é" is 0xE9 in the Western code page Wine's default locale uses; the
    // name is handed to CreateFileA byte for byte.
    if (AnsiCodePage() != 1252)
        GTEST_SKIP() << "code page " << AnsiCodePage();
    const std::string path = Write("caf\xE9", {42});
    const THandle handle = FileOpen(path, fmOpenRead);
    ASSERT_GE(handle, 0);
    unsigned char byte = 0;
    EXPECT_EQ(FileRead(handle, &byte, 1), 1);
    EXPECT_EQ(byte, 42);
    FileClose(handle);
}

TEST(WindowsIsPathDelimiter, TestsOneCharacterOfThePath)
{
    struct TCase {
        std::string_view Text;
        std::size_t Index;
        unsigned CodePage;
        bool Expected;
    };
    const TCase cases[] = {
        {"C:\\a\\b", 2, 1252, true},
        {"C:\\a\\b", 4, 1252, true},
        {"C:\\a\\b", 3, 1252, false},
        {"C:\\a\\b", 6, 1252, false}, // at the end
        {"C:\\a\\b", 9, 1252, false}, // past it
        {"", 0, 1252, false},
        {"a/b", 1, 1252, false},      // a slash is a plain character here
        {"\x95\\\\x", 1, 1252, true}, // 0x95 is a plain character in 1252
        // In Shift-JIS 0x95 0x5C is one character, whose trailing byte is
        // the backslash's code; the backslash after it is a delimiter.
        {"\x95\\\\x", 1, 932, false},
        {"\x95\\\\x", 2, 932, true},
        {"\x95\\\\x", 0, 932, false},
        // Two characters in a row, then a delimiter.
        {"\x95\\\x95\\\\", 3, 932, false},
        {"\x95\\\x95\\\\", 4, 932, true},
        // A single-byte (half-width katakana) byte takes nothing along.
        {"\xB1\\", 1, 932, true},
        // A lead byte at the very end stands alone.
        {"a\\\x95", 1, 932, true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsPathDelimiterInCodePage(c.Text, c.Index, c.CodePage), c.Expected)
            << "case \"" << c.Text << "\" at " << c.Index << " in " << c.CodePage;
    // The system's code page decides for IsPathDelimiter.
    EXPECT_EQ(PathDelim, '\\');
    EXPECT_TRUE(IsPathDelimiter("C:\\x", 2));
    EXPECT_FALSE(IsPathDelimiter("C:/x", 2));
}

} // namespace
