// tolvane-bench-window [FILE]: the costs of the window's work, each against a
// baseline measured in the same run.
//   paint:   a full paint of the wide layout with a file loaded, against one
//            clear of the client surface to the window colour;
//   pointer: one pointer event over a pair cell in the wide layout (the most
//            work an event does), against one hit test of the byte grid;
//   road:    with FILE, the whole road from opening the file to the painted
//            window, against the plain scan of the same file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/qt/RasterDevice.h"
#include "app/Tolvane.h"
#include "app/TolvaneState.h"

namespace {

using TClock = std::chrono::steady_clock;

// Median over rounds of the time of one call, in nanoseconds.
double Measure(int rounds, int callsPerRound, const std::function<void()>& call)
{
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const auto start = TClock::now();
        for (int i = 0; i < callsPerRound; ++i)
            call();
        const std::chrono::duration<double, std::nano> took = TClock::now() - start;
        times.push_back(took.count() / callsPerRound);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

volatile int Sink = 0;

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
    if (!state.AnalyseFile(path)) {
        std::fprintf(stderr, "cannot analyse %s\n", path.c_str());
        std::exit(1);
    }
}

}  // namespace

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
        const double clear = Measure(15, 200, [&] { device.Clear(clBtnFace); });
        const double paint = Measure(15, 200, [&] {
            device.Clear(clBtnFace);
            form->PaintAnalysis(canvas);
        });
        const double repaint = Measure(15, 50, [&] { form->Repaint(); });
        std::printf("paint: full paint of the wide layout %.1f us (the window's Repaint, shown: "
                    "%.1f us), one clear %.1f us\n",
                    paint / 1000, repaint / 1000, clear / 1000);
        std::printf("paint/clear ratio: %.2f\n", paint / clear);
    }
    {
        // Pair cells with counts, in the last two tables by turns, so that every
        // event runs every hit test, restores the marker, removes the captions
        // of the cell before, draws its own and changes both status texts.
        const int xs[2] = {335 + 8 * 5 + 4, 255 + 8 * 1 + 4}, ys[2] = {120 + 8 * 2 + 4, 120 + 8 * 6 + 4};
        form->OnMouseMove(nullptr, 0, 35 + 6, 60 + 10);  // a marker to restore from now on
        int turn = 0;
        const double event = Measure(15, 2000, [&] {
            turn ^= 1;
            form->OnMouseMove(nullptr, 0, xs[turn], ys[turn]);
        });
        std::int16_t column = 0, row = 0;
        const double hit = Measure(15, 200000, [&] {
            Sink = Sink + form->ByteGrid->HitTest(200 + (Sink & 1), 300, &column, &row);
        });
        std::printf("pointer: one event over a pair cell %.0f ns (\"%s\"), one byte-grid hit test "
                    "%.1f ns\n",
                    event, form->LeftStatusBar->SimpleText().c_str(), hit);
        std::printf("pointer event/hit test ratio: %.1f\n", event / hit);
    }

    if (argc > 1) {
        const std::string path = argv[1];
        TTolvaneState scanOnly;
        scanOnly.InitLayout(255, 450, 188);
        std::vector<double> roads, scans;
        for (int pair = 0; pair < 5; ++pair) {
            auto start = TClock::now();
            scanOnly.AnalyseFile(path);
            scans.push_back(std::chrono::duration<double>(TClock::now() - start).count());
            start = TClock::now();
            form->OpenTheSelectedFile(path);
            roads.push_back(std::chrono::duration<double>(TClock::now() - start).count());
        }
        std::sort(roads.begin(), roads.end());
        std::sort(scans.begin(), scans.end());
        const double road = roads[2], scan = scans[2];
        std::printf("road: open to painted window %.3f s, plain scan %.3f s (%s, medians of 5 "
                    "pairs)\n",
                    road, scan, path.c_str());
        std::printf("road/scan ratio: %.3f\n", road / scan);
    }
    std::remove(sample.c_str());
    return 0;
}
