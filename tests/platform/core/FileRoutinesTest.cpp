// File routines: what FileOpen refuses (without blocking), reading a regular
// file to its end, 64-bit positions, and the path delimiter test.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/FileRoutines.h"
#include "sys/OpenFile.h"

namespace {

// A fresh folder per test, removed with everything in it afterwards.
class FileRoutines : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string, and Dir takes it only after the call has succeeded.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tolvane-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        Dir = pattern;
    }

    void TearDown() override
    {
        // The held descriptors go first, then the folder. An entry of -1 from a failed open does
        // no harm here: close just fails on it.
        for (int fd : OpenFds)
            ::close(fd);
        // The overload with an error code keeps remove_all from throwing out of the teardown; a
        // folder that cannot be removed does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(Dir, ignored);
    }

    // Creates or empties the file and returns its path even when a step failed. The checks are
    // EXPECT because the fatal ASSERT forms only work in functions returning void.
    std::string Write(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        const std::string path = Dir + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        if (fd >= 0) {
            // No bytes means no write call, but O_CREAT has already made the file, so an empty
            // vector gives a file of length 0.
            if (!bytes.empty()) {
                EXPECT_EQ(::write(fd, bytes.data(), bytes.size()),
                          static_cast<ssize_t>(bytes.size()));
            }
            ::close(fd);
        }
        return path;
    }

    std::string Dir;
    std::vector<int> OpenFds; // held open by a case, closed after the test
};

// Runs FileOpen on a thread of its own, so that an open that blocks fails
// the test instead of hanging it. Empty when it did not return in time; the
// limit is a watchdog against a hang, far above any load's delay, and no
// measure of speed.
std::optional<THandle> OpenWithin(const std::string& path, std::chrono::milliseconds limit)
{
    // The promise is shared because the detached thread may still be running after this function
    // has given up. The lambda holds its own reference and its own copy of the path, so a late
    // set_value still has something to write to. The future of a plain promise does not wait in
    // its destructor either, so returning on a timeout is immediate.
    auto result = std::make_shared<std::promise<THandle>>();
    auto future = result->get_future();
    std::thread([path, result] { result->set_value(FileOpen(path, fmOpenRead)); }).detach();
    if (future.wait_for(limit) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

// Descriptors that must stay open while FileOpen runs go into openFds, which the fixture closes
// after the test. Name becomes part of the test's name, so it must be unique and hold only
// letters, digits or underscores.
struct TRefusedCase {
    const char* Name;
    // Makes the thing to open inside the test's folder; returns its path.
    std::function<std::string(const std::string& dir, std::vector<int>& openFds)> Make;
};

void PrintTo(const TRefusedCase& c, std::ostream* os)
{
    *os << c.Name;
}

// A plain blocking open of a FIFO for reading waits until some process opens it for writing, which
// is the hang that OpenWithin guards against.
std::string MakeFifo(const std::string& dir)
{
    const std::string path = dir + "/fifo";
    EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
    return path;
}

// bind is what creates the socket's file; the descriptor is needed only for that.
std::string MakeSocket(const std::string& dir)
{
    const std::string path = dir + "/socket";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array, and the copy below cuts a longer path. A deep temporary
    // folder therefore fails here, rather than leaving a socket under a different name than the
    // one returned.
    EXPECT_LT(path.size(), sizeof address.sun_path);
    // string::copy adds no terminator; the zeroed address and the one byte held back supply it.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd); // the socket's file stays
    return path;
}

// FileRoutines already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FileOpenRefuses : public FileRoutines, public testing::WithParamInterface<TRefusedCase> {};

TEST_P(FileOpenRefuses, AtOnceWithoutBlocking)
{
    const std::string path = GetParam().Make(Dir, OpenFds);
    const std::optional<THandle> handle = OpenWithin(path, std::chrono::seconds(30));
    if (!handle) {
        // Give a FIFO open blocked on its writer one, so the thread ends.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        // O_NONBLOCK keeps this open from hanging in its turn: on a FIFO that nobody reads it
        // fails at once, hence the check before close.
        if (writer >= 0)
            ::close(writer);
        FAIL() << "FileOpen blocked on " << path;
    }
    // Not an ASSERT, so that a handle returned by mistake is still closed below.
    EXPECT_EQ(*handle, -1);
    if (*handle >= 0)
        FileClose(*handle);
}

INSTANTIATE_TEST_SUITE_P(
    NotRegularFiles, FileOpenRefuses,
    testing::Values(
        TRefusedCase{"Missing", [](const std::string& dir, auto&) { return dir + "/missing"; }},
        TRefusedCase{"EmptyPath", [](const std::string&, auto&) { return std::string(); }},
        TRefusedCase{"Folder", [](const std::string& dir, auto&) { return dir; }},
        TRefusedCase{"FifoWithoutWriter",
                     [](const std::string& dir, auto&) { return MakeFifo(dir); }},
        TRefusedCase{"FifoWithWriter",
                     [](const std::string& dir, std::vector<int>& fds) {
                         const std::string path = MakeFifo(dir);
                         // O_RDWR makes this descriptor a writer that stays until TearDown. An
                         // open for reading then has nothing to wait for, so the refusal has to
                         // come from the kind of file and not from a missing writer.
                         fds.push_back(::open(path.c_str(), O_RDWR | O_NONBLOCK));
                         EXPECT_GE(fds.back(), 0);
                         return path;
                     }},
        TRefusedCase{"LinkToFifo",
                     [](const std::string& dir, auto&) {
                         const std::string link = dir + "/link";
                         EXPECT_EQ(::symlink(MakeFifo(dir).c_str(), link.c_str()), 0);
                         return link;
                     }},
        TRefusedCase{"DanglingLink",
                     [](const std::string& dir, auto&) {
                         const std::string link = dir + "/dangling";
                         EXPECT_EQ(::symlink((dir + "/nothing").c_str(), link.c_str()), 0);
                         return link;
                     }},
        TRefusedCase{"DevNull", [](const std::string&, auto&) { return std::string("/dev/null"); }},
        TRefusedCase{"DevZero", [](const std::string&, auto&) { return std::string("/dev/zero"); }},
        TRefusedCase{"Socket", [](const std::string& dir, auto&) { return MakeSocket(dir); }}),
    [](const testing::TestParamInfo<TRefusedCase>& info) { return info.param.Name; });

TEST_F(FileRoutines, RefusesAFileTheUserMayNotRead)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, where permission bits do not stop reading";
    const std::string path = Write("secret", {1, 2, 3});
    // The mode changes only after the content is written. TearDown can still delete the file,
    // since that depends on the folder's permissions.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    EXPECT_EQ(FileOpen(path, fmOpenRead), -1);
}

TEST_F(FileRoutines, ReadsARegularFileToItsEnd)
{
    // 1000 bytes read through a buffer of 600 give a full read, a short one of 400, then 0 at the
    // end. The pattern repeats every 256 bytes, so byte 600 (104) differs from byte 0 and a second
    // read from the wrong place would show.
    std::vector<unsigned char> bytes(1000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    const THandle handle = FileOpen(Write("data", bytes), fmOpenRead);
    ASSERT_GE(handle, 0);

    EXPECT_EQ(FileSeek(handle, 0, soFromEnd), 1000);
    EXPECT_EQ(FileSeek(handle, 0, soFromBeginning), 0);
    std::vector<unsigned char> buffer(600);
    ASSERT_EQ(FileRead(handle, buffer.data(), 600), 600);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), bytes.begin()));
    ASSERT_EQ(FileRead(handle, buffer.data(), 600), 400);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 400, bytes.begin() + 600));
    EXPECT_EQ(FileRead(handle, buffer.data(), 600), 0);
    EXPECT_EQ(FileRead(handle, buffer.data(), 600), 0);

    // 1000 - 10 = 990, then 5 further is 995, which leaves 5 of the 100 bytes asked for.
    EXPECT_EQ(FileSeek(handle, -10, soFromEnd), 990);
    EXPECT_EQ(FileSeek(handle, 5, soFromCurrent), 995);
    EXPECT_EQ(FileRead(handle, buffer.data(), 100), 5);
    EXPECT_EQ(buffer[0], bytes[995]);

    // Opened for reading only.
    EXPECT_EQ(::write(handle, "x", 1), -1);
    FileClose(handle);
}

// The file read once: sized and rewound when it opens, closed however the
// reading ends, and what could not be opened says why.
TEST_F(FileRoutines, AnOpenFileIsSizedRewoundAndClosed)
{
    const std::string path = Write("data", std::vector<unsigned char>(1234, 0x5A));
    // Kept outside the block so that the descriptor's number can still be probed once the object
    // is gone. F_GETFD fails on a closed descriptor; the probe relies on nothing in between
    // opening a file that reuses the number.
    THandle handle = -1;
    {
        TOpenFile file(path);
        ASSERT_TRUE(file.Valid());
        handle = file.Handle();
        EXPECT_EQ(file.Size(), 1234u);
        // A seek by 0 from the current position only reports it: 0 means that sizing left the file
        // at its start.
        EXPECT_EQ(FileSeek(handle, 0, soFromCurrent), 0);
        unsigned char first = 0;
        EXPECT_EQ(FileRead(handle, &first, 1), 1);
        EXPECT_EQ(first, 0x5A);
        EXPECT_NE(::fcntl(handle, F_GETFD), -1);
    }
    EXPECT_EQ(::fcntl(handle, F_GETFD), -1) << "still open after the object is gone";
    {
        TOpenFile file(path);
        ASSERT_TRUE(file.Valid());
        handle = file.Handle();
        file.Close();
        EXPECT_FALSE(file.Valid());
        EXPECT_EQ(::fcntl(handle, F_GETFD), -1);
    }
    struct TCase {
        std::string Path;
        // The system's error where the open itself failed; 0 for what exists but is not a regular
        // file.
        int Error;
    } const cases[] = {{Dir + "/missing", ENOENT}, {Dir, 0}, {"/dev/null", 0}};
    for (const TCase& c : cases) {
        const TOpenFile file(c.Path);
        EXPECT_FALSE(file.Valid()) << c.Path;
        EXPECT_EQ(file.Error(), c.Error) << c.Path;
    }
}

TEST_F(FileRoutines, OpensAnEmptyFileAndALinkToAFile)
{
    const THandle empty = FileOpen(Write("empty", {}), fmOpenRead);
    ASSERT_GE(empty, 0);
    unsigned char byte = 0;
    EXPECT_EQ(FileSeek(empty, 0, soFromEnd), 0);
    // The end of the file reads as 0, distinct from the -1 of a failed read.
    EXPECT_EQ(FileRead(empty, &byte, 1), 0);
    FileClose(empty);

    const std::string target = Write("target", {42});
    const std::string link = Dir + "/link";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const THandle linked = FileOpen(link, fmOpenRead);
    ASSERT_GE(linked, 0);
    EXPECT_EQ(FileRead(linked, &byte, 1), 1);
    EXPECT_EQ(byte, 42);
    FileClose(linked);
}

// A name with a zero byte in it names no file: not the file its first part
// names, which is what the system would open from the C string.
TEST_F(FileRoutines, ANameWithAZeroByteNamesNoFile)
{
    const std::string prefix = Write("prefix", {1, 2, 3});
    // The zero byte is built by count, because a literal converted to std::string would end at it
    // and drop the tail.
    const std::string name = prefix + std::string(1, '\0') + "tail";
    errno = 0;
    EXPECT_EQ(FileOpen(name, fmOpenRead), -1);
    EXPECT_EQ(errno, ENOENT);
    const TNamedFile named = FileOpenNamed(name);
    EXPECT_EQ(named.Handle, -1);
    EXPECT_EQ(named.Outcome.Status, ssCannotOpen);
    EXPECT_EQ(named.Outcome.Error, ENOENT);
    // The prefix alone opens, by both.
    const THandle handle = FileOpen(prefix, fmOpenRead);
    EXPECT_GE(handle, 0);
    FileClose(handle);
    const TNamedFile file = FileOpenNamed(prefix);
    ASSERT_GE(file.Handle, 0);
    EXPECT_TRUE(file.Regular);
    EXPECT_EQ(file.Size, 3u);
    FileClose(file.Handle);
}

TEST_F(FileRoutines, PositionsPastFourGibibytes)
{
    // Both values lie past 32 bits: cut to that width, marked (4294967303) would become 7, a byte
    // that holds 0 and not the mark.
    constexpr std::int64_t size = (std::int64_t{5} << 30) + 3;
    constexpr std::int64_t marked = (std::int64_t{4} << 30) + 7;
    const std::string path = Dir + "/sparse";
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Extending by ftruncate leaves a hole that reads as zeros, so only the marked byte needs
        // real storage.
        const bool sparse = ::ftruncate(fd, size) == 0;
        const unsigned char mark = 0xA5;
        const bool written = sparse && ::pwrite(fd, &mark, 1, marked) == 1;
        ::close(fd);
        if (!written)
            GTEST_SKIP() << "this file system makes no sparse file of 5 GiB";
    }
    const THandle handle = FileOpen(path, fmOpenRead);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(FileSeek(handle, 0, soFromEnd), size);
    EXPECT_EQ(FileSeek(handle, marked, soFromBeginning), marked);
    // The second byte starts as 0xFF, so the 0 expected there must have been read from the hole.
    unsigned char buffer[2] = {0, 0xFF};
    ASSERT_EQ(FileRead(handle, buffer, 2), 2);
    EXPECT_EQ(buffer[0], 0xA5);
    EXPECT_EQ(buffer[1], 0);
    EXPECT_EQ(FileSeek(handle, 0, soFromCurrent), marked + 2);
    EXPECT_EQ(FileSeek(handle, -1, soFromEnd), size - 1);
    EXPECT_EQ(FileRead(handle, buffer, 2), 1);
    EXPECT_EQ(FileRead(handle, buffer, 2), 0);
    FileClose(handle);
}

TEST_F(FileRoutines, BadHandlesAndOriginsFail)
{
    const THandle handle = FileOpen(Write("data", {1, 2, 3}), fmOpenRead);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(FileSeek(handle, 0, 3), -1);                // no such origin
    EXPECT_EQ(FileSeek(handle, -1, soFromBeginning), -1); // before the start
    FileClose(handle);

    unsigned char byte = 0;
    EXPECT_EQ(FileRead(-1, &byte, 1), -1);
    EXPECT_EQ(FileSeek(-1, 0, soFromBeginning), -1);
    FileClose(-1); // nothing to close, and no harm
}

TEST(IsPathDelimiter, TestsOneCharacterOfThePath)
{
    struct TCase {
        std::string_view Text;
        std::size_t Index;
        bool Expected;
    };
    // The index counts bytes: the two-byte letter fills 0 and 1, which puts the slash at 2. Index
    // 7 equals the length of "/home/a" and must give false, as must index 0 of an empty text.
    const TCase cases[] = {
        {"/home/a", 0, true},     {"/home/a", 1, false},    {"/home/a", 5, true},
        {"/home/a", 6, false},    {"/home/a", 7, false}, // at and past the end
        {"", 0, false},           {"a\\b", 1, false},    // a backslash is a plain character here
        {"\xC3\xA9/x", 0, false}, {"\xC3\xA9/x", 1, false}, {"\xC3\xA9/x", 2, true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsPathDelimiter(c.Text, c.Index), c.Expected)
            << "\"" << c.Text << "\" at " << c.Index;
}

} // namespace
