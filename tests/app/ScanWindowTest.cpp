// The window around a scan on the backend of the build (Qt's offscreen
// platform, or Win32 under Wine), its user played by the backend's side of
// the form contract (ContractSide.h): the messages of a failed read and of
// memory that ran out, the progress of a long scan, the painting and the
// dropped input while it runs, and Esc cancelling it.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "ContractSide.h"
#include "app/ScanProgress.h"
#include "app/Tolvane.h"
#include "platform/testing/TestSeams.h"

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;
constexpr TShortCut EscKey = 0x1B;

// Bytes of one value from memory, 4096 a read, each read taking delay; the
// read numbered failAt fails with EIO.
class TCrawlingSource : public TByteSource {
public:
    TCrawlingSource(std::size_t length, std::chrono::microseconds delay, std::size_t failAt)
        : Length_(length), Delay_(delay), FailAt_(failAt)
    {
    }
    std::int64_t Read(void* buffer, std::size_t count) override
    {
        std::this_thread::sleep_for(Delay_);
        if (Reads++ == FailAt_) {
            errno = EIO;
            return -1;
        }
        const std::size_t n = std::min({count, std::size_t{4096}, Length_ - Delivered});
        std::memset(buffer, 0x41, n);
        Delivered += n;
        return static_cast<std::int64_t>(n);
    }
    std::size_t Reads = 0;
    std::size_t Delivered = 0;

private:
    std::size_t Length_;
    std::chrono::microseconds Delay_;
    std::size_t FailAt_;
};

class TScanWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestSeams() = {};
        TestSeams().ShowMessage = [this](const std::string&, const std::string& text) {
            Messages.push_back(text);
        };
        TestSeams().OpenDialog = [this](TOpenDialog&) {
            ++Dialogs;
            return false;
        };
        Dir = fs::temp_directory_path() / ("tolvane-scan-window-" + std::to_string(::getpid()));
        fs::create_directories(Dir);
        Form = std::make_unique<TTolvaneForm>(Application);
        TBackendSide::Show(*Form);
        Application->ProcessMessages();
        Good = (Dir / "good.bin").string();
        std::ofstream(Good, std::ios::binary) << "A";
    }
    void TearDown() override
    {
        TScanProgress::Delay = std::chrono::milliseconds(500);
        Form.reset();
        TestSeams() = {};
        // A cancelled scan returns at once while its readers finish their
        // current block; on Windows the file cannot go while they hold it.
        const auto giveUp = TClock::now() + std::chrono::minutes(1);
        std::error_code error;
        while (fs::remove_all(Dir, error) == static_cast<std::uintmax_t>(-1) &&
               TClock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(fs::exists(Dir)) << "the readers still hold a file in " << Dir.string();
        if (fs::exists(Dir))
            fs::remove_all(Dir, error);
    }

    // Scans through a crawling source from now on (the path is not used).
    void Crawl(std::size_t length, std::chrono::microseconds delay, std::size_t failAt = SIZE_MAX)
    {
        Source = std::make_shared<TCrawlingSource>(length, delay, failAt);
        Form->Scanner = [source = Source](const std::string&, TByteStatistics& stats,
                                          const std::array<std::uint8_t, 8>& masks,
                                          std::int16_t bar, const TScanOptions& options) {
            stats.FileSize = UnknownFileSize;
            const TScanResult result = CountBytes(*source, stats, options.Observer);
            if (result.Status == ssAnalysed)
                DeriveStatistics(stats, masks, bar);
            return result;
        };
    }

    TColor Pixel(int x, int y) { return Form->Canvas().Device()->PixelAt(x, y); }
    // The cell of byte value 0x41.
    TColor CellA() { return Pixel(35 + 13 * 1 + 6, 60 + 20 * 4 + 10); }

    std::vector<std::string> Messages;
    int Dialogs = 0;
    fs::path Dir;
    std::string Good;
    std::unique_ptr<TTolvaneForm> Form;
    std::shared_ptr<TCrawlingSource> Source;
};

TEST_F(TScanWindowTest, FailedScansSayWhyAndLeaveNoFile)
{
    struct TCase {
        const char* name;
        std::function<void()> arrange;
        std::string message;
    };
    const TCase cases[] = {
        {"read fails at once", [&] { Crawl(1 << 20, std::chrono::microseconds(0), 0); },
         "This file cannot be read."},
        {"read fails part-way", [&] { Crawl(1 << 20, std::chrono::microseconds(0), 100); },
         "This file cannot be read."},
        {"out of memory",
         [&] {
             Form->Scanner = [](const std::string&, TByteStatistics& stats, auto&, auto,
                                const TScanOptions&) {
                 stats.ByteCounts[0x41] = 1; // partial figures the window must not keep
                 return TScanResult{ssOutOfMemory, ENOMEM};
             };
         },
         "There is not enough memory to analyse this file."},
        {"missing", [] {}, "This file cannot be opened."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Form->Scanner = TTolvaneState().Scanner;
        Form->OpenTheSelectedFile(Good);
        ASSERT_TRUE(Form->FileLoaded);
        Messages.clear();
        c.arrange();
        Form->OpenTheSelectedFile((Dir / "missing").string());
        EXPECT_EQ(Messages, std::vector<std::string>{c.message});
        EXPECT_FALSE(Form->FileLoaded);
        EXPECT_EQ(Form->ByteCounts[0x41], 0u);
        EXPECT_EQ(Form->FullPath, "");
    }
}

// While a long scan runs the window shows how far it is, paints what it is
// asked to paint, and takes no input but Esc, which stops the scan at once
// and leaves the No file state without a message.
TEST_F(TScanWindowTest, LongScanShowsProgressPaintsAndEscCancels)
{
    Form->OpenTheSelectedFile(Good);
    ASSERT_EQ(CellA(), clPurple);
    TScanProgress::Delay = std::chrono::milliseconds(0);
    // A minute or more: an Esc taken only at the end shows, and the bound
    // on the time after it is far beyond what a busy machine needs.
    Crawl(60000 * 4096, std::chrono::microseconds(1000));

    std::string during;
    TColor cellDuring = clBlack, markDuring = clBlack, face = clBlack;
    TClock::time_point escAt{};
    TBackendSide::After(30, [&] {
        during = Form->LeftStatusBar->SimpleText();
        cellDuring = CellA();
        // A mark on the surface that the next paint clears.
        face = Pixel(3, 301);
        Form->Canvas().Brush.Color = clBlack;
        Form->Canvas().FillRect({2, 300, 6, 304});
        Form->Invalidate();
        // Input meant for the window: the Open shortcut and a drop.
        TBackendSide::Key(*Form, scCtrl + 'O');
    });
    TBackendSide::After(80, [&] {
        markDuring = Pixel(3, 301);
        escAt = TClock::now();
        TBackendSide::Key(*Form, EscKey);
    });
    Form->OpenTheSelectedFile("crawl");
    const auto afterEsc = TClock::now() - escAt;

    EXPECT_EQ(during.rfind("Reading ", 0), 0u) << during;
    EXPECT_EQ(cellDuring, clWhite) << "the cleared analysis is painted";
    EXPECT_NE(face, clBlack);
    EXPECT_EQ(markDuring, face) << "the window paints while the scan runs";
    EXPECT_EQ(Dialogs, 0) << "no input but Esc reaches the window";
    // Soon after Esc, and long before the crawl would have ended.
    EXPECT_LT(afterEsc, std::chrono::seconds(10));
    EXPECT_LT(Source->Delivered, 60000u * 4096);
    EXPECT_TRUE(Messages.empty());
    EXPECT_FALSE(Form->FileLoaded);
    EXPECT_EQ(Form->FullPath, "");
    EXPECT_EQ(Form->LeftStatusBar->SimpleText(), "");
    EXPECT_EQ(CellA(), clWhite);

    // Input works again afterwards.
    TBackendSide::Key(*Form, scCtrl + 'O');
    Application->ProcessMessages();
    EXPECT_EQ(Dialogs, 1);
}

// Closing the window during a long scan stops the scan at once; the window
// is gone, and nothing of the file is painted or said. Here the window is
// not the main form, so that the test's process goes on; the real programs'
// tests see the main form's close end the program.
TEST_F(TScanWindowTest, CloseDuringALongScanStopsItAndPaintsNothing)
{
    Form.reset();
    TForm* main = nullptr;
    Application->CreateForm(main);
    Form = std::make_unique<TTolvaneForm>(Application);
    TBackendSide::Show(*Form);
    Application->ProcessMessages();
    TScanProgress::Delay = std::chrono::milliseconds(0);
    Crawl(60000 * 4096, std::chrono::microseconds(1000)); // a minute or more
    TClock::time_point closeAt{};
    TColor cellAtClose = clBlack;
    TBackendSide::After(30, [&] {
        cellAtClose = CellA();
        // Repainted after the close, the surface would show the mark again.
        Form->Canvas().Brush.Color = clBlack;
        Form->Canvas().FillRect({2, 300, 6, 304});
        closeAt = TClock::now();
        TBackendSide::QueueCloseButton(*Form);
    });
    Form->OpenTheSelectedFile("crawl");
    const auto afterClose = TClock::now() - closeAt;
    ASSERT_NE(closeAt, TClock::time_point{}) << "the scan ended before the window took events";
    EXPECT_LT(afterClose, std::chrono::seconds(10));
    EXPECT_LT(Source->Delivered, 60000u * 4096);
    EXPECT_FALSE(Form->Visible());
    EXPECT_EQ(cellAtClose, clWhite);
    EXPECT_EQ(Pixel(3, 301), clBlack) << "no picture painted after the close";
    EXPECT_TRUE(Messages.empty());
    EXPECT_FALSE(Form->FileLoaded);
    EXPECT_FALSE(Application->Terminated());
    Form.reset();
    delete main;
}

// The same with the real scan of a large file, whose readers run on threads
// of their own while the window's thread shows the progress and takes Esc.
// The file takes seconds to read even on many processors, so that an Esc
// that is not taken at once lets the scan finish, and the file show.
TEST_F(TScanWindowTest, EscCancelsTheThreadedScanOfALargeFile)
{
    const std::string large = (Dir / "large.bin").string();
    {
        std::ofstream(large, std::ios::binary) << "A";
    }
#ifdef _WIN32
    // Windows keeps disk space for the whole length of a file made longer.
    constexpr std::uintmax_t LargeSize = std::uintmax_t{8} << 30;
#else
    constexpr std::uintmax_t LargeSize = std::uintmax_t{64} << 30; // sparse: takes no disk
#endif
    fs::resize_file(large, LargeSize);
    ASSERT_GT(ReadersFor(fs::file_size(large)), 1u);
    TScanProgress::Delay = std::chrono::milliseconds(0);
    std::string during;
    TClock::time_point escAt{};
    TBackendSide::After(5, [&] {
        during = Form->LeftStatusBar->SimpleText();
        escAt = TClock::now();
        TBackendSide::Key(*Form, EscKey);
    });
    Form->OpenTheSelectedFile(large);
    ASSERT_NE(escAt, TClock::time_point{}) << "the scan ended before the window took events";
    EXPECT_EQ(during.rfind("Reading ", 0), 0u) << during;
    EXPECT_TRUE(Messages.empty());
    EXPECT_FALSE(Form->FileLoaded);
    EXPECT_EQ(Form->FullPath, "");
}

// A long scan that finishes goes on as a short one: analysed and painted.
TEST_F(TScanWindowTest, LongScanThatFinishesIsAnalysedAndPainted)
{
    TScanProgress::Delay = std::chrono::milliseconds(0);
    // About a tenth of a second: well past the first timer, which on
    // Windows fires 10 ms on at the soonest.
    Crawl(40 * 4096, std::chrono::microseconds(2500));
    std::string during;
    TBackendSide::After(5, [&] { during = Form->LeftStatusBar->SimpleText(); });
    Form->OpenTheSelectedFile("crawl");
    EXPECT_EQ(during.rfind("Reading ", 0), 0u) << during;
    EXPECT_TRUE(Messages.empty());
    EXPECT_TRUE(Form->FileLoaded);
    EXPECT_EQ(Form->FileSize, 40u * 4096);
    EXPECT_EQ(Form->ByteCounts[0x41], 40u * 4096);
    EXPECT_EQ(CellA(), clPurple);
}

// A quick scan shows no progress and never lets events in.
TEST_F(TScanWindowTest, QuickScanShowsNoProgress)
{
    Crawl(10 * 4096, std::chrono::microseconds(0));
    bool fired = false;
    TBackendSide::After(0, [&] { fired = true; });
    Form->OpenTheSelectedFile("crawl");
    EXPECT_FALSE(fired);
    EXPECT_TRUE(Form->FileLoaded);
    Application->ProcessMessages();
    EXPECT_TRUE(fired);
}

} // namespace
