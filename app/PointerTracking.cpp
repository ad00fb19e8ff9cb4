// What lies under the pointer, the two status texts it gives, the histogram
// marker, the pair-cell captions and the path strip.
#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "app/TolvaneState.h"
#include "platform/FileRoutines.h"

namespace {

// Position of bit b in a nine-character pattern: a space follows bit 3.
int PatternPosition(int bit)
{
    // Bit 3 is character 3, bit 4 is character 5 and bit 7 is character 8, the last.
    return bit < 4 ? bit : bit + 1;
}

std::string OpenPattern()
{
    return "xxxx xxxx";
}

template <class... TArgs> std::string Format(const char* format, TArgs... args)
{
    // The sentences used here fit with room to spare even with a 20-digit count; snprintf would
    // cut a longer one short.
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// The sentence of a pair cell (column c, row r) of table t with count n > 0,
// the smaller bit number first, and the marks of bits c and r.
struct TPairWords {
    // Both formats take a 64-bit count, then two ints, in that order. PointerTargetAt passes the
    // count, the smaller bit and the larger bit, so a new sentence must keep to this.
    const char* Plural;
    const char* Singular;
    char MarkOfColumn;
    char MarkOfRow;
};

TPairWords PairWords(int table, bool belowDiagonal)
{
    // An even case is the half where the column is smaller than the row, an odd case the other
    // half: table 2 with column 5, row 2 is case 5.
    switch (table * 2 + (belowDiagonal ? 0 : 1)) {
    case 0:
        return {"%" PRIu64 " bytes have the bits %d and %d both set.",
                "%" PRIu64 " byte has the bits %d and %d both set.", '1', '1'};
    case 1:
        return {"%" PRIu64 " bytes have neither of the bits %d and %d set.",
                "%" PRIu64 " byte has neither of the bits %d and %d set.", '0', '0'};
    case 2:
        return {"%" PRIu64 " bytes have the bit %d set and the bit %d not set.",
                "%" PRIu64 " byte has the bit %d set and the bit %d not set.", '1', '0'};
    case 3:
        // The counted bytes have the column's bit set and the row's clear in both halves, so the
        // marks match case 2. Only the sentence turns round, because it names the smaller bit
        // first: column 5, row 2 reads "bit 2 not set and the bit 5 set".
        return {"%" PRIu64 " bytes have the bit %d not set and the bit %d set.",
                "%" PRIu64 " byte has the bit %d not set and the bit %d set.", '1', '0'};
    case 4:
        // Two letters stand for two values that differ, one letter twice for equal values.
        return {"%" PRIu64 " bytes have the bits %d and %d with different values.",
                "%" PRIu64 " byte has the bits %d and %d with different values.", 'V', 'Y'};
    case 5:
        return {"%" PRIu64 " bytes have the bits %d and %d with the same value.",
                "%" PRIu64 " byte has the bits %d and %d with the same value.", 'V', 'V'};
    case 6:
        return {"%" PRIu64 " bytes have at least one of the bits %d or %d set.",
                "%" PRIu64 " byte has at least one of the bits %d or %d set.", '?', '?'};
    default:
        return {"%" PRIu64 " bytes have at least one of the bits %d or %d not set.",
                "%" PRIu64 " byte has at least one of the bits %d or %d not set.", '!', '!'};
    }
}

} // namespace

bool TTolvaneState::ByteCellAt(int x, int y, std::uint8_t& value) const
{
    std::int16_t column = 0, row = 0;
    if (!ByteGrid->HitTest(x, y, &column, &row))
        return false;
    // Row 3, column 10 is 58, hex 3A.
    value = static_cast<std::uint8_t>(16 * row + column);
    return true;
}

bool TTolvaneState::HeaderAt(int x, int y, std::int16_t& index) const
{
    std::int16_t cell = 0;
    if (RowHeader->HitTest(x, y, nullptr, &cell)) {
        // One index covers both headers: 0 to 15 are rows, 16 to 31 are columns. PointerTargetAt
        // takes it apart again at 16.
        index = cell;
        return true;
    }
    if (ColumnHeader->HitTest(x, y, &cell, nullptr)) {
        index = static_cast<std::int16_t>(16 + cell);
        return true;
    }
    return false;
}

bool TTolvaneState::PairCellAt(int table, int x, int y, bool requireCount, std::int16_t& column,
                               std::int16_t& row) const
{
    std::int16_t c = 0, r = 0;
    if (!PairGrid(table).HitTest(x, y, &c, &r) || c == r)
        return false;
    // The counts are indexed by row before column. Swapping them would exchange the two halves of
    // the table.
    if (requireCount && PairCounts[table][r][c] == 0)
        return false;
    // The results are written only on a hit, so a miss leaves the caller's values alone.
    column = c;
    row = r;
    return true;
}

bool TTolvaneState::PathStripHit(int x, int y) const
{
    // The edges themselves do not count: the strip's rows are PathTop + 1 to PathTop + 18.
    return FileLoaded && PathLeft() < x && x < PathLeft() + PathWidth && PathTop() < y &&
           y < PathTop() + 19;
}

std::string TTolvaneState::PathTailAt(int x) const
{
    // Paths here can have more components than the strip has pixels; every
    // slice keeps at least one pixel so that the division stays defined.
    const int parts = std::max<int>(PathParts, 1);
    const int slice = std::max(PathWidth / parts, 1);
    // The clamp gives the pixels left over by the division to the last component: on 300 pixels
    // with 7 components, offset 299 gives 7, which becomes 6.
    const int component = std::clamp((x - PathLeft()) / slice, 0, parts - 1);
    if (component == 0)
        return FullPath;
    int seen = 0;
    for (std::size_t i = 0; i < FullPath.size(); ++i) {
        // Component k starts after the k-th delimiter. With "/" as the delimiter, component 2 of
        // "/a/b/c" gives "b/c".
        if (IsPathDelimiter(FullPath, i) && ++seen == component)
            return FullPath.substr(i + 1);
    }
    return FullPath;
}

void TTolvaneState::MarkHistogramBar(std::uint8_t value, bool draw,
                                     std::vector<TTrackAction>& actions)
{
    if (!draw && !MarkerUsed)
        return;
    if (MarkerUsed) {
        // The old bar gets its plain colour back before the new one is marked. In the other order,
        // marking the same value again would wipe out its marker. MarkerUsed stays set after an
        // erase, so LastMarkedValue must stay valid too.
        actions.push_back(TTrackAction::Bar(LastMarkedValue, BarColor()));
        if (!draw)
            return;
    }
    actions.push_back(TTrackAction::Bar(value, MarkerColor()));
    MarkerUsed = true;
    LastMarkedValue = value;
}

TPointerTarget TTolvaneState::PointerTargetAt(int x, int y) const
{
    TPointerTarget target;
    std::string& left = target.LeftText;
    std::string& right = target.RightText;

    std::uint8_t value = 0;
    std::int16_t index = 0;
    std::int16_t bit = 0;
    if (ByteCellAt(x, y, value)) {
        const std::uint64_t n = ByteCounts[value];
        // A count of 0 leaves the left text empty and marks no bar, since there would be no length
        // to colour. The empty text also lets the pair tables be tried further down.
        if (n != 0) {
            left = Format(n == 1 ? "The byte %02X appears %" PRIu64 " time."
                                 : "The byte %02X appears %" PRIu64 " times.",
                          static_cast<unsigned>(value), n);
            if (Extended)
                target.MarkedBar = value;
        }
        right = FormatBitPattern(value);
    } else if (HeaderAt(x, y, index)) {
        if (index < 16) {
            const std::uint64_t n = RowSums[index];
            if (n != 0)
                left = Format(n == 1 ? "This row contains %" PRIu64 " byte."
                                     : "This row contains %" PRIu64 " bytes.",
                              n);
            // The row's sixteen values share only the high nibble, so the other half of the
            // pattern stays open.
            right = FormatBitPattern(static_cast<std::uint8_t>(16 * index)).substr(0, 5) + "xxxx";
        } else {
            const int column = index - 16;
            const std::uint64_t n = ColumnSums[column];
            if (n != 0)
                left = Format(n == 1 ? "This column contains %" PRIu64 " byte."
                                     : "This column contains %" PRIu64 " bytes.",
                              n);
            right = "xxxx" + FormatBitPattern(static_cast<std::uint8_t>(column)).substr(4);
        }
    } else if (BitGrid->HitTest(x, y, nullptr, &bit)) {
        const std::uint64_t n = BitCounts[bit];
        if (n != 0)
            left = Format(n == 1 ? "The bit # %d is set in %" PRIu64 " byte."
                                 : "The bit # %d is set in %" PRIu64 " bytes.",
                          static_cast<int>(bit), n);
        right = OpenPattern();
        // Bit 5 gives "xxxx x1xx".
        right[PatternPosition(bit)] = '1';
    } else if (PathStripHit(x, y)) {
        // An empty file takes the singular, "0 byte". The text is never empty here, so the strip
        // never leads on to the pair tables.
        left = Format(FileSize < 2 ? "This file contains %" PRIu64 " byte."
                                   : "This file contains %" PRIu64 " bytes.",
                      FileSize);
        target.PathTail = PathTailAt(x);
    }

    // Where a left text was found the pair tables are not tried, and ApplyPointerTarget then
    // leaves captions from an earlier position standing.
    if (Extended && left.empty()) {
        target.PairTablesTried = true;
        std::int16_t column = 0, row = 0;
        // Two passes with different demands: the sentence needs a count above 0, while the
        // captions and the bit pattern are given for an empty pair cell too. Where neither finds a
        // cell, the right text set above stays.
        for (int table = 0; table < 4; ++table) {
            if (PairCellAt(table, x, y, true, column, row)) {
                const std::uint64_t n = PairCounts[table][row][column];
                const TPairWords words = PairWords(table, column < row);
                const int low = std::min(column, row), high = std::max(column, row);
                left = Format(n == 1 ? words.Singular : words.Plural, n, low, high);
                break;
            }
        }
        for (int table = 0; table < 4; ++table) {
            if (PairCellAt(table, x, y, false, column, row)) {
                target.Captioned = TPointerTarget::TPairCell{table, column, row};
                const TPairWords words = PairWords(table, column < row);
                right = OpenPattern();
                right[PatternPosition(column)] = words.MarkOfColumn;
                right[PatternPosition(row)] = words.MarkOfRow;
                break;
            }
        }
    }
    return target;
}

TTrackResult TTolvaneState::ApplyPointerTarget(const TPointerTarget& target)
{
    TTrackResult result{target.LeftText, target.RightText, {}};
    // Any earlier marker is cleared first, even when the new target marks nothing, so leaving a
    // byte cell restores its bar.
    if (Extended)
        MarkHistogramBar(0, false, result.Actions);
    if (target.MarkedBar)
        MarkHistogramBar(*target.MarkedBar, true, result.Actions);
    if (target.PathTail) {
        // PathText changes only over the strip; elsewhere it keeps the last tail, which TextsOf
        // reports for cells away from the strip.
        PathText = *target.PathTail;
        result.Actions.push_back(TTrackAction::PathStrip(PathText));
    }
    if (target.PairTablesTried) {
        // The old captions must go before the new ones are recorded, because one CaptionColumn and
        // CaptionRow serve all four tables. Painting them in the button face colour erases them.
        for (int grid = 0; grid < 4; ++grid) {
            if (CaptionShown[grid]) {
                result.Actions.push_back(
                    TTrackAction::Captions(grid, CaptionColumn, CaptionRow, clBtnFace));
                CaptionShown[grid] = false;
                break;
            }
        }
    }
    if (target.Captioned) {
        const TPointerTarget::TPairCell& cell = *target.Captioned;
        result.Actions.push_back(TTrackAction::Captions(cell.Grid, cell.Column, cell.Row, clRed));
        CaptionColumn = cell.Column;
        CaptionRow = cell.Row;
        CaptionShown[cell.Grid] = true;
    }
    return result;
}

TTrackResult TTolvaneState::TrackPointer(int x, int y)
{
    // Finding the target changes nothing and applying it does, so TextsOf can ask about a cell
    // without moving the marker or the captions.
    return ApplyPointerTarget(PointerTargetAt(x, y));
}

void TTolvaneState::DrawBar(TCanvas& canvas, std::uint8_t value, TColor color) const
{
    const TColor penColor = canvas.Pen.Color;
    canvas.Pen.Color = color;
    // Value 200 belongs to the right frame, 72 rows below the histogram's top.
    // TKeyboardCursor::CellRect repeats this placing, so the two must change together.
    const int x0 = value < 128 ? PanelLeft() : PanelLeft() + BarMaxLength() + 2 * PairCellSize();
    const int y = HistogramTop() + value % 128;
    canvas.MoveTo(x0, y);
    canvas.LineTo(x0 + BarLengths[value], y);
    canvas.Pen.Color = penColor;
}

void TTolvaneState::DrawTrackActions(TCanvas& canvas,
                                     const std::vector<TTrackAction>& actions) const
{
    // The order counts: a later action paints over an earlier one, as a marker does over the bar
    // just restored.
    for (const TTrackAction& action : actions) {
        switch (action.Kind) {
        case TTrackAction::akBar:
            DrawBar(canvas, action.Value, action.Color);
            break;
        case TTrackAction::akPathStrip:
            // The font name is the "Fixedsys" that painting left once a file
            // was loaded.
            canvas.Brush.Color = clBtnFace;
            canvas.Font.Color = clBlack;
            // The strip is cleared first, or the end of a longer path would show behind a shorter
            // one.
            canvas.FillRect({PathLeft(), PathTop(), ExtendedWidth(), PathTop() + 20});
            canvas.TextOut(PathLeft(), PathTop(), action.Text);
            break;
        case TTrackAction::akCaptions:
            PairGrid(action.Grid).DrawCaptions(canvas, action.Column, action.Row, action.Color);
            break;
        case TTrackAction::akCell:
            GridOf(action.Grid).DrawCell(canvas, action.Column, action.Row, action.Color, false);
            break;
        }
    }
}
