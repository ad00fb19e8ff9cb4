#include "tests/cli/CliTestSupport.h"

#include "stats/FileScan.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/FileRoutines.h"

namespace cli_test {

namespace {

class TJsonReader {
public:
    explicit TJsonReader(std::string_view text) : Text_(text) {}

    TJson ReadDocument()
    {
        TJson value = ReadValue();
        SkipSpace();
        if (Pos_ != Text_.size())
            Fail("text after the value");
        return value;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(Pos_));
    }

    void SkipSpace()
    {
        while (Pos_ < Text_.size() && (Text_[Pos_] == ' ' || Text_[Pos_] == '\t' ||
                                       Text_[Pos_] == '\n' || Text_[Pos_] == '\r'))
            ++Pos_;
    }

    char Peek() const
    {
        if (Pos_ >= Text_.size())
            Fail("unexpected end");
        return Text_[Pos_];
    }

    void Expect(std::string_view word)
    {
        if (Text_.substr(Pos_, word.size()) != word)
            Fail("expected " + std::string(word));
        Pos_ += word.size();
    }

    TJson ReadValue()
    {
        SkipSpace();
        TJson value;
        const char c = Peek();
        if (c == '{') {
            value.Kind = TJson::jkObject;
            ++Pos_;
            SkipSpace();
            if (Peek() == '}') {
                ++Pos_;
                return value;
            }
            for (;;) {
                SkipSpace();
                if (Peek() != '"')
                    Fail("expected a key");
                std::string key = ReadString();
                SkipSpace();
                Expect(":");
                value.Members.emplace_back(std::move(key), ReadValue());
                SkipSpace();
                if (Peek() == ',') {
                    ++Pos_;
                    continue;
                }
                Expect("}");
                return value;
            }
        }
        if (c == '[') {
            value.Kind = TJson::jkArray;
            ++Pos_;
            SkipSpace();
            if (Peek() == ']') {
                ++Pos_;
                return value;
            }
            for (;;) {
                value.Items.push_back(ReadValue());
                SkipSpace();
                if (Peek() == ',') {
                    ++Pos_;
                    continue;
                }
                Expect("]");
                return value;
            }
        }
        if (c == '"') {
            value.Kind = TJson::jkString;
            value.Text = ReadString();
            return value;
        }
        if (c == 't' || c == 'f') {
            value.Kind = TJson::jkBool;
            value.Bool = c == 't';
            Expect(value.Bool ? "true" : "false");
            return value;
        }
        if (c == 'n') {
            Expect("null");
            return value;
        }
        value.Kind = TJson::jkNumber;
        value.Text = ReadNumber();
        return value;
    }

    std::string ReadNumber()
    {
        const std::size_t start = Pos_;
        const auto digits = [&] {
            const std::size_t from = Pos_;
            while (Pos_ < Text_.size() && Text_[Pos_] >= '0' && Text_[Pos_] <= '9')
                ++Pos_;
            if (Pos_ == from)
                Fail("expected a digit");
        };
        if (Peek() == '-')
            ++Pos_;
        if (Peek() == '0')
            ++Pos_;
        else
            digits();
        if (Pos_ < Text_.size() && Text_[Pos_] == '.') {
            ++Pos_;
            digits();
        }
        if (Pos_ < Text_.size() && (Text_[Pos_] == 'e' || Text_[Pos_] == 'E')) {
            ++Pos_;
            if (Peek() == '+' || Peek() == '-')
                ++Pos_;
            digits();
        }
        return std::string(Text_.substr(start, Pos_ - start));
    }

    unsigned ReadHex4()
    {
        if (Text_.size() - Pos_ < 4)
            Fail("short \\u escape");
        unsigned value = 0;
        const auto result =
            std::from_chars(Text_.data() + Pos_, Text_.data() + Pos_ + 4, value, 16);
        if (result.ptr != Text_.data() + Pos_ + 4)
            Fail("bad \\u escape");
        Pos_ += 4;
        return value;
    }

    static void AppendUtf8(std::string& out, unsigned cp)
    {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Raw bytes of a string must be valid UTF-8, decoded independently of
    // the program's own validator.
    void CopyUtf8Character(std::string& out)
    {
        const auto byte = [&](std::size_t k) -> unsigned {
            if (Pos_ + k >= Text_.size())
                Fail("truncated UTF-8");
            return static_cast<unsigned char>(Text_[Pos_ + k]);
        };
        const unsigned lead = byte(0);
        std::size_t length;
        unsigned cp;
        if (lead < 0x80) {
            length = 1;
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07;
        } else {
            Fail("invalid UTF-8 lead byte");
        }
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned next = byte(k);
            if ((next & 0xC0) != 0x80)
                Fail("invalid UTF-8 continuation");
            cp = (cp << 6) | (next & 0x3F);
        }
        static constexpr unsigned smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            Fail("overlong or out-of-range UTF-8");
        out.append(Text_.substr(Pos_, length));
        Pos_ += length;
    }

    std::string ReadString()
    {
        Expect("\"");
        std::string out;
        for (;;) {
            const char c = Peek();
            if (c == '"') {
                ++Pos_;
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                Fail("raw control character in a string");
            if (c != '\\') {
                CopyUtf8Character(out);
                continue;
            }
            ++Pos_;
            const char e = Peek();
            ++Pos_;
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned cp = ReadHex4();
                if (cp >= 0xDC00 && cp <= 0xDFFF)
                    Fail("unpaired low surrogate");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    Expect("\\u");
                    const unsigned low = ReadHex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        Fail("unpaired high surrogate");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, cp);
                break;
            }
            default:
                Fail("bad escape");
            }
        }
    }

    std::string_view Text_;
    std::size_t Pos_ = 0;
};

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

const TJson& TJson::operator[](std::string_view key) const
{
    if (Kind != jkObject)
        Wrong("not an object");
    for (const auto& member : Members)
        if (member.first == key)
            return member.second;
    Wrong("no member " + std::string(key));
}

const TJson& TJson::operator[](std::size_t index) const
{
    if (Kind != jkArray || index >= Items.size())
        Wrong("no item " + std::to_string(index));
    return Items[index];
}

bool TJson::Has(std::string_view key) const
{
    if (Kind != jkObject)
        return false;
    for (const auto& member : Members)
        if (member.first == key)
            return true;
    return false;
}

std::size_t TJson::Size() const
{
    if (Kind == jkArray)
        return Items.size();
    if (Kind == jkObject)
        return Members.size();
    Wrong("no size");
}

std::uint64_t TJson::AsUnsigned() const
{
    std::uint64_t value = 0;
    if (Kind != jkNumber)
        Wrong("not a number");
    const auto result = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    if (result.ec != std::errc() || result.ptr != Text.data() + Text.size())
        Wrong("not an unsigned integer: " + Text);
    return value;
}

std::int64_t TJson::AsSigned() const
{
    std::int64_t value = 0;
    if (Kind != jkNumber)
        Wrong("not a number");
    const auto result = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    if (result.ec != std::errc() || result.ptr != Text.data() + Text.size())
        Wrong("not an integer: " + Text);
    return value;
}

double TJson::AsDouble() const
{
    double value = 0;
    if (Kind != jkNumber)
        Wrong("not a number");
    const auto result = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    if (result.ec != std::errc() || result.ptr != Text.data() + Text.size())
        Wrong("not a number: " + Text);
    return value;
}

TJson ParseJson(std::string_view text)
{
    return TJsonReader(text).ReadDocument();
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
