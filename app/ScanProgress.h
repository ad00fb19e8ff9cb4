#pragma once
// The window during a long scan: after a moment it shows the share read in
// the left status bar, keeps painting, and lets Esc or closing the window
// cancel the scan; every other input waits for nothing and is dropped.
#include <chrono>
#include <string>

#include "stats/ScanResult.h"

class TTolvaneForm;

class TScanProgress : public TScanObserver {
public:
    explicit TScanProgress(TTolvaneForm& form);
    // Empties the status text it wrote.
    ~TScanProgress() override;
    TScanProgress(const TScanProgress&) = delete;
    TScanProgress& operator=(const TScanProgress&) = delete;

    bool Progress(std::uint64_t done, std::uint64_t total) override;

    // How long a scan runs before the window shows its progress.
    static inline std::chrono::milliseconds Delay{500};

private:
    TTolvaneForm& Form_;
    std::chrono::steady_clock::time_point Start_;
    bool Shown_ = false;
    bool Cancelled_ = false;
    std::string Text_;
};

// The message for a scan that did not end with ssAnalysed or ssCancelled.
const char* ScanFailureMessage(TScanStatus status);
