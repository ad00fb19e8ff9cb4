// The built program's options: --help, --version and a usage error end it
// before any window exists, so they work without a display.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct TRun {
    int Status = -1;
    std::string Out, Err;
};

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

// Runs the program with no display of any kind: no X, no Wayland, no Qt
// platform chosen. Standard output goes to stdoutPath when one is given.
TRun RunProgram(const std::vector<std::string>& args, const char* stdoutPath = nullptr)
{
    std::string errName =
        (std::filesystem::temp_directory_path() / "tolvane-program-test-XXXXXX").string();
    const int errFd = ::mkstemp(errName.data());
    int outPipe[2];
    if (errFd < 0 || ::pipe(outPipe) != 0)
        return {};
    ::unlink(errName.c_str());
    const pid_t child = ::fork();
    if (child == 0) {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("QT_QPA_PLATFORM");
        const int outFd = stdoutPath ? ::open(stdoutPath, O_WRONLY) : outPipe[1];
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(errFd, STDERR_FILENO);
        ::close(outPipe[0]);
        std::vector<char*> argv{const_cast<char*>(TOLVANE_PATH)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(TOLVANE_PATH, argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    TRun run;
    run.Out = ReadAll(outPipe[0]);
    ::close(outPipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::lseek(errFd, 0, SEEK_SET);
    run.Err = ReadAll(errFd);
    ::close(errFd);
    return run;
}

TEST(Program, HelpAndVersionNeedNoDisplay)
{
    for (const char* option : {"--help", "-h"}) {
        const TRun help = RunProgram({option});
        EXPECT_EQ(help.Status, 0) << option << ": " << help.Err;
        EXPECT_EQ(help.Out.rfind("Usage: tolvane ", 0), 0u) << help.Out;
        EXPECT_NE(help.Out.find("Exit status"), std::string::npos);
        EXPECT_EQ(help.Err, "");
    }
    const TRun version = RunProgram({"--version"});
    EXPECT_EQ(version.Status, 0) << version.Err;
    EXPECT_EQ(version.Out, "tolvane " TOLVANE_VERSION "\n");
    EXPECT_EQ(version.Err, "");
    // A file named before --help is not opened: still no window.
    EXPECT_EQ(RunProgram({"/no/such/file", "--help"}).Status, 0);
}

TEST(Program, UnknownOptionsGiveTheUsageOnStandardErrorAndStatus2)
{
    for (const char* option : {"--bogus", "-x", "--help=1"}) {
        const TRun run = RunProgram({"some.bin", option});
        EXPECT_EQ(run.Status, 2) << option;
        EXPECT_EQ(run.Out, "") << option;
        EXPECT_NE(run.Err.find("unknown option '" + std::string(option) + "'"), std::string::npos)
            << run.Err;
        EXPECT_NE(run.Err.find("Usage: tolvane "), std::string::npos) << run.Err;
    }
}

TEST(Program, AHelpThatCannotBeWrittenGivesStatus1)
{
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(RunProgram({"--help"}, "/dev/full").Status, 1);
    EXPECT_EQ(RunProgram({"--version"}, "/dev/full").Status, 1);
}

} // namespace

namespace {

// Runs the program on a file under an address-space limit, on Qt's offscreen
// platform; waits a minute at most for it to end. Status -1 for a signal,
// -2 when it was still running.
TRun RunWithAddressSpace(std::size_t limit, const std::string& file)
{
    char errName[] = "/tmp/tolvane-program-test-XXXXXX";
    const int errFd = ::mkstemp(errName);
    if (errFd < 0)
        return {};
    ::unlink(errName);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::dup2(errFd, STDERR_FILENO);
        const rlimit space{limit, limit};
        ::setrlimit(RLIMIT_AS, &space);
        ::execl(TOLVANE_PATH, TOLVANE_PATH, file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    TRun run;
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            run.Status = -2;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (run.Status != -2)
        run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::lseek(errFd, 0, SEEK_SET);
    run.Err = ReadAll(errFd);
    ::close(errFd);
    return run;
}

// An address space too small for the window's toolkit ends the program with
// a line on standard error and status 1: never an abort, never a window that
// cannot work.
TEST(Program, TooLittleAddressSpaceEndsWithALineAndStatus1)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than any limit here";
#endif
    char name[] = "/tmp/tolvane-program-test-file-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "AAB", 3), 3);
    ::close(fd);
    for (const std::size_t mib : {100, 120, 150}) {
        const TRun run = RunWithAddressSpace(mib << 20, name);
        EXPECT_EQ(run.Status, 1) << mib << " MiB (-1: a signal, -2: still running after a minute): "
                                 << run.Err;
        EXPECT_NE(run.Err.find("tolvane: there is not enough memory to start."), std::string::npos)
            << mib << " MiB: " << run.Err;
    }
    ::unlink(name);
}

} // namespace
