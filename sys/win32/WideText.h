#pragma once
// Names and texts are UTF-8 inside the programs and UTF-16 at the Win32
// calls that take them. Windows names are sequences of 16-bit units that
// need not pair up; a lone surrogate is kept as its own three-byte sequence
// (as WTF-8 has it), so that every name the system gives converts back to
// the same units. Bytes that are no UTF-8 become U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// Decodes the code point at text[at] (at < size) and moves at past it: the
// code point, a lone surrogate, or U+FFFD for a byte that starts no sequence.
char32_t NextCodePoint(std::string_view text, std::size_t& at);
// The UTF-16 units of a code point into units (room for 2); their number.
std::size_t WideUnits(char32_t point, wchar_t* units);
