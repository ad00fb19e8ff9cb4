/*
 * Parses JSON by recursive descent straight from a buffer that is refilled as it empties, so the
 * text is never held whole. Bytes come up through Fill, then Peek and Get, which turn the end of
 * input into a fault; Next drives ReadValue, which calls itself for nested values and hands
 * strings and numbers to their own readers. Position, line and the top-level state live in the
 * reader between calls, so a value is handed out before the text after it is checked. A fault
 * throws from wherever it is found and leaves the reader mid-text, with nothing here to resume at
 * a later value.
 */
#include "cli/JsonReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "cli/TextEscapes.h"
#include "sys/Files.h"

// A value that is not an object has no Members and so gives null too. The pointer leads into this
// value and lasts only as long as its Members stay unchanged.
const TJsonValue* TJsonValue::Find(std::string_view key) const
{
    for (const auto& member : Members)
        if (member.Key == key)
            return &member.Value;
    return nullptr;
}

// True when Buffer_[Pos_] is an unread byte. It refills only once all bytes are used, since a
// refill overwrites the buffer; the end, once seen, is remembered and the source is not asked
// again.
bool TJsonStreamReader::Fill()
{
    if (Pos_ < End_)
        return true;
    if (Eof_)
        return false;
    if (Fd_ < 0) {
        // Bounded by the buffer as well, so a large Piece_ cannot write past it. With no text left
        // the piece is 0, which marks the end just as a read of 0 bytes does.
        const std::size_t piece = std::min({Piece_, Text_.size(), Buffer_.size()});
        std::copy_n(Text_.data(), piece, Buffer_.data());
        Text_.remove_prefix(piece);
        Pos_ = 0;
        End_ = piece;
        Eof_ = piece == 0;
        return piece > 0;
    }
    errno = 0;
    const std::int64_t got = FileRead(Fd_, Buffer_.data(), Buffer_.size());
    if (got < 0) {
        // ReadError of 0 means a fault of the text, so a failed read that set no errno is reported
        // as EIO to keep the two apart.
        const int error = errno != 0 ? errno : EIO;
        throw TJsonError(std::strerror(error), Line_, error);
    }
    Pos_ = 0;
    End_ = static_cast<std::size_t>(got);
    Eof_ = got == 0;
    return got > 0;
}

bool TJsonStreamReader::AtEnd()
{
    return !Fill();
}

// For places where a byte must follow: the end of input is a fault here. Code for which the end is
// acceptable asks Fill or AtEnd first.
char TJsonStreamReader::Peek()
{
    if (!Fill())
        Fail("the text ends inside a value");
    return Buffer_[Pos_];
}

char TJsonStreamReader::Get()
{
    const char c = Peek();
    ++Pos_;
    if (c == '\n')
        ++Line_;
    return c;
}

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

void TJsonStreamReader::SkipSpace()
{
    while (Fill()) {
        if (!IsSpace(Buffer_[Pos_]))
            return;
        // Taken through Get rather than by moving Pos_, so that line breaks are counted.
        Get();
    }
}

void TJsonStreamReader::Fail(const std::string& what) const
{
    throw TJsonError("not valid JSON: " + what, Line_);
}

void TJsonStreamReader::Expect(std::string_view word)
{
    for (const char c : word)
        if (Get() != c)
            Fail("expected \"" + std::string(word) + "\"");
}

bool TJsonStreamReader::Next(TJsonValue& value, std::size_t& line)
{
    if (!Started_) {
        Started_ = true;
        // A byte-order mark, which some editors put before UTF-8; no JSON
        // value starts with its first byte.
        if (Fill() && static_cast<unsigned char>(Buffer_[Pos_]) == 0xEF) {
            Get();
            if (static_cast<unsigned char>(Get()) != 0xBB ||
                static_cast<unsigned char>(Get()) != 0xBF)
                Fail("unexpected character");
        }
    }
    // One turn per top-level array opened or closed, so that any number of
    // them one after the other takes no deeper stack.
    for (;;) {
        if (AfterTopValue_) {
            AfterTopValue_ = false;
            // Only the one byte after the value is looked at. For "{} {}" it is a space and
            // passes; for "{}{}" the first object has already been returned and this call throws.
            if (Fill() && !IsSpace(Buffer_[Pos_])) {
                const char c = Buffer_[Pos_];
                const bool valueStarts = c == '{' || c == '[' || c == '"' || c == '-' ||
                                         (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n';
                Fail(valueStarts ? "two values with nothing between them"
                                 : "unexpected character after a value");
            }
        }
        SkipSpace();
        if (InTopArray_) {
            if (Peek() == ']') {
                Get();
                InTopArray_ = false;
                AfterTopValue_ = true;
                continue;
            }
            if (TopArrayHasItems_) {
                if (Get() != ',')
                    Fail("expected \",\" or \"]\" in the array");
                // ReadValue skips white space itself, but line must be taken after it: an item on
                // the line below its comma would otherwise get the comma's line.
                SkipSpace();
            }
            TopArrayHasItems_ = true;
            line = Line_;
            Items_ = 0;
            // Depth starts at 1 because the open top-level array is itself a level; a value
            // outside one starts at 0.
            value = ReadValue(1);
            return true;
        }
        // The end is accepted only here, outside a top-level array; inside one, the Peek above
        // throws.
        if (AtEnd())
            return false;
        if (Peek() == '[') {
            Get();
            InTopArray_ = true;
            TopArrayHasItems_ = false;
            continue;
        }
        line = Line_;
        Items_ = 0;
        value = ReadValue(0);
        AfterTopValue_ = true;
        return true;
    }
}

TJsonValue TJsonStreamReader::ReadValue(int depth)
{
    if (depth > MaxDepth)
        Fail("nested too deeply");
    // Containers count as well as what they hold, keys do not: {"a":[1,2]} makes 4. Items_ is
    // shared by the whole recursion and set to 0 by Next.
    if (++Items_ > MaxItems)
        Fail("a value of more than " + std::to_string(MaxItems) + " values");
    SkipSpace();
    TJsonValue value;
    const char c = Peek();
    if (c == '{' || c == '[') {
        Get();
        const char close = c == '{' ? '}' : ']';
        value.Kind = c == '{' ? TJsonValue::jkObject : TJsonValue::jkArray;
        SkipSpace();
        // An empty container is settled before the loop, so that a close right after a comma is a
        // fault: in "[1,]" the loop goes on to read a value and meets "]".
        if (Peek() == close) {
            Get();
            return value;
        }
        // The keys seen, once there are more than a few to look through.
        std::unordered_set<std::string> keys;
        constexpr std::size_t FewKeys = 16;
        for (;;) {
            SkipSpace();
            if (value.Kind == TJsonValue::jkObject) {
                if (Peek() != '"')
                    Fail("expected a key");
                std::string key = ReadString();
                bool twice;
                // The first 16 keys are compared one by one. The 17th finds keys empty and copies
                // those 16 in; from then on the set alone answers, so a large object does not take
                // quadratic time.
                if (value.Members.size() < FewKeys) {
                    twice = value.Find(key) != nullptr;
                } else {
                    if (keys.empty())
                        for (const auto& member : value.Members)
                            keys.insert(member.Key);
                    twice = !keys.insert(key).second;
                }
                if (twice)
                    Fail("the key \"" + PrintablePath(key) + "\" appears twice");
                SkipSpace();
                Expect(":");
                value.Members.push_back({std::move(key), ReadValue(depth + 1)});
            } else {
                value.Items.push_back(ReadValue(depth + 1));
            }
            SkipSpace();
            const char next = Get();
            if (next == close)
                return value;
            if (next != ',')
                Fail(std::string("expected \",\" or \"") + close + "\"");
        }
    }
    if (c == '"') {
        value.Kind = TJsonValue::jkString;
        value.Text = ReadString();
        return value;
    }
    if (c == 't' || c == 'f') {
        value.Kind = TJsonValue::jkBool;
        value.Bool = c == 't';
        // The first letter was only peeked at, so Expect matches the whole word.
        Expect(value.Bool ? "true" : "false");
        return value;
    }
    if (c == 'n') {
        Expect("null");
        return value;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
        value.Kind = TJsonValue::jkNumber;
        value.Text = ReadNumber();
        return value;
    }
    Fail("unexpected character");
}

// Checks the form and keeps the characters, converting nothing: "-0.50e+3" comes back as written.
// It stops at the first byte that cannot continue the number and leaves that to the caller, so
// "1x" fails only afterwards.
std::string TJsonStreamReader::ReadNumber()
{
    std::string text;
    // Asks Fill, not Peek, because a number may be the last thing in the input.
    const auto isDigit = [this] { return Fill() && Buffer_[Pos_] >= '0' && Buffer_[Pos_] <= '9'; };
    const auto digits = [&] {
        if (!isDigit())
            Fail("expected a digit");
        while (isDigit()) {
            text += Get();
            if (text.size() > MaxTextLength)
                Fail("a number too long");
        }
    };
    if (Peek() == '-')
        text += Get();
    if (Peek() == '0') {
        text += Get();
        if (isDigit())
            Fail("a number with a leading zero");
    } else {
        digits();
    }
    if (Fill() && Buffer_[Pos_] == '.') {
        text += Get();
        digits();
    }
    if (Fill() && (Buffer_[Pos_] == 'e' || Buffer_[Pos_] == 'E')) {
        text += Get();
        if (Peek() == '+' || Peek() == '-')
            text += Get();
        digits();
    }
    return text;
}

// Each digit moves the earlier ones up four bits: "00e9" goes 0, 0, 0xE, 0xE9.
unsigned TJsonStreamReader::ReadHex4()
{
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = Get();
        value <<= 4;
        if (c >= '0' && c <= '9')
            value |= static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value |= static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value |= static_cast<unsigned>(c - 'A' + 10);
        else
            Fail("bad \\u escape");
    }
    return value;
}

namespace {

// Expects a code point up to 0x10FFFF that is no surrogate, which ReadString ensures. For example
// 0xE9 takes the second branch: 0xC0 | 3 and 0x80 | 0x29 give the bytes C3 A9.
void AppendUtf8(std::string& out, unsigned cp)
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

} // namespace

void TJsonStreamReader::CopyUtf8Character(std::string& out)
{
    // At most four bytes; gather them, then let the one UTF-8 rule decide.
    const unsigned char lead = static_cast<unsigned char>(Peek());
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    std::string sequence;
    for (std::size_t k = 0; k < length; ++k) {
        // Stops before a byte that is no continuation, leaving it unread. A line break there is
        // thus not counted, and the fault names the line of the broken character.
        if (k > 0 && (static_cast<unsigned char>(Peek()) & 0xC0) != 0x80)
            break;
        sequence += Get();
    }
    if (Utf8SequenceLength(sequence, 0) != sequence.size() || sequence.size() != length)
        Fail("a string that is not valid UTF-8");
    out += sequence;
}

std::string TJsonStreamReader::ReadString()
{
    Expect("\"");
    std::string out;
    for (;;) {
        const char c = Peek();
        if (c == '"') {
            Get();
            return out;
        }
        // Compared as unsigned: where char is signed, the bytes of non-ASCII characters are
        // negative and would count as control characters.
        if (static_cast<unsigned char>(c) < 0x20)
            Fail("a raw control character in a string");
        if (out.size() > MaxTextLength)
            Fail("a string too long");
        if (c != '\\') {
            CopyUtf8Character(out);
            continue;
        }
        Get();
        const char e = Get();
        switch (e) {
        case '"':
        case '\\':
        case '/':
            out += e;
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
            // A low surrogate is valid only as the second half of a pair, which is read below; met
            // first, it is a fault.
            if (cp >= 0xDC00 && cp <= 0xDFFF)
                Fail("an unpaired surrogate");
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (Get() != '\\' || Get() != 'u')
                    Fail("an unpaired surrogate");
                const unsigned low = ReadHex4();
                if (low < 0xDC00 || low > 0xDFFF)
                    Fail("an unpaired surrogate");
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            AppendUtf8(out, cp);
            break;
        }
        default:
            Fail("a bad escape in a string");
        }
    }
}
