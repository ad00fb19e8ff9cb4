// The file routines on Windows: opened read-only with no sharing, what FileOpen
// refuses, reading to the end, 64-bit positions past 4 GiB (sought and read
// at), standard input as handle 0, names in any script (UTF-8, which the
// system takes as UTF-16), and the path delimiter.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileRoutines.h"
#include "sys/win32/WideText.h"
#include "tests/win32/ScriptNames.h"
#include "tests/win32/Win32TestAccess.h"

namespace {

using namespace Win32Access;

std::string HexOf(std::string_view bytes)
{
    std::string hex;
    for (const char c : bytes)
        hex += "0123456789ABCDEF"[(static_cast<unsigned char>(c) >> 4)] +
               std::string(1, "0123456789ABCDEF"[c & 0xF]);
    return hex;
}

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

TEST_F(WindowsFileRoutines, NamesInAnyScriptOpen)
{
    const std::vector<std::string>& names = ScriptNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::string path = Dir + "\\" + names[i];
        ASSERT_TRUE(WriteNamedFile(path, std::string{static_cast<char>(i), 42}));
        const THandle handle = FileOpen(path, fmOpenRead);
        ASSERT_GE(handle, 0);
        EXPECT_EQ(FileSeek(handle, 0, soFromEnd), 2);
        EXPECT_EQ(FileSeek(handle, 0, soFromBeginning), 0);
        unsigned char bytes[2] = {};
        EXPECT_EQ(FileRead(handle, bytes, 2), 2);
        EXPECT_EQ(bytes[0], i);
        FileClose(handle);
    }
}

// Windows names need not be valid UTF-16: a lone surrogate keeps its unit
// through UTF-8 (as its own three bytes) and back. (Wine cannot make such a
// name on its drives, which are folders of the Unix side.)
TEST(WideText, ConvertsBothWays)
{
    struct TCase {
        std::string_view Utf8;
        std::wstring_view Wide;
    };
    const TCase cases[] = {
        {"", L""},
        {"C:\\a.bin", L"C:\\a.bin"},
        {"caf\xC3\xA9", L"caf\u00E9"},
        {"\xE6\x97\xA5", L"\u65E5"},
        {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"}, // U+1F600 as a pair
        {"\xF4\x8F\xBF\xBF", L"\xDBFF\xDFFF"}, // U+10FFFF, the last
        {"\xED\xA0\xBD", L"\xD83D"},           // a lone high surrogate
        {"\xED\xB8\x80x", L"\xDE00x"},         // a lone low one
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(WideFromUtf8(c.Utf8), c.Wide) << c.Utf8;
        EXPECT_EQ(Utf8FromWide(c.Wide), c.Utf8) << c.Utf8;
    }
    // Bytes that are no UTF-8 become U+FFFD, one for each byte that starts
    // no sequence.
    const TCase invalid[] = {
        {"\xFF", L"\xFFFD"},
        {"a\xC3", L"a\xFFFD"},                             // cut short at the end
        {"\xC3(", L"\xFFFD("},                             // cut short by another character
        {"\xC0\xAF", L"\xFFFD\xFFFD"},                     // an overlong '/'
        {"\xE0\x80\xAF", L"\xFFFD\xFFFD\xFFFD"},           // another
        {"\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"}, // above U+10FFFF
    };
    for (const TCase& c : invalid)
        EXPECT_EQ(WideFromUtf8(c.Utf8), c.Wide) << HexOf(c.Utf8);
}

TEST(WindowsIsPathDelimiter, TestsOneCharacterOfThePath)
{
    struct TCase {
        std::string_view Text;
        std::size_t Index;
        bool Expected;
    };
    const TCase cases[] = {
        {"C:\\a\\b", 2, true},
        {"C:\\a\\b", 4, true},
        {"C:\\a\\b", 3, false},
        {"C:\\a\\b", 6, false}, // at the end
        {"C:\\a\\b", 9, false}, // past it
        {"", 0, false},
        {"a/b", 1, false}, // a slash is a plain character here
        // UTF-8: no byte of a character of several is 0x5C, so each
        // backslash after one is a delimiter.
        {"C:\\\xE8\xA1\xA8\\x", 6, true},
        {"C:\\\xE8\xA1\xA8\\x", 5, false},
        {"\xC3\x89\\x", 2, true}, // 0x89 would lead a double-byte character in 932
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsPathDelimiter(c.Text, c.Index), c.Expected)
            << "case \"" << c.Text << "\" at " << c.Index;
    EXPECT_EQ(PathDelim, '\\');
}

} // namespace
