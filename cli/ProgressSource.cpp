/*
 * Forwards each read to the wrapped source and accounts for its result.
 */
#include "cli/ProgressSource.h"

#include <cerrno>

std::int64_t TProgressSource::Read(void* buffer, std::size_t count)
{
    // A stale errno must not pass for this read's error.
    errno = 0;
    const std::int64_t got = Inner_.Read(buffer, count);
    if (got < 0) {
        Failed_ = true;
        Error_ = errno;
        return got;
    }
    BytesRead_ += static_cast<std::uint64_t>(got);
    Meter_.Add(static_cast<std::uint64_t>(got));
    return got;
}
