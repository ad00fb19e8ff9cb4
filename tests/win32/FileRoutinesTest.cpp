// The file routines on Windows: opened read-only with no sharing, what FileOpen
// refuses, reading to the end, 64-bit positions past 4 GiB, standard input
// as handle 0, and the path delimiter with double-byte code pages.
#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileRoutines.h"
#include "platform/win32/Win32Files.h"

namespace {

class WindowsFileRoutines : public testing::Test {
protected:
    void SetUp() override
    {
        char folder[MAX_PATH];
        ASSERT_GT(::GetTempPathA(MAX_PATH, folder), 0u);
        Dir = std::string(folder) + "tolvane-files-" + std::to_string(::GetCurrentProcessId()) +
              "-" + testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(::CreateDirectoryA(Dir.c_str(), nullptr));
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(Dir, ignored);
    }

    std::string Write(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        const std::string path = Dir + "\\" + name;
        const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        DWORD wrote = 0;
        if (!bytes.empty()) {
            EXPECT_TRUE(
                ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr));
        }
        ::CloseHandle(file);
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
    for (const DWORD access : {DWORD{GENERIC_READ}, DWORD{GENERIC_WRITE}}) {
        const HANDLE other = ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(other, INVALID_HANDLE_VALUE) << "access " << std::hex << access;
        if (other != INVALID_HANDLE_VALUE)
            ::CloseHandle(other);
        else
            EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    // A second FileOpen of the same file is refused too.
    EXPECT_EQ(FileOpen(path, fmOpenRead), -1);
    // Our handle cannot write.
    DWORD wrote = 0;
    const unsigned char byte = 9;
    EXPECT_FALSE(::WriteFile(Win32FileHandle(handle), &byte, 1, &wrote, nullptr));
    FileClose(handle);
    // Closed: free for others again.
    const THandle again = FileOpen(path, fmOpenRead);
    EXPECT_GE(again, 0);
    FileClose(again);
}

TEST_F(WindowsFileRoutines, RefusesWhatIsNotARegularFile)
{
    ::CreateDirectoryA((Dir + "\\folder").c_str(), nullptr);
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
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD ignored = 0;
    ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    const std::int64_t marked = (std::int64_t{1} << 32) + 5;
    LARGE_INTEGER at;
    at.QuadPart = marked;
    ASSERT_TRUE(::SetFilePointerEx(file, at, nullptr, FILE_BEGIN));
    const unsigned char mark[3] = {0xAB, 0xCD, 0xEF};
    DWORD wrote = 0;
    ASSERT_TRUE(::WriteFile(file, mark, 3, &wrote, nullptr));
    ::CloseHandle(file);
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

TEST_F(WindowsFileRoutines, NamesAreTheAnsiCodePagesBytes)
{
    // "é" is 0xE9 in the Western code page Wine's default locale uses; the
    // name is handed to CreateFileA byte for byte.
    if (::GetACP() != 1252)
        GTEST_SKIP() << "code page " << ::GetACP();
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
