#pragma once
// A byte source for the tests that follows a script of reads.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "stats/ByteSource.h"

namespace cli_test {

// Delivers a script of reads: a number of bytes, or -1 with an errno.
class TScriptedSource : public TByteSource {
public:
    TScriptedSource(std::string bytes, std::vector<std::int64_t> steps, int error = 0)
        : Bytes_(std::move(bytes)), Steps_(std::move(steps)), Error_(error)
    {
    }
    std::int64_t Read(void* buffer, std::size_t count) override
    {
        if (Next_ >= Steps_.size())
            return 0;
        const std::int64_t step = Steps_[Next_++];
        if (step < 0) {
            errno = Error_;
            return -1;
        }
        const std::size_t n =
            std::min<std::size_t>({static_cast<std::size_t>(step), count, Bytes_.size() - Offset_});
        std::copy_n(Bytes_.data() + Offset_, n, static_cast<char*>(buffer));
        Offset_ += n;
        return static_cast<std::int64_t>(n);
    }

private:
    std::string Bytes_;
    std::vector<std::int64_t> Steps_;
    int Error_;
    std::size_t Offset_ = 0;
    std::size_t Next_ = 0;
};

} // namespace cli_test
