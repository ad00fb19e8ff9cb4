#pragma once
// The path delimiter test for the bytes of a given code page.
#include <cstddef>
#include <string_view>

// IsPathDelimiter for the bytes of codePage (0, CP_ACP: the system's): the
// trailing byte of a double-byte character is never a delimiter.
bool IsPathDelimiterInCodePage(std::string_view text, std::size_t index, unsigned codePage);
