// Double-click selection: a bit or pair cell names a criterion on the bits of
// a byte, every byte value meeting it is marked and framed in red.
#include "TolvaneState.h"

namespace {

bool MeetsCriterion(std::uint8_t kind, bool first, bool second)
{
    switch (kind) {
    case skBitSet:
        return first;
    case skBothSet:
        return first && second;
    case skNeitherSet:
        return !first && !second;
    case skClearSet:
        return !first && second;
    case skSameValue:
        return first == second;
    case skDifferentValues:
        return first != second;
    case skAtLeastOneSet:
        return first || second;
    default:  // skAtLeastOneClear
        return !first || !second;
    }
}

bool IsBitNumber(int n)
{
    return n >= 0 && n < 8;
}

}  // namespace

void TTolvaneState::ComputeSelection(std::uint8_t kind, std::int16_t first, std::int16_t second)
{
    if (kind > skAtLeastOneClear)
        return;
    // Bit numbers outside 0..7 name no bit; the window never produces them.
    if (!IsBitNumber(first) || (kind != skBitSet && !IsBitNumber(second)))
        return;
    for (int v = 0; v < 256; ++v) {
        const bool a = (v & BitMasks[first]) != 0;
        const bool b = kind != skBitSet && (v & BitMasks[second]) != 0;
        if (MeetsCriterion(kind, a, b))
            MarkedBytes[v] = 1;
    }
    SelectionFirst = first;
    if (kind != skBitSet)
        SelectionSecond = second;
    SelectionShown = true;
    SelectionKind = static_cast<TSelectionKind>(kind);
}

void TTolvaneState::DrawCriterionCell(TCanvas& canvas, bool show) const
{
    const int f = SelectionFirst, s = SelectionSecond;
    if (SelectionKind > skAtLeastOneClear || !IsBitNumber(f) ||
        (SelectionKind != skBitSet && !IsBitNumber(s)))
        return;
    const TCellGrid* grid = nullptr;
    std::int16_t column = 0, row = 0;
    std::uint64_t count = 0;
    switch (SelectionKind) {
    case skBitSet:
        grid = BitGrid.get();
        row = static_cast<std::int16_t>(f);
        count = BitCounts[f];
        break;
    case skClearSet:
        grid = ClearSetGrid.get();
        column = static_cast<std::int16_t>(s);
        row = static_cast<std::int16_t>(f);
        count = PairCounts[1][f][s];
        break;
    default: {
        const int table = SelectionKind <= skNeitherSet ? 0 : SelectionKind <= skDifferentValues ? 2 : 3;
        grid = &PairGrid(table);
        column = static_cast<std::int16_t>(f);
        row = static_cast<std::int16_t>(s);
        count = PairCounts[table][s][f];
        break;
    }
    }
    grid->DrawCell(canvas, column, row, show ? clRed : count != 0 ? clOlive : clWhite, false);
}

void TTolvaneState::DrawSelection(TCanvas& canvas, bool show)
{
    DrawCriterionCell(canvas, show);
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c) {
            const int v = 16 * r + c;
            if (MarkedBytes[v] != 1)
                continue;
            const auto column = static_cast<std::int16_t>(c), row = static_cast<std::int16_t>(r);
            if (show) {
                ByteGrid->DrawCell(canvas, column, row, clRed, false);
            } else {
                ByteGrid->DrawCell(canvas, column, row, ByteCounts[v] != 0 ? clPurple : clWhite,
                                   false);
                MarkedBytes[v] = 0;
            }
        }
    }
    if (!show)
        SelectionShown = false;
}

TDoubleClick TTolvaneState::DoubleClickAt(TCanvas& canvas, int x, int y)
{
    if (PathStripHit(x, y))
        return TDoubleClick::CopyPath;

    std::uint8_t kind = 0;
    std::int16_t first = 0, second = 0;
    std::int16_t column = 0, row = 0;
    bool hit = false;
    if (BitGrid->HitTest(x, y, nullptr, &row)) {
        kind = skBitSet;
        first = row;
        hit = true;
    } else {
        for (int table = 0; table < 4 && !hit; ++table) {
            if (!PairGrid(table).HitTest(x, y, &column, &row) || column == row)
                continue;
            hit = true;
            const bool below = column < row;
            first = column;
            second = row;
            switch (table) {
            case 0:
                kind = below ? skBothSet : skNeitherSet;
                break;
            case 1:  // the row's bit is the one that must be clear
                kind = skClearSet;
                first = row;
                second = column;
                break;
            case 2:
                kind = below ? skDifferentValues : skSameValue;
                break;
            default:
                kind = below ? skAtLeastOneSet : skAtLeastOneClear;
                break;
            }
        }
    }
    if (!hit)
        return TDoubleClick::Nothing;

    if (SelectionShown) {
        DrawSelection(canvas, false);
        const bool sameCell = SelectionKind == kind && SelectionFirst == first &&
                              (kind == skBitSet || SelectionSecond == second);
        if (sameCell)
            return TDoubleClick::SelectionChanged;
    }
    ComputeSelection(kind, first, second);
    DrawSelection(canvas, true);
    return TDoubleClick::SelectionChanged;
}
