// Double-click selection: a bit or pair cell names a criterion on the bits of
// a byte, every byte value meeting it is marked and framed in red.
#include "app/TolvaneState.h"

namespace {

// For skBitSet the caller passes false as second, and that case reads first alone.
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
    default: // skAtLeastOneClear
        return !first || !second;
    }
}

bool IsBitNumber(int n)
{
    return n >= 0 && n < 8;
}

} // namespace

// Tests the 256 byte values one by one and marks those meeting the criterion. Marks are added, not
// replaced: an earlier selection must have gone through EndSelection first, or its bytes stay
// marked beside the new ones.
void TTolvaneState::ComputeSelection(std::uint8_t kind, std::int16_t first, std::int16_t second)
{
    // This check must come before the cast to TSelectionKind below, and keeps a larger number from
    // being taken as skAtLeastOneClear by the default case of MeetsCriterion.
    if (kind > skAtLeastOneClear)
        return;
    // Bit numbers outside 0..7 name no bit; the window never produces them.
    if (!IsBitNumber(first) || (kind != skBitSet && !IsBitNumber(second)))
        return;
    for (int v = 0; v < 256; ++v) {
        const bool a = (v & BitMasks()[first]) != 0;
        const bool b = kind != skBitSet && (v & BitMasks()[second]) != 0;
        if (MeetsCriterion(kind, a, b))
            MarkedBytes[v] = 1;
    }
    SelectionFirst = first;
    if (kind != skBitSet)
        SelectionSecond = second;
    SelectionShown = true;
    SelectionKind = static_cast<TSelectionKind>(kind);
}

// Adds the criterion's own cell. With show false the cell gets back the colour the picture gives
// it: olive for a count, white for none.
void TTolvaneState::AddCriterionCell(std::vector<TTrackAction>& actions, bool show) const
{
    const int f = SelectionFirst, s = SelectionSecond;
    if (SelectionKind > skAtLeastOneClear || !IsBitNumber(f) ||
        (SelectionKind != skBitSet && !IsBitNumber(s)))
        return;
    int grid = gdBitGrid;
    std::int16_t column = 0, row = 0;
    std::uint64_t count = 0;
    switch (SelectionKind) {
    case skBitSet:
        row = static_cast<std::int16_t>(f);
        count = BitCounts[f];
        break;
    case skClearSet:
        grid = 1;
        column = static_cast<std::int16_t>(s);
        row = static_cast<std::int16_t>(f);
        count = PairCounts[1][f][s];
        break;
    default:
        // The kinds must keep their order for this: up to skNeitherSet they belong to table 0, up
        // to skDifferentValues to table 2, the rest to table 3. PairCounts is indexed by table,
        // row, column, hence s before f.
        grid = SelectionKind <= skNeitherSet ? 0 : SelectionKind <= skDifferentValues ? 2 : 3;
        column = static_cast<std::int16_t>(f);
        row = static_cast<std::int16_t>(s);
        count = PairCounts[grid][s][f];
        break;
    }
    actions.push_back(TTrackAction::Cell(grid, column, row,
                                         show         ? clRed
                                         : count != 0 ? clOlive
                                                      : clWhite));
}

std::vector<TTrackAction> TTolvaneState::SelectionSteps(bool show) const
{
    std::vector<TTrackAction> actions;
    AddCriterionCell(actions, show);
    for (int v = 0; v < 256; ++v) {
        if (MarkedBytes[v] != 1)
            continue;
        const TColor color = show ? clRed : ByteCounts[v] != 0 ? clPurple : clWhite;
        // Sixteen values a row: 74 gives column 10, row 4.
        actions.push_back(TTrackAction::Cell(gdByteGrid, static_cast<std::int16_t>(v % 16),
                                             static_cast<std::int16_t>(v / 16), color));
    }
    return actions;
}

// The steps must be gathered before the marks go, since SelectionSteps reads them. Kind and bit
// numbers stay, and DoubleClickAt still compares with them afterwards.
std::vector<TTrackAction> TTolvaneState::EndSelection()
{
    std::vector<TTrackAction> actions = SelectionSteps(false);
    for (std::uint8_t& marked : MarkedBytes)
        if (marked == 1)
            marked = 0;
    SelectionShown = false;
    return actions;
}

void TTolvaneState::DrawSelection(TCanvas& canvas) const
{
    DrawTrackActions(canvas, SelectionSteps(true));
}

TDoubleClickResult TTolvaneState::DoubleClickAt(int x, int y)
{
    TDoubleClickResult result;
    if (PathStripHit(x, y)) {
        result.What = TDoubleClick::CopyPath;
        return result;
    }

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
            // On the diagonal both bits are the same one, so the cell names no pair.
            if (!PairGrid(table).HitTest(x, y, &column, &row) || column == row)
                continue;
            hit = true;
            // Tables 0, 2 and 3 hold two criteria, one each side of the diagonal: in table 0,
            // column 2 and row 5 mean both bits set, column 5 and row 2 neither.
            const bool below = column < row;
            first = column;
            second = row;
            switch (table) {
            case 0:
                kind = below ? skBothSet : skNeitherSet;
                break;
            case 1: // the row's bit is the one that must be clear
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
        return result;

    result.What = TDoubleClick::SelectionChanged;
    // The old selection's steps come before the new one's, so a byte cell in both ends up red when
    // the list is drawn in order. A double click on the selected cell returns after the first part
    // and so just clears it.
    if (SelectionShown) {
        result.Actions = EndSelection();
        const bool sameCell = SelectionKind == kind && SelectionFirst == first &&
                              (kind == skBitSet || SelectionSecond == second);
        if (sameCell)
            return result;
    }
    ComputeSelection(kind, first, second);
    const std::vector<TTrackAction> shown = SelectionSteps(true);
    result.Actions.insert(result.Actions.end(), shown.begin(), shown.end());
    return result;
}
