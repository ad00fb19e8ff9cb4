#pragma once
// Text that is safe wherever it goes, whatever the bytes: UTF-8 checked
// sequence by sequence, JSON string literals, CSV fields, paths for a
// terminal and bytes in hexadecimal.
#include <cstddef>
#include <string>
#include <string_view>

// A JSON string literal, quotes included, that is valid whatever the bytes:
// quotes, backslashes and control characters are escaped, valid UTF-8 is
// kept, and every byte that is not part of valid UTF-8 becomes U+FFFD.
std::string JsonString(std::string_view bytes);
bool IsValidUtf8(std::string_view bytes);
// Length of the valid UTF-8 sequence that starts at bytes[i] (i < size), or 0
// when none does. Overlong forms, UTF-16 surrogates and code points above
// U+10FFFF are not valid.
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t i);
// The bytes in upper-case hexadecimal, two digits each ("C3A9FF").
std::string HexBytes(std::string_view bytes);
// A CSV field, quoted (RFC 4180) when it holds a comma, quote, CR or LF.
std::string CsvField(std::string_view bytes);
// A path for a terminal or a log line: backslashes doubled, control
// characters (C1 ones in UTF-8 too) written as \n, \t or \xHH, everything
// else as it is.
std::string PrintablePath(std::string_view bytes);
