/*
 * Answers a running scan's progress calls: an earlier cancel ends the scan at once, and until the
 * delay has passed a call just lets it go on. After that each call may write a new status text and
 * lets waiting messages run, whose result decides whether the scan continues.
 */
#include "app/ScanProgress.h"

#include <cstdio>

#include "app/Tolvane.h"

TScanProgress::TScanProgress(TTolvaneForm& form)
    : Form_(form), Start_(std::chrono::steady_clock::now())
{
}

TScanProgress::~TScanProgress()
{
    if (Shown_)
        Form_.LeftStatusBar->SetSimpleText("");
}

bool TScanProgress::Progress(std::uint64_t done, std::uint64_t total)
{
    if (Cancelled_)
        return false;
    if (!Shown_) {
        if (std::chrono::steady_clock::now() - Start_ < Delay)
            return true;
        // The analysis is already cleared: show that, not the last picture.
        Shown_ = true;
        Form_.Repaint();
    }
    char text[64];
    // Without a total no share can be formed, so whole megabytes are given: 2,500,000 bytes show
    // as 2 MB.
    if (total > 0)
        std::snprintf(text, sizeof text, "Reading %d %%, Esc cancels",
                      static_cast<int>(done * 100.0 / static_cast<double>(total)));
    else
        std::snprintf(text, sizeof text, "Reading %llu MB, Esc cancels",
                      static_cast<unsigned long long>(done / 1000000));
    // Calls that come to the same whole per cent or megabyte leave the status bar alone.
    if (Text_ != text) {
        Text_ = text;
        Form_.LeftStatusBar->SetSimpleText(Text_);
    }
    if (Application->ProcessMessagesWhileBusy())
        Cancelled_ = true;
    return !Cancelled_;
}

const char* ScanFailureMessage(TScanStatus status)
{
    switch (status) {
    case ssCannotRead:
        return "This file cannot be read.";
    case ssOutOfMemory:
        return "There is not enough memory to analyse this file.";
    default:
        return "This file cannot be opened.";
    }
}
