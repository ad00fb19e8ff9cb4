#pragma once
// The side that plays the user of the Win32 backend in the form contract:
// the messages and input the system gives a window when the user acts
// (Win32TestAccess.h), handled by the program's own loop.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/win32/Win32Backend.h"
#include "tests/win32/Win32TestAccess.h"

struct TWin32Side {
    static constexpr const char* Name = "Win32";
    static TBackend& Backend() { return Win32Backend(); }
    static void Show(TForm& form)
    {
        form.Show();
        ASSERT_TRUE(Win32Access::BringToFront(form));
    }
    static void Move(TForm& form, int x, int y) { Win32Access::MovePointer(form, x, y); }
    static void DoubleClick(TForm& form, int x, int y) { Win32Access::DoubleClick(form, x, y); }
    static void Drop(TForm& form, const std::vector<std::string>& paths)
    {
        Win32Access::DropFiles(form, paths);
    }
    static void Key(TForm&, TShortCut key) { Win32Access::PressKeys(key); }
    static void CloseButton(TForm& form) { Win32Access::PressCloseButton(form); }
    // Left for the loop that runs next, as the system leaves it.
    static void QueueCloseButton(TForm& form) { Win32Access::QueueCloseButton(form); }
    static std::string MenuCaption(const TMenuItem& item) { return Win32Access::MenuText(item); }
    static TShortCut MenuKey(const TMenuItem& item) { return Win32Access::MenuShortCut(item); }
    static void HoverMenuItem(TForm& form, TMenuItem& item)
    {
        Win32Access::HoverMenuItem(form, item);
    }
    static void ClickMenuItem(TForm& form, TMenuItem& item)
    {
        Win32Access::ChooseMenuItem(form, item);
    }
    static std::string ToolTip(const TToolButton& button)
    {
        return Win32Access::ToolTipText(button);
    }
    static void Click(TControl& control) { Win32Access::Click(control); }
    static std::string ShownText(const TStatusBar& bar) { return Win32Access::StatusBarText(bar); }
    static std::string ClipboardText() { return Win32Access::ClipboardText(); }
    // Runs at the next turn of the event loop, or once milliseconds have passed.
    static void Later(std::function<void()> task) { Win32Access::RunLater(0, std::move(task)); }
    static void After(int milliseconds, std::function<void()> task)
    {
        Win32Access::RunLater(milliseconds, std::move(task));
    }
};

using TBackendSide = TWin32Side;
