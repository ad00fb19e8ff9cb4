// The main window's keys: F1 for the help, and the keyboard cursor, which
// gives at each cell what the pointer gives there and does with Enter or
// Space what a double click there does.
#include "app/Tolvane.h"

void TTolvaneForm::FormKeyDown(TObject*, std::uint16_t& key, TShiftState shift)
{
    if (key == vkF1 && shift == 0) {
        CallHelpSystem(this);
        key = 0;
        return;
    }
    if (CursorKey(key, shift))
        key = 0;
}

bool TTolvaneForm::CursorKey(std::uint16_t key, TShiftState shift)
{
    // Ctrl and Alt with these keys are left to others; Shift only turns Tab.
    if (shift & (ssCtrl | ssAlt))
        return false;
    switch (key) {
    case vkReturn:
    case vkSpace: {
        if (shift != 0 || !KeyboardCursor.Shown)
            return false;
        // The double click at the cell's point; the frame stays off the
        // surface while the selection's frames are drawn.
        HideCursorFrame();
        DoubleClickAtPoint(KeyboardCursor.PointOf(KeyboardCursor.Cell));
        DrawCursorFrame();
        return true;
    }
    case vkTab:
        break;
    case vkLeft:
    case vkRight:
    case vkUp:
    case vkDown:
    case vkHome:
    case vkEnd:
        if (shift != 0)
            return false;
        break;
    default:
        return false;
    }
    // The first key shows the cursor where it was left; the next ones move it.
    const TCursorCell here = KeyboardCursor.Valid(KeyboardCursor.Cell, ClientWidth());
    ShowCursorAt(KeyboardCursor.Shown ? KeyboardCursor.Move(here, key, shift, ClientWidth())
                                      : here);
    return true;
}

void TTolvaneForm::ShowCursorAt(const TCursorCell& cell)
{
    HideCursorFrame();
    KeyboardCursor.Cell = cell;
    KeyboardCursor.Shown = true;
    const TPoint point = KeyboardCursor.PointOf(cell);
    TrackAt(point.X, point.Y);
    DrawCursorFrame();
    AccessibleFocus(CursorTables.TableOf(cell.Grid), cell.Column, cell.Row);
}

void TTolvaneForm::DrawCursorFrame()
{
    if (!KeyboardCursor.Shown || KeyboardCursor.FrameDrawn)
        return;
    KeyboardCursor.DrawnFrame = KeyboardCursor.FrameOf(KeyboardCursor.Cell, ClientWidth());
    Canvas().DrawFocusRect(KeyboardCursor.DrawnFrame);
    KeyboardCursor.FrameDrawn = true;
}

void TTolvaneForm::HideCursorFrame()
{
    // The same frame again takes it away: nothing else draws where it lies
    // while it is there.
    if (!KeyboardCursor.FrameDrawn)
        return;
    Canvas().DrawFocusRect(KeyboardCursor.DrawnFrame);
    KeyboardCursor.FrameDrawn = false;
}

void TTolvaneForm::CursorPointerMoved(int x, int y)
{
    // Only a movement: a pointer event where the pointer already was, as a
    // window system sends when a window changes under it, leaves the cursor.
    const TPoint point{x, y};
    if (point == LastPointer_)
        return;
    LastPointer_ = point;
    HideCursorFrame();
    if (KeyboardCursor.Shown)
        AccessibleFocus(-1, 0, 0);
    KeyboardCursor.Shown = false;
}

void TTolvaneForm::CursorPainted()
{
    KeyboardCursor.FrameDrawn = false;
    if (!KeyboardCursor.Shown)
        return;
    KeyboardCursor.Cell = KeyboardCursor.Valid(KeyboardCursor.Cell, ClientWidth());
    DrawCursorFrame();
}

bool TTolvaneForm::CursorAnalysisChanged()
{
    // As for the pointer, only the status texts: its frame comes with the
    // paint, the path strip, the marker and the captions with the next key.
    AccessibleTablesChanged();
    if (!KeyboardCursor.Shown)
        return false;
    const TCursorCell cell = KeyboardCursor.Valid(KeyboardCursor.Cell, ClientWidth());
    KeyboardCursor.Cell = cell;
    const TCellTexts texts = KeyboardCursor.TextsOf(cell);
    LeftStatusBar->SetSimpleText(texts.LeftText);
    RightStatusBar->SetSimpleText(texts.RightText);
    AccessibleFocus(CursorTables.TableOf(cell.Grid), cell.Column, cell.Row);
    return true;
}

void TTolvaneForm::CursorLayoutSwitched()
{
    KeyboardCursor.FrameDrawn = false;
    if (KeyboardCursor.Shown && !KeyboardCursor.IsCell(KeyboardCursor.Cell, ClientWidth())) {
        // Its grid went with the wide layout.
        KeyboardCursor.Shown = false;
        KeyboardCursor.Cell = TKeyboardCursor::Start();
    }
    // The status texts, the tables and the focus follow with the texts of
    // the new layout (TrackThePointer).
}
