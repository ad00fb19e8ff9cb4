#include "platform/FileRoutines.h"

const char PathDelim = '/';

bool IsPathDelimiter(std::string_view text, std::size_t index)
{
    // Paths here are UTF-8, where no byte of a multi-byte character equals
    // '/', so a plain byte test is exact.
    return index < text.size() && text[index] == PathDelim;
}
