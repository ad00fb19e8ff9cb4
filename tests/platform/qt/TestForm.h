#pragma once
// A small form built from a description like the program's own windows, and
// a fixture that answers every message box, so that nothing modal blocks.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QScreen>
#include <QtTest/QTest>
#include <functional>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/ShellApi.h"
#include "platform/qt/QtAccess.h"
#include "tests/PlatformTest.h"

// PNG data of a 16 x 16 image in one colour, kept for the process's life as a
// description keeps pointers to its data.
inline TBytes TestPng(QRgb colour)
{
    static std::vector<std::unique_ptr<QByteArray>> kept;
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    auto data = std::make_unique<QByteArray>();
    QBuffer buffer(data.get());
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    kept.push_back(std::move(data));
    return {reinterpret_cast<const unsigned char*>(kept.back()->constData()),
            static_cast<std::size_t>(kept.back()->size())};
}

struct TMouseMove {
    TShiftState Shift;
    int X, Y;
    friend bool operator==(const TMouseMove&, const TMouseMove&) = default;
};

// A dialog like the About box: no menu, a default button, labels in a panel.
class TDialogForm : public TForm {
public:
    explicit TDialogForm(TComponent* owner) : TForm(owner)
    {
        ApplyDescription(
            {"Dialog",
             "TDialogForm",
             {{"Caption", "Version Information"},
              {"BorderStyle", "bsDialog"},
              {"ClientWidth", 318L},
              {"ClientHeight", 167L},
              {"Position", "poScreenCenter"},
              {"ActiveControl", "OKButton"}},
             {{"TButton",
               "OKButton",
               "",
               {{"Left", 120L},
                {"Top", 122L},
                {"Width", 65L},
                {"Height", 33L},
                {"Caption", "OK"},
                {"Default", true},
                {"ModalResult", 1L}}},
              {"TPanel",
               "Panel1",
               "",
               {{"Left", 8L},
                {"Top", 8L},
                {"Width", 297L},
                {"Height", 105L},
                {"BevelOuter", "bvLowered"}}},
              // Named before its panel on purpose: order must not matter.
              {"TLabel",
               "Comments",
               "Panel1",
               {{"Left", 8L},
                {"Top", 80L},
                {"Width", 271L},
                {"WordWrap", true},
                {"Caption", "This software shows the byte composition of the input file, one "
                            "cell for each of the 256 byte values."}}},
              {"TLabel",
               "ProductName",
               "Panel1",
               {{"Left", 48L}, {"Top", 16L}, {"Caption", "Tolvane"}}},
              {"TImage",
               "ProgramIcon",
               "Panel1",
               {{"Left", 8L},
                {"Top", 8L},
                {"Width", 33L},
                {"Height", 33L},
                {"Picture", TestPng(qRgb(1, 2, 3))}}}}},
            {});
    }
};

class TTestForm : public TForm {
public:
    explicit TTestForm(TComponent* owner) : TForm(owner)
    {
        ApplyDescription(Description(), Methods());
        LeftStatusBar = Find<TStatusBar>("LeftStatusBar");
        RightStatusBar = Find<TStatusBar>("RightStatusBar");
        ToolButton1 = Find<TToolButton>("ToolButton1");
        ToolButton2 = Find<TToolButton>("ToolButton2");
        OpenItem = Find<TMenuItem>("OpenItem");
        HelpItem = Find<TMenuItem>("HelpItem");
        Extension = Find<TMenuItem>("Extension");
    }

    static TFormDesc Description()
    {
        const long ctrl = 16384;
        // clang-format off
        return {
            "TestForm",
            "TTestForm",
            {{"Caption", "Test form"},
             {"Left", 284L},
             {"Top", 256L},
             {"ClientWidth", 247L},
             {"ClientHeight", 402L},
             {"BorderStyle", "bsSingle"},
             {"MinWidth", 255L},
             {"MaxWidth", 415L},
             {"MinHeight", 450L},
             {"MaxHeight", 450L},
             {"Color", static_cast<long>(clBtnFace)},
             {"FontName", "MS Sans Serif"},
             {"FontHeight", -11L},
             {"FontColor", static_cast<long>(clWindowText)},
             {"Menu", "MainMenu1"},
             {"Icon", TestPng(qRgb(0, 0, 255))},
             {"OnPaint", "FormPaint"},
             {"OnMouseMove", "OnMouseMove"},
             {"OnDblClick", "FormDblClick"}},
            {
                {"TStatusBar", "LeftStatusBar", "",
                 {{"Left", 0L}, {"Top", 383L}, {"Width", 188L}, {"Height", 19L},
                  {"SimplePanel", true}, {"AutoHint", true}}},
                {"TStatusBar", "RightStatusBar", "",
                 {{"Left", 190L}, {"Top", 383L}, {"Width", 57L}, {"Height", 19L},
                  {"SimplePanel", true}, {"AutoHint", true}}},
                {"TToolBar", "ToolBar1", "",
                 {{"Left", 0L}, {"Top", 0L}, {"Width", 60L}, {"Height", 40L},
                  {"MaxWidth", 60L}, {"MaxHeight", 40L}, {"Images", "ImageList1"},
                  {"ShowHint", true}, {"ParentShowHint", false}}},
                {"TToolButton", "ToolButton1", "ToolBar1",
                 {{"Left", 5L}, {"Top", 2L}, {"Action", "OpenAction"}}},
                {"TToolButton", "ToolButton2", "ToolBar1",
                 {{"Left", 28L}, {"Top", 2L}, {"Action", "ResetAction"}, {"Hint", "Own hint"}}},
                {"TMainMenu", "MainMenu1", "", {{"Images", "ImageList1"}}},
                {"TMenuItem", "File1", "MainMenu1",
                 {{"Caption", "File(&F)"}, {"Hint", "File things."}}},
                {"TMenuItem", "OpenItem", "File1", {{"Action", "OpenAction"}}},
                {"TMenuItem", "N1", "File1", {{"Caption", "-"}}},
                {"TMenuItem", "HelpItem", "File1",
                 {{"Action", "HelpAction"}, {"Caption", "Show help(&H)"}, {"ShortCut", ctrl + 'H'}}},
                {"TMenuItem", "Extension", "MainMenu1",
                 {{"Caption", "Extension(&E)"}, {"OnClick", "ExtensionClick"}}},
                {"TActionList", "ActionList1", "", {{"Images", "ImageList1"}}},
                {"TAction", "OpenAction", "ActionList1",
                 {{"Category", "File"}, {"Caption", "Open(&O)..."}, {"Hint", "Open File"},
                  {"ImageIndex", 0L}, {"ShortCut", ctrl + 'O'}, {"OnExecute", "OpenExecute"}}},
                // Its key is on no menu item: it must still work window-wide.
                {"TAction", "ResetAction", "ActionList1",
                 {{"Caption", "Reset(&R)"}, {"Hint", "Reset display"}, {"ImageIndex", 1L},
                  {"ShortCut", ctrl + 'R'}, {"OnExecute", "ResetExecute"}}},
                {"TAction", "HelpAction", "ActionList1",
                 {{"Caption", "Help"}, {"Hint", "Show Help."}, {"OnExecute", "HelpExecute"}}},
                {"TImageList", "ImageList1", "",
                 {{"Width", 16L}, {"Height", 16L}, {"Image0", TestPng(qRgb(255, 0, 0))},
                  {"Image1", TestPng(qRgb(0, 255, 0))}}},
                {"TOpenDialog", "OpenDialog", "", {{"Filter", "*.*"}}},
            }};
    }

    TMethodTable Methods()
    {
        auto count = [this](const char* name) {
            return [this, name](TObject* sender) {
                Calls.push_back(name);
                Senders.push_back(sender);
                if (Throw)
                    Throw();
            };
        };
        // clang-format on
        TMethodTable table;
        table.Notify["FormPaint"] = [this](TObject*) {
            ++Paints;
            if (OnPaintBody)
                OnPaintBody();
        };
        table.Notify["FormDblClick"] = count("FormDblClick");
        table.Notify["ExtensionClick"] = count("ExtensionClick");
        table.Notify["OpenExecute"] = count("OpenExecute");
        table.Notify["ResetExecute"] = count("ResetExecute");
        table.Notify["HelpExecute"] = count("HelpExecute");
        table.MouseMove["OnMouseMove"] = [this](TObject*, TShiftState shift, int x, int y) {
            Moves.push_back({shift, x, y});
            if (Throw)
                Throw();
        };
        return table;
    }

    void Dispatch(TMessage& message) override
    {
        if (message.Msg != WM_DROPFILES)
            return TForm::Dispatch(message);
        const HDROP drop = message.WParam;
        std::vector<std::string> names;
        const unsigned count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
        for (unsigned i = 0; i < count; ++i) {
            std::string name(DragQueryFile(drop, i, nullptr, 0), '\0');
            DragQueryFile(drop, i, name.data(), static_cast<unsigned>(name.size() + 1));
            names.push_back(name);
        }
        Drops.push_back(names);
        DragFinish(drop);
        if (Throw)
            Throw();
    }

    TStatusBar* LeftStatusBar;
    TStatusBar* RightStatusBar;
    TToolButton* ToolButton1;
    TToolButton* ToolButton2;
    TMenuItem* OpenItem;
    TMenuItem* HelpItem;
    TMenuItem* Extension;

    int Paints = 0;
    std::function<void()> OnPaintBody;
    std::function<void()> Throw; // makes every handler but paint throw
    std::vector<std::string> Calls;
    std::vector<TObject*> Senders;
    std::vector<TMouseMove> Moves;
    std::vector<std::vector<std::string>> Drops;
};

// Every test starts with clean seams; message boxes are recorded, never shown.
class TQtTest : public TPlatformTest {
protected:
    // Shows the form's window and waits until it can take real input.
    static void ShowAndActivate(TForm& form)
    {
        form.Show();
        QWidget* window = QtAccess::Window(form);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // A client point of the form as a point of its top-level window.
    static QPoint InWindow(const TForm& form, QPoint client)
    {
        return QtAccess::Surface(form)->mapTo(QtAccess::Window(form), client);
    }

    // What the screen shows at a client point of the form: the window's
    // flushed backing store, not a fresh rendering.
    static QColor OnScreen(const TForm& form, QPoint client)
    {
        QWidget* window = QtAccess::Window(form);
        const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
        return shown.pixelColor(InWindow(form, client));
    }
};
