// tolvane-bench-window [FILE [TOLVANE_STATS]]: the costs of the window's work, each against a
// baseline measured in the same run.
//   paint:   a full paint of the wide layout with a file loaded, against one
//            clear of the client surface to the window colour;
//   pointer: one pointer event over a pair cell in the wide layout (the most
//            work an event does), against one hit test of the byte grid;
//   road:    with FILE, the whole road from opening the file to the painted
//            window, against the scan alone and, with TOLVANE_STATS, against
//            tolvane-stats on the same file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/Tolvane.h"
#include "app/TolvaneState.h"
#include "platform/Forms.h"
#include "platform/qt/RasterDevice.h"

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;

// Times a call against its baseline in alternating rounds. Each round runs
// as many calls as last about 20 ms (counted once at the start), so that a
// baseline as short as one clear or one hit test is timed over thousands of
// calls. Returns the medians of the per-call times in nanoseconds and of the
// paired ratios.
struct TPaired {
    double Call = 0, Baseline = 0, Ratio = 0;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int CallsFor(const std::function<void()>& call)
{
    int calls = 1;
    for (;;) {
        const auto start = TClock::now();
        for (int i = 0; i < calls; ++i)
            call();
        if (TClock::now() - start > std::chrono::milliseconds(20) || calls > (1 << 26))
            return calls;
        calls *= 2;
    }
}

double TimeCalls(int calls, const std::function<void()>& call)
{
    const auto start = TClock::now();
    for (int i = 0; i < calls; ++i)
        call();
    return std::chrono::duration<double, std::nano>(TClock::now() - start).count() / calls;
}

TPaired MeasurePaired(int rounds, const std::function<void()>& call,
                      const std::function<void()>& baseline)
{
    const int callCount = CallsFor(call), baselineCount = CallsFor(baseline);
    std::vector<double> calls, baselines, ratios;
    for (int round = 0; round < rounds; ++round) {
        double c, b;
        if (round % 2 == 0) {
            c = TimeCalls(callCount, call);
            b = TimeCalls(baselineCount, baseline);
        } else {
            b = TimeCalls(baselineCount, baseline);
            c = TimeCalls(callCount, call);
        }
        calls.push_back(c);
        baselines.push_back(b);
        ratios.push_back(c / b);
    }
    return {Median(calls), Median(baselines), Median(ratios)};
}

volatile int Sink = 0;

// Runs program -f json path with its output thrown away; waits for it.
void RunQuietly(const std::string& program, const std::string& path)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string format = "-f", json = "json";
    std::vector<char*> argv{const_cast<char*>(program.c_str()), format.data(), json.data(),
                            const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

std::vector<unsigned char> SampleBytes()
{
    std::vector<unsigned char> bytes(1 << 16);
    unsigned state = 12345;
    for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<unsigned char>(state >> 16);
    }
    return bytes;
}

void LoadSample(TTolvaneState& state, const std::string& path)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    const auto bytes = SampleBytes();
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    if (state.AnalyseFile(path) != ssAnalysed) {
        std::fprintf(stderr, "cannot analyse %s\n", path.c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Application->Initialize();
    const std::string sample = "/tmp/tolvane-bench-window-sample.bin";

    TTolvaneForm* form = nullptr;
    Application->CreateForm(form);
    form->Show();
    form->ExtensionClick(form->Extension);
    Application->ProcessMessages();
    LoadSample(*form, sample);
    form->Repaint();

    {
        // The same surface the window paints on, without the widget around it.
        TRasterDevice device(form->ClientWidth(), form->ClientHeight());
        TCanvas canvas(&device);
        const TPaired paint = MeasurePaired(
            15,
            [&] {
                device.Clear(clBtnFace);
                form->PaintAnalysis(canvas);
            },
            [&] { device.Clear(clBtnFace); });
        std::vector<double> repaints;
        for (int round = 0; round < 15; ++round)
            repaints.push_back(TimeCalls(50, [&] { form->Repaint(); }));
        std::printf("paint: full paint of the wide layout %.1f us (the window's Repaint, shown: "
                    "%.1f us), one clear %.1f us (each timed over 20 ms rounds)\n",
                    paint.Call / 1000, Median(repaints) / 1000, paint.Baseline / 1000);
        std::printf("paint/clear ratio: %.2f\n", paint.Ratio);
    }
    {
        // Pair cells with counts, in the last two tables by turns, so that every
        // event runs every hit test, restores the marker, removes the captions
        // of the cell before, draws its own and changes both status texts.
        const int xs[2] = {335 + 8 * 5 + 4, 255 + 8 * 1 + 4},
                  ys[2] = {120 + 8 * 2 + 4, 120 + 8 * 6 + 4};
        form->OnMouseMove(nullptr, 0, 35 + 6, 60 + 10); // a marker to restore from now on
        int turn = 0;
        std::int16_t column = 0, row = 0;
        const TPaired pointer = MeasurePaired(
            15,
            [&] {
                turn ^= 1;
                form->OnMouseMove(nullptr, 0, xs[turn], ys[turn]);
            },
            [&] { Sink = Sink + form->ByteGrid->HitTest(200 + (Sink & 1), 300, &column, &row); });
        std::printf("pointer: one event over a pair cell %.0f ns (\"%s\"), one byte-grid hit test "
                    "%.1f ns (each timed over 20 ms rounds)\n",
                    pointer.Call, form->LeftStatusBar->SimpleText().c_str(), pointer.Baseline);
        std::printf("pointer event/hit test ratio: %.1f\n", pointer.Ratio);
    }

    if (argc > 1) {
        // The road as the user takes it, against the scan alone and against
        // tolvane-stats (argv[2]) on the same file, in alternating rounds.
        const std::string path = argv[1];
        const std::string stats = argc > 2 ? argv[2] : "";
        TTolvaneState scanOnly;
        scanOnly.InitLayout(255, 450, 188);
        std::vector<double> roads, scans, commands;
        const auto seconds = [](const std::function<void()>& run) {
            const auto start = TClock::now();
            run();
            return std::chrono::duration<double>(TClock::now() - start).count();
        };
        for (int round = 0; round < 7; ++round) {
            scans.push_back(seconds([&] { scanOnly.AnalyseFile(path); }));
            roads.push_back(seconds([&] { form->OpenTheSelectedFile(path); }));
            if (!stats.empty())
                commands.push_back(seconds([&] { RunQuietly(stats, path); }));
        }
        const double road = Median(roads), scan = Median(scans);
        std::printf("road: open to painted window %.3f s, the scan alone %.3f s (%s, medians of 7 "
                    "rounds)\n",
                    road, scan, path.c_str());
        std::printf("road/scan ratio: %.3f\n", road / scan);
        if (!stats.empty()) {
            std::printf("road: tolvane-stats -f json on the same file %.3f s\n", Median(commands));
            std::printf("road/tolvane-stats ratio: %.3f\n", road / Median(commands));
        }
    }
    std::remove(sample.c_str());
    return 0;
}
