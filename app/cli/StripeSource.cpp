/*
 * Delivers one reader's share of a file, stripe by stripe, with pread at an offset kept here, so
 * the handle's own file position plays no part. The distance from First_ modulo Step_ tells
 * whether that offset lies inside a stripe of this reader or in the gap left to the others.
 */
#include "app/cli/StripeSource.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

TStripeSource::TStripeSource(THandle handle, std::uint64_t fileSize, std::uint64_t stripeLength,
                             unsigned index, unsigned readers)
    : Handle_(handle), FileSize_(fileSize), StripeLength_(stripeLength),
      Step_(stripeLength * readers), First_(stripeLength * index), Position_(First_)
{
}

std::uint64_t TStripeSource::Share() const
{
    if (First_ >= FileSize_)
        return 0;
    // Rounded up to count a cut-off last stripe. For size 25, stripe length 4, index 0 and 2
    // readers, stripes start at 0, 8, 16 and 24, giving 3 * 4 + 1 = 13 bytes.
    const std::uint64_t stripes = (FileSize_ - First_ + Step_ - 1) / Step_;
    const std::uint64_t lastStart = First_ + (stripes - 1) * Step_;
    return (stripes - 1) * StripeLength_ + std::min(StripeLength_, FileSize_ - lastStart);
}

std::int64_t TStripeSource::Read(void* buffer, std::size_t count)
{
    if (count == 0)
        return 0;
    // Past the end of a stripe: on to our next one.
    const std::uint64_t intoStripe = (Position_ - First_) % Step_;
    if (intoStripe >= StripeLength_)
        Position_ += Step_ - intoStripe;
    if (Position_ >= FileSize_)
        return 0;
    const std::uint64_t stripeEnd =
        std::min(FileSize_, Position_ - (Position_ - First_) % Step_ + StripeLength_);
    // A read stops at the stripe's end, so fewer bytes than count does not mean the end of the
    // file.
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, stripeEnd - Position_));
    for (;;) {
        const ssize_t got = ::pread(Handle_, buffer, wanted, static_cast<off_t>(Position_));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        // 0: the file has shrunk; the end for every reader.
        Position_ += static_cast<std::uint64_t>(got);
        return got;
    }
}
