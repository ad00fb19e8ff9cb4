/*
 * Turns arbitrary bytes into text for JSON, CSV, hexadecimal and terminals. Utf8SequenceLength is
 * the one decoder: IsValidUtf8 and JsonString step through their input by the lengths it returns
 * and take 0 as a bad byte, while the other functions work on bytes without validating UTF-8. No
 * function keeps state between calls, so their order does not matter.
 */
#include "cli/TextEscapes.h"

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

} // namespace

std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t i)
{
    // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative and
    // pass for ASCII.
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = at(i);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // Four lead bytes narrow this range: E0 80 and F0 80 would start overlong forms, ED A0 a
    // surrogate, and F4 90 a code point above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF; // range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        // Continuation bytes 80..BF cannot lead, C0 and C1 could only begin overlong forms, and
        // F5..FF lie beyond U+10FFFF.
        return 0;
    }
    // Must precede the reads below, which would otherwise run past the end of a truncated
    // sequence. As i < size, the subtraction cannot wrap.
    if (bytes.size() - i < length)
        return 0;
    if (at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF)
            return 0;
    return length;
}

bool IsValidUtf8(std::string_view bytes)
{
    // Empty input is valid. A length of 0 returns at once, so i advances on each remaining turn.
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = Utf8SequenceLength(bytes, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string JsonString(std::string_view bytes)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = Utf8SequenceLength(bytes, i);
        if (length == 0) {
            // Resuming at the very next byte keeps good text after a broken sequence: E2 82 41
            // gives two U+FFFD and then "A".
            out += "\xEF\xBF\xBD"; // U+FFFD for this one byte
            ++i;
            continue;
        }
        if (length == 1) {
            switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += "\\u00";
                    out += HexDigits[byte >> 4];
                    out += HexDigits[byte & 15];
                } else {
                    out += static_cast<char>(byte);
                }
            }
        } else if (bytes.substr(i, length) == "\xE2\x80\xA8") {
            out += "\\u2028"; // line and paragraph separators break JavaScript readers
        } else if (bytes.substr(i, length) == "\xE2\x80\xA9") {
            out += "\\u2029";
        } else {
            out += bytes.substr(i, length);
        }
        i += length;
    }
    return out + "\"";
}

std::string HexBytes(std::string_view bytes)
{
    std::string hex;
    for (const char c : bytes) {
        // The cast comes before the shift so that the index stays within 0..15: C3 gives 12 and 3,
        // hence "C3".
        hex += HexDigits[static_cast<unsigned char>(c) >> 4];
        hex += HexDigits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

std::string CsvField(std::string_view bytes)
{
    if (bytes.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(bytes);
    std::string out = "\"";
    for (const char c : bytes) {
        // A quote inside a quoted field is written twice, so a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string PrintablePath(std::string_view bytes)
{
    std::string out;
    const auto hex = [&out](unsigned char byte) {
        out += "\\x";
        out += HexDigits[byte >> 4];
        out += HexDigits[byte & 15];
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const unsigned char byte = static_cast<unsigned char>(c);
        // Doubling keeps the output unambiguous: a newline prints as \n, but a backslash followed
        // by the letter n prints as \\n.
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            hex(byte);
        } else if (byte == 0xC2 && i + 1 < bytes.size() &&
                   static_cast<unsigned char>(bytes[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(bytes[i + 1]) < 0xA0) {
            // A C1 control character in UTF-8, which some terminals obey.
            hex(byte);
            // The increment consumes the second byte of the pair, so C2 85 prints as \xC2\x85 and
            // the loop does not meet 85 again.
            hex(static_cast<unsigned char>(bytes[++i]));
        } else {
            out += c;
        }
    }
    return out;
}
