// Running the built tolvane-stats, in a scratch folder: POSIX processes and
// pipes, so only for the tests that drive the Linux program.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/cli/CliTestSupport.h"

namespace cli_test {

namespace {

// Waits for the program to end and keeps its exit status or signal.
void WaitForEnd(pid_t pid, TRunResult& result)
{
    // A normal exit with code 3 gives Status 3 and leaves Signal 0; an end by SIGKILL leaves
    // Status at -1 and sets Signal to 9.
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.Status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.Signal = WTERMSIG(status);
}

} // namespace

// The child wires its descriptors and becomes the program; the parent then feeds input and
// collects output in one poll loop, and reaps the child last.
TRunResult RunStats(const std::vector<std::string>& args, const TRunOptions& options)
{
    // Null and empty differ here: null selects StdinFile, while a pointer to an empty string gives
    // the program a pipe that ends at once.
    const std::string* const input = options.Input;
    // Our end of the input pipe may close early; that must not kill the test.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (::pipe(in) || ::pipe(out) || ::pipe(err))
        throw std::runtime_error("pipe failed");
    std::vector<std::string> argvText{options.Program.empty() ? TOLVANE_STATS_PATH
                                                              : options.Program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into argvText, so it must not change from here until execv.
    for (auto& a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // An ignored SIGPIPE would survive exec; the program must meet the
        // default one, as from a shell.
        std::signal(SIGPIPE, SIG_DFL);
        // Status 126 means the folder could not be entered, 127 that execv failed. Relative paths
        // for the program and both redirect files are resolved after this step, so inside Folder.
        if (!options.Folder.empty() && ::chdir(options.Folder.c_str()) != 0)
            ::_exit(126);
        if (input) {
            ::dup2(in[0], 0);
        } else {
            const int file = ::open(options.StdinFile.c_str(), O_RDONLY);
            ::dup2(file, 0);
        }
        if (options.StdoutFile.empty()) {
            ::dup2(out[1], 1);
        } else {
            // There is no O_CREAT, so the file must already exist.
            const int file = ::open(options.StdoutFile.c_str(), O_WRONLY);
            ::dup2(file, 1);
        }
        ::dup2(err[1], 2);
        // The child must drop its copy of in[1] above all: while it held a write end of its own
        // standard input, it would never read end of file there.
        for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            ::close(fd);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (!input) {
        ::close(in[1]);
        in[1] = -1;
    }

    TRunResult result;
    std::size_t written = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int openOutputs = 2;
    while (openOutputs > 0 || in[1] >= 0) {
        // Rebuilt every turn because finished descriptors become -1, which poll passes over,
        // leaving their revents at 0.
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
        // The 100 ms limit lets a silent program still reach the deadline check below.
        if (::poll(fds, 3, 100) < 0 && errno != EINTR)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL); // a hang: fail the test instead of blocking it
            // Leaving the loop still goes through the closing and WaitForEnd, so the killed child
            // is reaped and its signal reported.
            break;
        }
        for (int k = 0; k < 2; ++k) {
            // Once the writer is gone and the pipe is empty, poll may report POLLHUP without
            // POLLIN; the read must still happen, as its 0 is what closes this output.
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[65536];
            const ssize_t got = ::read(fds[k].fd, buffer, sizeof buffer);
            if (got > 0) {
                (k == 0 ? result.Out : result.Err).append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[k].fd);
                (k == 0 ? out[0] : err[0]) = -1;
                --openOutputs;
            }
        }
        if (in[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t wrote = ::write(in[1], input->data() + written, input->size() - written);
            if (wrote > 0)
                written += static_cast<std::size_t>(wrote);
            // A program that stops reading early makes write fail with EPIPE, which just ends the
            // feeding. Empty input closes here too, as 0 bytes written already equals its size.
            if ((wrote < 0 && errno != EINTR && errno != EAGAIN) || written == input->size()) {
                ::close(in[1]);
                in[1] = -1;
            }
        }
    }
    // After a normal end all three are -1; only a break leaves some open.
    for (const int fd : {in[1], out[0], err[0]})
        if (fd >= 0)
            ::close(fd);
    WaitForEnd(pid, result);
    return result;
}

// With files instead of pipes nothing has to be drained, so the parent simply waits, without a
// deadline.
TRunResult RunStatsToFiles(const TScratchFolder& folder, const std::vector<std::string>& args,
                           const std::function<void()>& inChild)
{
    const std::string out = folder.Path("run.out"), err = folder.Path("run.err");
    std::vector<char*> argv{const_cast<char*>(TOLVANE_STATS_PATH)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // O_TRUNC discards the output of an earlier run in the same folder.
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        ::close(outFd);
        ::close(errFd);
        // Runs after the redirection, so it can act on descriptors 1 and 2 as the program will get
        // them.
        inChild();
        ::execv(TOLVANE_STATS_PATH, argv.data());
        ::_exit(127);
    }
    TRunResult result;
    WaitForEnd(pid, result);
    // A file that cannot be opened reads as an empty string.
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    result.Out = read(out);
    result.Err = read(err);
    return result;
}

TScratchFolder::TScratchFolder()
{
    // mkdtemp replaces the six X in place, so pattern holds the real folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-cli-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    Folder_ = pattern;
}

TScratchFolder::~TScratchFolder()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(Folder_, ignored);
}

std::string TScratchFolder::Write(const std::string& name, std::string_view bytes) const
{
    const std::string path = Path(name);
    // Replaces a file of the same name; binary mode keeps the bytes as given.
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path);
    return path;
}

} // namespace cli_test
