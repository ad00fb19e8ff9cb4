#include "cli/PlotRequest.h"

#include <charconv>

// The text: a line naming the plot, the title as its length in bytes on a
// line and then its bytes, and then the figures, whitespace between them:
//
//   histogram LOGARITHMIC(0|1)        entropy
//   TITLE-LENGTH                      TITLE-LENGTH
//   TITLE                             TITLE
//   COUNT x 256                       SPAN-OFFSET SPAN-LENGTH
//                                     REGION(0|1) [REGION-OFFSET REGION-LENGTH]
//                                     BLOCKS, then OFFSET LENGTH ENTROPY each
//   end                               end
//
// The last line tells a whole request from one cut short. Entropies are written in the shortest
// form that reads back as the same double.
namespace {

void Put(std::string& text, std::uint64_t value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, end);
    text += ' ';
}

void Put(std::string& text, double value)
{
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, end);
    text += ' ';
}

// Reads the figures one after the other; Failed once any was not there.
class TReader {
public:
    explicit TReader(std::string_view text) : Text_(text) {}

    void SkipSpace()
    {
        while (At_ < Text_.size() && (Text_[At_] == ' ' || Text_[At_] == '\n'))
            ++At_;
    }
    template <typename T> T Next()
    {
        SkipSpace();
        T value{};
        const auto [end, error] =
            std::from_chars(Text_.data() + At_, Text_.data() + Text_.size(), value);
        if (error != std::errc() || end == Text_.data() + At_)
            Failed_ = true;
        At_ = static_cast<std::size_t>(end - Text_.data());
        return value;
    }
    bool Word(std::string_view word)
    {
        if (Text_.substr(At_, word.size()) != word) {
            Failed_ = true;
            return false;
        }
        At_ += word.size();
        return true;
    }
    // length bytes after the newline that ends the current line.
    std::string Bytes(std::size_t length)
    {
        if (At_ >= Text_.size() || Text_[At_] != '\n' || Text_.size() - At_ - 1 < length) {
            Failed_ = true;
            return {};
        }
        const std::string bytes(Text_.substr(At_ + 1, length));
        At_ += 1 + length;
        return bytes;
    }
    bool Failed() const { return Failed_; }
    bool AtEnd()
    {
        SkipSpace();
        return At_ == Text_.size();
    }

private:
    std::string_view Text_;
    std::size_t At_ = 0;
    bool Failed_ = false;
};

} // namespace

std::string PlotRequestText(const TPlotRequest& request)
{
    std::string text = request.Entropy ? "entropy\n" : "histogram ";
    if (!request.Entropy)
        text += request.Logarithmic ? "1\n" : "0\n";
    text += std::to_string(request.Title.size()) + '\n' + request.Title + '\n';
    if (!request.Entropy) {
        for (const std::uint64_t count : request.Counts)
            Put(text, count);
    } else {
        Put(text, request.Span.Offset);
        Put(text, request.Span.Length);
        Put(text, std::uint64_t{request.Region ? 1u : 0u});
        if (request.Region) {
            Put(text, request.Region->Offset);
            Put(text, request.Region->Length);
        }
        Put(text, std::uint64_t{request.Blocks.size()});
        for (const TEntropyBlock& block : request.Blocks) {
            text += '\n';
            Put(text, block.Offset);
            Put(text, block.Length);
            Put(text, block.Entropy);
        }
    }
    text += "\nend\n";
    return text;
}

std::optional<TPlotRequest> ReadPlotRequest(std::string_view text)
{
    TPlotRequest request;
    TReader in(text);
    request.Entropy = text.substr(0, 7) == "entropy";
    if (!in.Word(request.Entropy ? "entropy" : "histogram "))
        return std::nullopt;
    if (!request.Entropy) {
        const unsigned logarithmic = in.Next<unsigned>();
        if (logarithmic > 1)
            return std::nullopt;
        request.Logarithmic = logarithmic == 1;
    }
    request.Title = in.Bytes(in.Next<std::size_t>());
    if (!request.Entropy) {
        for (std::uint64_t& count : request.Counts)
            count = in.Next<std::uint64_t>();
    } else {
        request.Span.Offset = in.Next<std::uint64_t>();
        request.Span.Length = in.Next<std::uint64_t>();
        const unsigned region = in.Next<unsigned>();
        if (region > 1)
            return std::nullopt;
        if (region == 1) {
            request.Region = TFileSpan{};
            request.Region->Offset = in.Next<std::uint64_t>();
            request.Region->Length = in.Next<std::uint64_t>();
        }
        const std::uint64_t blocks = in.Next<std::uint64_t>();
        // Each block takes at least six bytes of the text.
        if (in.Failed() || blocks > text.size() / 6)
            return std::nullopt;
        request.Blocks.resize(static_cast<std::size_t>(blocks));
        for (TEntropyBlock& block : request.Blocks) {
            block.Offset = in.Next<std::uint64_t>();
            block.Length = in.Next<std::uint64_t>();
            block.Entropy = in.Next<double>();
        }
    }
    in.SkipSpace();
    if (in.Failed() || !in.Word("end") || !in.AtEnd())
        return std::nullopt;
    return request;
}
