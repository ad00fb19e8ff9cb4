#include "tests/cli/CliTestSupport.h"

#include "stats/FileScan.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/FileRoutines.h"

namespace cli_test {

namespace {

[[noreturn]] void Wrong(const std::string& what)
{
    throw std::runtime_error("JSON value: " + what);
}

template <typename TValue, std::size_t N>
void ReadArray(const TJson& array, std::array<TValue, N>& out)
{
    if (array.Size() != N)
        Wrong("array of " + std::to_string(array.Size()) + ", expected " + std::to_string(N));
    for (std::size_t i = 0; i < N; ++i)
        out[i] = static_cast<TValue>(std::is_signed_v<TValue> ? array[i].AsSigned()
                                                              : array[i].AsUnsigned());
}

} // namespace

TJson::TJson() : Document_(std::make_shared<const nlohmann::json>()), Node_(Document_.get())
{
}

TJson::TJson(std::shared_ptr<const nlohmann::json> document, const nlohmann::json* node)
    : Document_(std::move(document)), Node_(node)
{
}

TJson::TKind TJson::Kind() const
{
    if (Node_->is_object())
        return jkObject;
    if (Node_->is_array())
        return jkArray;
    if (Node_->is_string())
        return jkString;
    if (Node_->is_number())
        return jkNumber;
    if (Node_->is_boolean())
        return jkBool;
    return jkNull;
}

std::string TJson::Text() const
{
    if (Node_->is_string())
        return Node_->get<std::string>();
    if (Node_->is_number())
        return Node_->dump();
    Wrong("neither a string nor a number");
}

std::vector<TJson> TJson::Items() const
{
    if (!Node_->is_array())
        Wrong("not an array");
    std::vector<TJson> items;
    for (const nlohmann::json& item : *Node_)
        items.push_back(TJson(Document_, &item));
    return items;
}

TJson TJson::operator[](std::string_view key) const
{
    if (!Node_->is_object())
        Wrong("not an object");
    const auto found = Node_->find(key);
    if (found == Node_->end())
        Wrong("no member " + std::string(key));
    return TJson(Document_, &*found);
}

TJson TJson::operator[](std::size_t index) const
{
    if (!Node_->is_array() || index >= Node_->size())
        Wrong("no item " + std::to_string(index));
    return TJson(Document_, &(*Node_)[index]);
}

bool TJson::Has(std::string_view key) const
{
    return Node_->is_object() && Node_->contains(key);
}

std::size_t TJson::Size() const
{
    if (!Node_->is_array() && !Node_->is_object())
        Wrong("no size");
    return Node_->size();
}

// nlohmann's reader keeps a non-negative integer that fits 64 bits as an
// unsigned one, a negative one as a signed one; anything else (a fraction,
// an exponent, more than 64 bits) becomes a double, which is no integer here.
std::uint64_t TJson::AsUnsigned() const
{
    if (!Node_->is_number_unsigned())
        Wrong("not an unsigned integer: " + Node_->dump());
    return Node_->get<std::uint64_t>();
}

std::int64_t TJson::AsSigned() const
{
    if (Node_->is_number_unsigned() &&
        Node_->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(Node_->get<std::uint64_t>());
    if (!Node_->is_number_integer() || Node_->is_number_unsigned())
        Wrong("not an integer: " + Node_->dump());
    return Node_->get<std::int64_t>();
}

double TJson::AsDouble() const
{
    if (!Node_->is_number())
        Wrong("not a number");
    return Node_->get<double>();
}

TJson ParseJson(std::string_view text)
{
    // Strict: no comments, nothing after the value; nlohmann's reader checks
    // the UTF-8 of strings and the pairing of surrogate escapes itself.
    try {
        auto document = std::make_shared<const nlohmann::json>(nlohmann::json::parse(text));
        const nlohmann::json* root = document.get();
        return TJson(std::move(document), root);
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error(std::string("JSON: ") + error.what());
    }
}

TByteStatistics StatisticsFromJson(const TJson& object)
{
    TByteStatistics s;
    s.FileSize = object["FileSize"].AsUnsigned();
    s.BitsSet = object["BitsSet"].AsUnsigned();
    s.BitsClear = object["BitsClear"].AsUnsigned();
    ReadArray(object["ByteCounts"], s.ByteCounts);
    ReadArray(object["RowSums"], s.RowSums);
    ReadArray(object["ColumnSums"], s.ColumnSums);
    ReadArray(object["BitCounts"], s.BitCounts);
    ReadArray(object["BarLengths"], s.BarLengths);
    const TJson& pairs = object["PairCounts"];
    if (pairs.Size() != 4)
        Wrong("PairCounts is not 4 tables");
    for (std::size_t t = 0; t < 4; ++t) {
        if (pairs[t].Size() != 8)
            Wrong("a pair table has not 8 rows");
        for (std::size_t r = 0; r < 8; ++r) {
            if (pairs[t][r].Size() != 8)
                Wrong("a pair table row has not 8 entries");
            for (std::size_t c = 0; c < 8; ++c)
                s.PairCounts[t][r][c] = pairs[t][r][c].AsUnsigned();
        }
    }
    return s;
}

TRunResult RunStats(const std::vector<std::string>& args, const TRunOptions& options)
{
    const std::string* const input = options.Input;
    // Our end of the input pipe may close early; that must not kill the test.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (::pipe(in) || ::pipe(out) || ::pipe(err))
        throw std::runtime_error("pipe failed");
    std::vector<std::string> argvText{TOLVANE_STATS_PATH};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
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
            const int file = ::open(options.StdoutFile.c_str(), O_WRONLY);
            ::dup2(file, 1);
        }
        ::dup2(err[1], 2);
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int openOutputs = 2;
    while (openOutputs > 0 || in[1] >= 0) {
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
        if (::poll(fds, 3, 100) < 0 && errno != EINTR)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL); // a hang: fail the test instead of blocking it
            break;
        }
        for (int k = 0; k < 2; ++k) {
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
            if ((wrote < 0 && errno != EINTR && errno != EAGAIN) || written == input->size()) {
                ::close(in[1]);
                in[1] = -1;
            }
        }
    }
    for (const int fd : {in[1], out[0], err[0]})
        if (fd >= 0)
            ::close(fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.Status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.Signal = WTERMSIG(status);
    return result;
}

TByteStatistics WindowStatistics(const std::string& path)
{
    TByteStatistics stats;
    if (ScanFile(path, stats, StandardBitMasks, 64).Status != ssAnalysed)
        throw std::runtime_error("cannot open " + path);
    return stats;
}

TScratchFolder::TScratchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-cli-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    Folder_ = pattern;
}

TScratchFolder::~TScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(Folder_, ignored);
}

std::string TScratchFolder::Write(const std::string& name, std::string_view bytes) const
{
    const std::string path = Path(name);
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path);
    return path;
}

std::string AllByteValues()
{
    std::string bytes;
    for (int v = 0; v < 256; ++v)
        bytes += static_cast<char>(v);
    return bytes;
}

// Several blocks of the counting buffer, with a skewed distribution so that
// the bars and extra figures are not trivial.
std::string SkewedBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::geometric_distribution<int> skew(0.02);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(skew(random) & 0xFF);
    return bytes;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// RFC 4180 records, independent of the program's own quoting.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text)
{
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false, atFieldStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && atFieldStart) {
            quoted = true;
            atFieldStart = false;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
            atFieldStart = true;
        } else if (c == '\n') {
            record.push_back(field);
            records.push_back(record);
            record.clear();
            field.clear();
            atFieldStart = true;
        } else {
            EXPECT_NE(c, '"') << "quote inside an unquoted field";
            field += c;
            atFieldStart = false;
        }
    }
    EXPECT_TRUE(record.empty() && field.empty() && !quoted) << "CSV does not end with a line feed";
    return records;
}

} // namespace cli_test
