/*
 * Converts between UTF-8 and UTF-16 in both directions. Going wide, each step decodes one code
 * point, which advances the shared position, and splits it into one or two units. Going back,
 * surrogate pairs are joined before the bytes are written. Malformed bytes turn into U+FFFD
 * instead of stopping the conversion, while lone surrogates pass through both ways.
 */
#include "sys/win32/WideText.h"

namespace {

bool Continuation(std::string_view text, std::size_t at)
{
    // The bounds test comes first, so a sequence cut off by the end of the text counts as
    // malformed and is not read past.
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

unsigned Byte(std::string_view text, std::size_t at)
{
    return static_cast<unsigned char>(text[at]);
}

} // namespace

char32_t NextCodePoint(std::string_view text, std::size_t& at)
{
    const unsigned lead = Byte(text, at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    // The sequence's length and the smallest code point it may carry
    // (longer forms of smaller ones are no UTF-8).
    std::size_t length = 0;
    char32_t point = 0, least = 0;
    // C0 and C1 could only start overlong forms, and F5 upwards would exceed U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, point = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, point = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, point = lead & 0x07, least = 0x10000;
    } else {
        ++at;
        return 0xFFFD;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (!Continuation(text, at + i)) {
            // Only the lead is skipped, so decoding resumes at the next byte: E2 82 41 gives
            // U+FFFD, U+FFFD, 'A'.
            ++at;
            return 0xFFFD;
        }
        point = (point << 6) | (Byte(text, at + i) & 0x3F);
    }
    // Catches what the lead alone can't: E0 80 80 gives 0, below 0x800, and F4 90 80 80 gives
    // 0x110000. Surrogates pass deliberately.
    if (point < least || point > 0x10FFFF) {
        ++at;
        return 0xFFFD;
    }
    at += length;
    return point;
}

std::size_t WideUnits(char32_t point, wchar_t* units)
{
    if (point < 0x10000) {
        units[0] = static_cast<wchar_t>(point);
        return 1;
    }
    // U+1F600 leaves 0xF600, hence D83D and DE00.
    point -= 0x10000;
    units[0] = static_cast<wchar_t>(0xD800 + (point >> 10));
    units[1] = static_cast<wchar_t>(0xDC00 + (point & 0x3FF));
    return 2;
}

std::wstring WideFromUtf8(std::string_view text)
{
    std::wstring wide;
    // Enough for any input, as no sequence yields more units than it has bytes.
    wide.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        wchar_t units[2];
        wide.append(units, WideUnits(NextCodePoint(text, at), units));
    }
    return wide;
}

std::string Utf8FromWide(std::wstring_view text)
{
    std::string utf8;
    utf8.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t point = static_cast<char16_t>(text[i]);
        // An unpaired surrogate fails this test and takes the three-byte branch below.
        if (point >= 0xD800 && point <= 0xDBFF && i + 1 < text.size() &&
            static_cast<char16_t>(text[i + 1]) >= 0xDC00 &&
            static_cast<char16_t>(text[i + 1]) <= 0xDFFF) {
            point =
                0x10000 + ((point - 0xD800) << 10) + (static_cast<char16_t>(text[i + 1]) - 0xDC00);
            ++i;
        }
        if (point < 0x80) {
            utf8 += static_cast<char>(point);
        } else if (point < 0x800) {
            utf8 += static_cast<char>(0xC0 | (point >> 6));
            utf8 += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (point >> 12));
            utf8 += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (point >> 18));
            utf8 += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (point & 0x3F));
        }
    }
    return utf8;
}
