#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "ByteSource.h"
#include "ProgressBar.h"

// Passes reads through to another source, counting the bytes delivered and
// keeping the error of a failed read, and draws a progress bar on a
// terminal while the reading goes on. CountBytes reads through it unchanged.
class TProgressSource : public TByteSource {
public:
    // progressFd: where the bar goes, or -1 for no bar.
    TProgressSource(TByteSource& inner, int progressFd, const std::string& label,
                    std::optional<std::uint64_t> total);
    ~TProgressSource() override;
    TProgressSource(const TProgressSource&) = delete;
    TProgressSource& operator=(const TProgressSource&) = delete;

    std::int64_t Read(void* buffer, std::size_t count) override;
    // Blanks the bar if one is shown; the destructor does it too.
    void Finish();

    std::uint64_t BytesRead() const { return BytesRead_; }
    bool Failed() const { return Failed_; }
    // errno of the failed read.
    int Error() const { return Error_; }

private:
    void Write(const std::string& text) const;

    TByteSource& Inner_;
    int ProgressFd_;
    std::optional<TProgressBar> Bar_;
    std::uint64_t BytesRead_ = 0;
    bool Failed_ = false;
    int Error_ = 0;
};

// The terminal's width in columns, or 80 when it does not say.
int TerminalColumns(int fd);
