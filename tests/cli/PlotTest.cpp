// The plots, read back: the bars' heights from the PNG's pixels and from the
// SVG's paths (read as XML by Python's parser), against heights worked out
// here from the counts; the entropy along a file with a region; the request
// that tolvane-stats hands its plotting helper; and the --plot options of
// the built program, their errors included.
#include <gtest/gtest.h>

#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/Plot.h"
#include "cli/PlotDrawing.h"
#include "cli/PlotRequest.h"
#include "tests/cli/CliTestSupport.h"

using namespace cli_test;
using L = TPlotLayout;

namespace {

// A PNG read back by cairo's own reader, pixel by pixel.
class TPicture {
public:
    explicit TPicture(const std::string& path)
        : Surface_(cairo_image_surface_create_from_png(path.c_str()))
    {
    }
    ~TPicture() { cairo_surface_destroy(Surface_); }
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    bool Valid() const { return cairo_surface_status(Surface_) == CAIRO_STATUS_SUCCESS; }
    int Width() const { return cairo_image_surface_get_width(Surface_); }
    int Height() const { return cairo_image_surface_get_height(Surface_); }
    // 0xRRGGBB
    std::uint32_t At(int x, int y) const
    {
        const unsigned char* row =
            cairo_image_surface_get_data(Surface_) + y * cairo_image_surface_get_stride(Surface_);
        std::uint32_t pixel;
        std::memcpy(&pixel, row + 4 * x, 4);
        return pixel & 0xFFFFFF;
    }
    // Rows of colour at column x going up from the plotting area's bottom.
    int HeightAt(int x, std::uint32_t colour) const
    {
        int h = 0;
        while (h < L::PlotHeight && At(x, L::PlotTop + L::PlotHeight - 1 - h) == colour)
            ++h;
        return h;
    }

private:
    cairo_surface_t* Surface_;
};

// The boxes of the SVG's paths filled in colour, as the XML reader found them.
std::vector<std::array<double, 4>> SvgFills(const std::string& path, std::uint32_t colour)
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06X", colour);
    const std::string command =
        std::string("python3 '") + TOLVANE_SVG_FILLS + "' '" + path + "' " + hex;
    std::vector<std::array<double, 4>> boxes;
    FILE* out = ::popen(command.c_str(), "r");
    if (!out)
        return boxes;
    std::array<double, 4> box;
    while (std::fscanf(out, "%lf %lf %lf %lf", &box[0], &box[1], &box[2], &box[3]) == 4)
        boxes.push_back(box);
    EXPECT_EQ(::pclose(out), 0) << "the SVG does not read as XML: " << path;
    return boxes;
}

std::array<std::uint64_t, 256> SampleCounts()
{
    std::array<std::uint64_t, 256> counts{};
    for (int v = 0; v < 256; ++v)
        counts[v] = v % 7 == 3 ? 0 : static_cast<std::uint64_t>((v * 7919) % 1000 + 1);
    counts[200] = 2000; // the largest
    counts[201] = 1;
    return counts;
}

// The height of a bar, worked out from the counts.
int ExpectedHeight(std::uint64_t count, std::uint64_t max, bool logarithmic)
{
    const double share = logarithmic ? std::log(1.0 + count) / std::log(1.0 + max)
                                     : static_cast<double>(count) / max;
    return static_cast<int>(std::lround(share * L::PlotHeight));
}

// Draws into the file at path, of the type its name asks for, as the
// plotting helper does into the file tolvane-stats made.
template <typename TDraw> std::string DrawInto(const std::string& path, TDraw&& draw)
{
    const THandle file = FileCreate(path);
    if (file < 0)
        return std::strerror(errno);
    const std::string problem = draw(file, PlotFileTypeOf(path).value_or(pfPng));
    FileClose(file);
    return problem;
}

std::string DrawHistogramInto(const std::string& path, const std::array<std::uint64_t, 256>& counts,
                              bool logarithmic, const std::string& title)
{
    return DrawInto(path, [&](THandle file, TPlotFileType type) {
        return DrawHistogramPlot(file, type, counts, logarithmic, title);
    });
}

std::string DrawEntropyInto(const std::string& path, const std::vector<TEntropyBlock>& blocks,
                            const TFileSpan& span, const std::optional<TFileSpan>& region,
                            const std::string& title)
{
    return DrawInto(path, [&](THandle file, TPlotFileType type) {
        return DrawEntropyPlot(file, type, blocks, span, region, title);
    });
}

class CliPlot : public testing::Test {
protected:
    TScratchFolder Scratch;
};

} // namespace

TEST_F(CliPlot, HistogramBarsReadBackFromPixelsAndXml)
{
    const auto counts = SampleCounts();
    for (const bool logarithmic : {false, true}) {
        SCOPED_TRACE(logarithmic ? "logarithmic" : "linear");
        const std::string png = Scratch.Path("bars.png");
        ASSERT_EQ(DrawHistogramInto(png, counts, logarithmic, "Sample"), "");
        const TPicture picture(png);
        ASSERT_TRUE(picture.Valid());
        EXPECT_EQ(picture.Width(), L::Width);
        EXPECT_EQ(picture.Height(), L::Height);
        for (int v = 0; v < 256; ++v) {
            const int expected = ExpectedHeight(counts[v], 2000, logarithmic);
            for (int column = 0; column < L::BarWidth; ++column)
                ASSERT_EQ(picture.HeightAt(L::PlotLeft + v * L::BarWidth + column, L::FillColour),
                          expected)
                    << "bar " << v << ", column " << column;
        }
        // Nothing of the bars' colour outside the plotting area.
        EXPECT_NE(picture.At(L::PlotLeft - 1, L::PlotTop + L::PlotHeight - 1), L::FillColour);
        EXPECT_NE(picture.At(L::PlotLeft + L::PlotWidth, L::PlotTop + L::PlotHeight - 1),
                  L::FillColour);

        const std::string svg = Scratch.Path("bars.svg");
        ASSERT_EQ(DrawHistogramInto(svg, counts, logarithmic, "Sample"), "");
        const auto boxes = SvgFills(svg, L::FillColour);
        std::vector<std::array<double, 4>> expected;
        for (int v = 0; v < 256; ++v) {
            const int h = ExpectedHeight(counts[v], 2000, logarithmic);
            if (h > 0)
                expected.push_back({double(L::PlotLeft + v * L::BarWidth),
                                    double(L::PlotLeft + (v + 1) * L::BarWidth),
                                    double(L::PlotTop + L::PlotHeight - h),
                                    double(L::PlotTop + L::PlotHeight)});
        }
        EXPECT_EQ(boxes, expected);
    }
    // A title that is not valid UTF-8 (a file's name can be any bytes) is
    // drawn with U+FFFD, and the bars after it.
    const std::string named = Scratch.Path("named.png");
    ASSERT_EQ(DrawHistogramInto(named, counts, false, "Byte counts of \xff\xfe.bin"), "");
    const TPicture picture(named);
    ASSERT_TRUE(picture.Valid());
    EXPECT_EQ(picture.HeightAt(L::PlotLeft + 200 * L::BarWidth, L::FillColour), L::PlotHeight);

    // No bytes at all: an empty plot, still written.
    const std::string empty = Scratch.Path("empty.png");
    ASSERT_EQ(DrawHistogramInto(empty, {}, false, "Nothing"), "");
    const TPicture none(empty);
    ASSERT_TRUE(none.Valid());
    EXPECT_EQ(none.HeightAt(L::PlotLeft + 1, L::FillColour), 0);
}

// Blocks of 1 MiB, 1 MiB, 512 KiB and 512 KiB of entropy 8, 0, 4 and 2, with
// a region from 512 KiB to 1.5 MiB: areas of 400, 0, 200 and 100 pixels over
// the columns of their offsets, and the region shaded behind them.
TEST_F(CliPlot, EntropyAlongTheFileWithARegion)
{
    const std::uint64_t MiB = 1 << 20;
    const std::vector<TEntropyBlock> blocks = {
        {0, MiB, 8.0}, {MiB, MiB, 0.0}, {2 * MiB, MiB / 2, 4.0}, {5 * MiB / 2, MiB / 2, 2.0}};
    const TFileSpan span{0, 3 * MiB};
    const std::string png = Scratch.Path("entropy.png");
    ASSERT_EQ(DrawEntropyInto(png, blocks, span, TFileSpan{MiB / 2, MiB}, "Entropy"), "");
    const TPicture picture(png);
    ASSERT_TRUE(picture.Valid());
    const auto columnOf = [&](std::uint64_t offset) {
        return L::PlotLeft + static_cast<int>(offset * L::PlotWidth / span.Length);
    };
    const int heights[] = {400, 0, 200, 100};
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        SCOPED_TRACE(b);
        const std::uint64_t middle = blocks[b].Offset + blocks[b].Length / 2;
        EXPECT_EQ(picture.HeightAt(columnOf(middle), L::FillColour), heights[b]);
        // The first and last columns of the block too.
        EXPECT_EQ(picture.HeightAt(columnOf(blocks[b].Offset) + 1, L::FillColour), heights[b]);
        EXPECT_EQ(
            picture.HeightAt(columnOf(blocks[b].Offset + blocks[b].Length) - 2, L::FillColour),
            heights[b]);
    }
    const int middleRow = L::PlotTop + L::PlotHeight / 2 + 7; // off the tick lines
    EXPECT_EQ(picture.At(columnOf(MiB + MiB / 4), middleRow), L::RegionColour);
    EXPECT_EQ(picture.At(columnOf(MiB + MiB * 3 / 4), middleRow), 0xFFFFFFu) << "past the region";
    // The strip above the plotting area marks the region, also over the
    // block of entropy 8.
    for (const std::uint64_t offset : {MiB / 2 + 4096, MiB * 3 / 4, MiB + MiB / 2 - 4096})
        EXPECT_EQ(picture.At(columnOf(offset), L::MarkTop + 2), L::MarkColour) << offset;
    for (const std::uint64_t offset : {MiB / 2 - 4096, MiB + MiB / 2 + 4096})
        EXPECT_EQ(picture.At(columnOf(offset), L::MarkTop + 2), 0xFFFFFFu) << offset;

    // The same as SVG, read as XML: one area per block that has one.
    const std::string svg = Scratch.Path("entropy.svg");
    ASSERT_EQ(DrawEntropyInto(svg, blocks, span, std::nullopt, "Entropy"), "");
    const auto boxes = SvgFills(svg, L::FillColour);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0][0], L::PlotLeft);
    EXPECT_EQ(boxes[0][1], L::PlotLeft + L::PlotWidth / 3.0);
    EXPECT_EQ(boxes[0][2], L::PlotTop);
    EXPECT_EQ(boxes[2][3] - boxes[2][2], 100);
    EXPECT_TRUE(SvgFills(svg, L::RegionColour).empty());
}

// What tolvane-stats hands its helper reads back as the same plot, titles
// of any bytes and entropies to the last bit included; a request cut short
// anywhere reads as none.
TEST(PlotRequest, ReadsBackWholeAndNotCutShort)
{
    TPlotRequest histogram;
    histogram.Title = "Byte counts of a\nb \xff\xfe \xe6\x97\xa5.bin";
    histogram.Counts = SampleCounts();
    histogram.Counts[255] = UINT64_MAX;
    TPlotRequest logarithmic = histogram;
    logarithmic.Logarithmic = true;
    logarithmic.Title.clear();
    TPlotRequest entropy;
    entropy.Entropy = true;
    entropy.Title = "Entropy of x in blocks of 4096 bytes";
    entropy.Span = {0, UINT64_MAX};
    entropy.Region = TFileSpan{4096, 1 << 20};
    entropy.Blocks = {
        {4096, 4096, 7.999845123456789}, {8192, 17, 0.0}, {8209, 1, 8.0}, {1ull << 40, 3, 1e-300}};
    TPlotRequest bare = entropy;
    bare.Region.reset();
    bare.Blocks.clear();
    for (const TPlotRequest& request : {histogram, logarithmic, entropy, bare}) {
        const std::string text = PlotRequestText(request);
        SCOPED_TRACE(text.substr(0, 40));
        const std::optional<TPlotRequest> back = ReadPlotRequest(text);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Entropy, request.Entropy);
        EXPECT_EQ(back->Title, request.Title);
        EXPECT_EQ(back->Counts, request.Counts);
        EXPECT_EQ(back->Logarithmic, request.Logarithmic);
        ASSERT_EQ(back->Blocks.size(), request.Blocks.size());
        for (std::size_t b = 0; b < request.Blocks.size(); ++b) {
            EXPECT_EQ(back->Blocks[b].Offset, request.Blocks[b].Offset);
            EXPECT_EQ(back->Blocks[b].Length, request.Blocks[b].Length);
            EXPECT_EQ(back->Blocks[b].Entropy, request.Blocks[b].Entropy) << b;
        }
        EXPECT_EQ(back->Span.Offset, request.Span.Offset);
        EXPECT_EQ(back->Span.Length, request.Span.Length);
        ASSERT_EQ(back->Region.has_value(), request.Region.has_value());
        if (request.Region) {
            EXPECT_EQ(back->Region->Offset, request.Region->Offset);
            EXPECT_EQ(back->Region->Length, request.Region->Length);
        }
        for (std::size_t cut = 0; cut + 1 < text.size(); ++cut)
            ASSERT_FALSE(ReadPlotRequest(text.substr(0, cut))) << "cut after " << cut << " bytes";
        EXPECT_FALSE(ReadPlotRequest(text + "1\n")) << "more after its end";
    }
    EXPECT_FALSE(ReadPlotRequest("")) << "nothing";
    EXPECT_FALSE(ReadPlotRequest("entropy\n0\n\n0 10 0 99999999999 end\n")) << "too many blocks";
}

TEST_F(CliPlot, TheProgramDrawsTheOneFileOrTheTotal)
{
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "plots of byte counts\n";
    const std::string file = Scratch.Write("text", text);
    const std::string other = Scratch.Write("other", std::string(20000, 'p'));
    const auto barOf = [](const TPicture& picture, int v) {
        return picture.HeightAt(L::PlotLeft + v * L::BarWidth + 1, L::FillColour);
    };
    // The most frequent value (' ' and 'o' and 't' ... ) reaches the top;
    // a value that does not occur has no bar.
    TRunResult run = RunStats({"-s", "--plot", Scratch.Path("one.png"), file});
    ASSERT_EQ(run.Status, 0) << run.Err;
    {
        const TPicture picture(Scratch.Path("one.png"));
        ASSERT_TRUE(picture.Valid());
        EXPECT_EQ(barOf(picture, 'o'), L::PlotHeight); // 3 of 21 bytes a line, the most
        EXPECT_EQ(barOf(picture, 'p'), ExpectedHeight(1, 3, false));
        EXPECT_EQ(barOf(picture, 'z'), 0);
    }
    // The total: 'p' now leads with 5000 + 20000, before 'o' with 15000.
    run = RunStats(
        {"--total=only", "--plot=" + Scratch.Path("total.svg"), "--plot-log", file, other});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const auto boxes = SvgFills(Scratch.Path("total.svg"), L::FillColour);
    bool found = false;
    for (const auto& box : boxes)
        if (box[0] == L::PlotLeft + 'p' * L::BarWidth)
            found = box[2] == L::PlotTop;
    EXPECT_TRUE(found) << "the bar of 'p' reaches the top";
    // Merged records.
    run = RunStats({"-f", "jsonl", file});
    const std::string records = Scratch.Write("records.jsonl", run.Out);
    run = RunStats({"--merge", "--plot", Scratch.Path("merged.png"), records});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(TPicture(Scratch.Path("merged.png")).Valid());

    // What cannot be: status 2 with the usage for a wrong command line, 1
    // for a file that cannot be written (after the figures).
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        std::string Says;
    };
    const TCase cases[] = {
        {{"--plot", Scratch.Path("x.gif"), file}, 2, "is neither FILE.png nor FILE.svg"},
        {{"--plot", Scratch.Path(".png"), file}, 2, "is neither FILE.png nor FILE.svg"},
        {{"--plot"}, 2, "option '--plot' needs a file name"},
        {{"--plot-log", file}, 2, "--plot-log goes with --plot FILE"},
        {{"--plot", Scratch.Path("y.png"), file, other}, 2, "name one file, or add --total"},
        {{"-s", "--plot", Scratch.Path("no/such/folder.png"), file},
         1,
         "folder.png: the plot cannot be written (No such file or directory)."},
        {{"-s", "--plot", Scratch.Path("folder.svg"), file},
         1,
         "folder.svg: the plot cannot be written (Is a directory)."},
        // The helper's write failing, its reason passed on.
        {{"-s", "--plot", Scratch.Path("full.png"), file},
         1,
         "full.png: the plot cannot be written (No space left on device)."},
    };
    ASSERT_EQ(::mkdir(Scratch.Path("folder.svg").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("/dev/full", Scratch.Path("full.png").c_str()), 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Says);
        run = RunStats(c.Args);
        EXPECT_EQ(run.Status, c.Status);
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
        if (c.Status == 1) {
            EXPECT_NE(run.Out.find("text"), std::string::npos) << "the figures come first";
        }
    }
    EXPECT_FALSE(TPicture(Scratch.Path("y.png")).Valid()) << "nothing written on a usage error";
}

// A copy of the program without its helper beside it plots nothing, says
// why, and still gives the figures.
TEST_F(CliPlot, WithoutItsHelperTheProgramSaysSo)
{
    const std::string file = Scratch.Write("some", std::string(1000, 's'));
    ASSERT_EQ(::mkdir(Scratch.Path("bin").c_str(), 0700), 0);
    const std::string copy = Scratch.Path("bin/tolvane-stats");
    {
        std::ifstream from(TOLVANE_STATS_PATH, std::ios::binary);
        std::ofstream to(copy, std::ios::binary);
        to << from.rdbuf();
    }
    ASSERT_EQ(::chmod(copy.c_str(), 0700), 0);
    TRunOptions options;
    options.Program = copy;
    const TRunResult run = RunStats({"-s", "--plot", Scratch.Path("p.png"), file}, options);
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("p.png: the plot cannot be written (the plotting helper " +
                           Scratch.Path("libexec/tolvane/tolvane-plot") +
                           " cannot be run: No such file or directory)."),
              std::string::npos)
        << run.Err;
    EXPECT_NE(run.Out.find("some"), std::string::npos) << "the figures come first";
}
