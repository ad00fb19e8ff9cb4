// The contract of forms and controls, one typed suite run on the recording
// backend and on the backend of the build (Qt, or Win32 on Windows): sizes,
// painting, the pointer, drops, menus, shortcuts, tool buttons, hints, the
// modal loop, exceptions that escape handlers, what a description gets
// wrong; and the services that need no window (clipboard, help lookup). Each
// backend has a side that plays the user (ContractSide.h): recording peers
// directly, Qt through real Qt events, Win32 through the messages the system
// sends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "ContractSide.h"
#include "platform/Clipbrd.h"
#include "platform/recording/RecordingBackend.h"
#include "platform/recording/RecordingPeers.h"
#include "tests/PlatformTest.h"
#include "tests/platform/core/TestForms.h"

namespace {

// The user of the headless backend.
struct TRecordingSide {
    static constexpr const char* Name = "Recording";
    static TBackend& Backend() { return RecordingBackend(); }
    static std::string ClipboardText() { return RecordingBackend().ClipboardText(); }
    // Shows the form and turns the loop once, as waiting for a real window does.
    static void Show(TForm& form)
    {
        form.Show();
        Application->ProcessMessages();
    }
    static void Move(TForm& form, int x, int y) { RecordingPeerOf(form).MovePointer(x, y); }
    static void DoubleClick(TForm& form, int x, int y) { RecordingPeerOf(form).DoubleClick(x, y); }
    static void Drop(TForm& form, const std::vector<std::string>& paths)
    {
        RecordingPeerOf(form).Drop(paths);
    }
    static void Key(TForm& form, TShortCut key) { RecordingPeerOf(form).PressKey(key); }
    static void CloseButton(TForm& form) { RecordingPeerOf(form).CloseButton(); }
    static std::string MenuCaption(const TMenuItem& item) { return RecordingPeerOf(item).Caption; }
    static TShortCut MenuKey(const TMenuItem& item) { return RecordingPeerOf(item).Key; }
    static void HoverMenuItem(TForm& form, TMenuItem& item)
    {
        RecordingPeerOf(form).HoverMenuItem(item);
    }
    static void ClickMenuItem(TForm& form, TMenuItem& item)
    {
        RecordingPeerOf(form).ClickMenuItem(item);
    }
    static std::string ToolTip(const TToolButton& button)
    {
        return RecordingPeerOf(button).ToolTip;
    }
    static void Click(TControl& control) { RecordingPeerOf(control).Click(); }
    static std::string ShownText(const TStatusBar& bar) { return RecordingPeerOf(bar).Text; }
    // Runs at the next turn of the event loop.
    static void Later(std::function<void()> task) { RecordingBackend().Post(std::move(task)); }
    // This backend has no clock: a task for later never runs, and a loop
    // left with nothing to do says so instead of waiting.
    static void After(int, std::function<void()>) {}
};

struct TSideNames {
    template <class T> static std::string GetName(int) { return T::Name; }
};

template <class TSide> class FormContract : public TPlatformTest {
protected:
    void SetUp() override
    {
        TPlatformTest::SetUp();
        SetBackend(&TSide::Backend());
        Form = std::make_unique<TTestForm>(Application);
    }
    void TearDown() override
    {
        Form.reset();
        Application->ProcessMessages();
        SetBackend(nullptr);
        TPlatformTest::TearDown();
    }
    TColor Pixel(int x, int y) { return Form->Canvas().Device()->PixelAt(x, y); }
    std::unique_ptr<TTestForm> Form;
};

using TSides = testing::Types<TRecordingSide, TBackendSide>;
TYPED_TEST_SUITE(FormContract, TSides, TSideNames);

constexpr TColor Face = 0xF0F0F0; // clBtnFace as the fixed palette resolves it

TYPED_TEST(FormContract, OuterSizeCountsFrameCaptionAndMenuAndTheSurfaceFollows)
{
    TTestForm& form = *this->Form;
    // 247 x 402 client is 253 x 446 outside, held to 255..415 x 450..450.
    EXPECT_EQ(form.Width(), 255);
    EXPECT_EQ(form.Height(), 450);
    EXPECT_EQ(form.ClientWidth(), 249);
    EXPECT_EQ(form.ClientHeight(), 406);
    struct TCase {
        int Width, Height, WantWidth, WantHeight;
    } cases[] = {
        {500, 500, 415, 450}, {100, 10, 255, 450}, {300, 450, 300, 450}, {415, 448, 415, 450}};
    for (const TCase& c : cases) {
        form.SetBounds(10, 20, c.Width, c.Height);
        EXPECT_EQ(form.Width(), c.WantWidth) << c.Width;
        EXPECT_EQ(form.Height(), c.WantHeight) << c.Height;
        // The surface is the client area: its last pixel is there, the next
        // one reads as outside.
        const int w = c.WantWidth - 6, h = c.WantHeight - 44;
        EXPECT_EQ(this->Pixel(w - 1, h - 1), Face) << c.Width;
        EXPECT_EQ(this->Pixel(w, h - 1), 0u) << c.Width;
        EXPECT_EQ(this->Pixel(w - 1, h), 0u) << c.Width;
    }
    EXPECT_EQ((TPoint{form.Left(), form.Top()}), (TPoint{10, 20}));
    // Screen and client pixels convert both ways.
    const TPoint screen = form.ClientToScreen({121, 203});
    EXPECT_EQ(form.ScreenToClient(screen), (TPoint{121, 203}));
}

TYPED_TEST(FormContract, RepaintClearsRunsOnPaintOnceAndInvalidateWaitsForTheLoop)
{
    TTestForm& form = *this->Form;
    TypeParam::Show(form);
    Application->ProcessMessages();
    const int afterShow = form.Paints;
    EXPECT_GE(afterShow, 1); // the first show paints

    form.Canvas().Brush.Color = clPurple;
    form.Canvas().FillRect({100, 100, 110, 110}); // gone with the next paint
    form.OnPaintBody = [&] {
        form.Canvas().Brush.Color = clRed;
        form.Canvas().FillRect({10, 50, 20, 60});
    };
    form.Repaint();
    EXPECT_EQ(form.Paints, afterShow + 1);
    EXPECT_EQ(this->Pixel(10, 50), clRed);
    EXPECT_EQ(this->Pixel(20, 60), Face);
    EXPECT_EQ(this->Pixel(100, 100), Face);

    form.Invalidate();
    form.Invalidate();
    EXPECT_TRUE(form.PaintPending());
    EXPECT_EQ(form.Paints, afterShow + 1);
    this->WaitForPaint(form);
    EXPECT_EQ(form.Paints, afterShow + 2);

    // A new size paints at the next turn; a move alone does not.
    form.SetBounds(form.Left(), form.Top(), 415, 448);
    EXPECT_EQ(form.Paints, afterShow + 2);
    this->WaitForPaint(form);
    EXPECT_EQ(form.Paints, afterShow + 3);
    form.SetBounds(0, 0, 415, 448);
    EXPECT_FALSE(form.PaintPending());
    Application->ProcessMessages();
    EXPECT_EQ(form.Paints, afterShow + 3);
}

TYPED_TEST(FormContract, PointerAndDoubleClicksReachTheFormOnlyOverItsSurface)
{
    TTestForm& form = *this->Form;
    TypeParam::Show(form);
    TypeParam::Move(form, 120, 200);
    TypeParam::Move(form, 121, 203);
    ASSERT_FALSE(form.Moves.empty());
    EXPECT_EQ(form.Moves.back(), (TMouseMove{0, 121, 203}));

    form.Moves.clear();
    TypeParam::Move(form, 50, 390); // the left status bar
    TypeParam::Move(form, 52, 391);
    TypeParam::Move(form, 40, 20); // the tool bar
    EXPECT_TRUE(form.Moves.empty());

    TypeParam::DoubleClick(form, 80, 150);
    EXPECT_EQ(form.Calls, std::vector<std::string>{"FormDblClick"});
    EXPECT_EQ(form.Senders.back(), &form);
    TypeParam::DoubleClick(form, 200, 390); // on a status bar: not the form's
    EXPECT_EQ(form.Calls.size(), 1u);
    // The cursor is where the double click was.
    TPoint cursor;
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(form.ScreenToClient(cursor), (TPoint{200, 390}));
}

TYPED_TEST(FormContract, DroppedFilesReachDispatchInTheirOrderOnlyWhenAccepted)
{
    TTestForm& form = *this->Form;
    TypeParam::Drop(form, {"/data/a.bin"});
    EXPECT_TRUE(form.Drops.empty());
    DragAcceptFiles(&form, true);
    TypeParam::Drop(form, {"/data/second one.bin", "/data/first.bin"});
    EXPECT_EQ(form.Drops,
              (std::vector<std::vector<std::string>>{{"/data/second one.bin", "/data/first.bin"}}));
}

TYPED_TEST(FormContract, MenuItemsShowWhatTheirActionsGiveUnlessSetOnTheItem)
{
    TTestForm& form = *this->Form;
    EXPECT_EQ(TypeParam::MenuCaption(*form.OpenItem), "Open(&O)...");
    EXPECT_EQ(TypeParam::MenuKey(*form.OpenItem), scCtrl + 'O');
    EXPECT_EQ(TypeParam::MenuCaption(*form.HelpItem), "Show help(&H)"); // not the action's "Help"
    EXPECT_EQ(TypeParam::MenuKey(*form.HelpItem), scCtrl + 'H');
    EXPECT_EQ(TypeParam::MenuCaption(*form.Find<TMenuItem>("N1")), "-");
    EXPECT_EQ(TypeParam::MenuCaption(*form.Extension), "Extension(&E)");
    form.Extension->SetCaption("Standard(S)");
    EXPECT_EQ(TypeParam::MenuCaption(*form.Extension), "Standard(S)");
}

TYPED_TEST(FormContract, ShortcutsRunTheirActionsAndItemsRunTheirHandlers)
{
    TTestForm& form = *this->Form;
    TypeParam::Show(form);
    TypeParam::Key(form, scCtrl + 'O'); // on a menu item through its action
    TypeParam::Key(form, scCtrl + 'H'); // the item's own key
    TypeParam::Key(form, scCtrl + 'R'); // on no menu item
    TypeParam::ClickMenuItem(form, *form.Extension);
    EXPECT_EQ(form.Calls, (std::vector<std::string>{"OpenExecute", "HelpExecute", "ResetExecute",
                                                    "ExtensionClick"}));
    // An action runs with itself as sender, a handler of an item with the item.
    EXPECT_EQ(form.Senders[0], form.template Find<TAction>("OpenAction"));
    EXPECT_EQ(form.Senders[3], form.Extension);
}

TYPED_TEST(FormContract, ToolButtonsShowHintsAndRunTheirActions)
{
    TTestForm& form = *this->Form;
    EXPECT_EQ(TypeParam::ToolTip(*form.ToolButton1), "Open File");
    EXPECT_EQ(TypeParam::ToolTip(*form.ToolButton2), "Own hint"); // its own beats the action's
    form.ToolButton2->SetHint("");
    EXPECT_EQ(TypeParam::ToolTip(*form.ToolButton2), "Reset display");
    TypeParam::Show(form);
    TypeParam::Click(*form.ToolButton2);
    EXPECT_EQ(form.Calls, std::vector<std::string>{"ResetExecute"});
}

TYPED_TEST(FormContract, HintsAndTextsGoToTheFirstAutoHintBar)
{
    TTestForm& form = *this->Form;
    form.RightStatusBar->SetSimpleText("right");
    TypeParam::HoverMenuItem(form, *form.OpenItem);
    EXPECT_EQ(form.LeftStatusBar->SimpleText(), "Open File");
    EXPECT_EQ(TypeParam::ShownText(*form.LeftStatusBar), "Open File");
    TypeParam::HoverMenuItem(form, *form.HelpItem); // the item sets no hint: the action's
    EXPECT_EQ(TypeParam::ShownText(*form.LeftStatusBar), "Show Help.");
    EXPECT_EQ(TypeParam::ShownText(*form.RightStatusBar), "right");
}

TYPED_TEST(FormContract, ExceptionsEscapingHandlersAreShownAndGoNoFurther)
{
    TTestForm& form = *this->Form;
    TypeParam::Show(form);
    DragAcceptFiles(&form, true);
    const std::vector<std::pair<const char*, std::function<void()>>> triggers = {
        {"shortcut", [&] { TypeParam::Key(form, scCtrl + 'O'); }},
        {"menu", [&] { TypeParam::ClickMenuItem(form, *form.Extension); }},
        {"tool button", [&] { TypeParam::Click(*form.ToolButton1); }},
        {"pointer",
         [&] { TypeParam::Move(form, 100 + static_cast<int>(this->Messages.size()), 100); }},
        {"drop", [&] { TypeParam::Drop(form, {"/tmp/a"}); }},
        {"paint", [&] { form.Repaint(); }},
    };
    form.Throw = [] { throw Exception("Handler failed."); };
    form.OnPaintBody = form.Throw;
    for (const auto& [name, trigger] : triggers) {
        this->Messages.clear();
        trigger();
        Application->ProcessMessages();
        ASSERT_EQ(this->Messages.size(), 1u) << name;
        EXPECT_EQ(this->Messages[0],
                  (typename TPlatformTest::TMessageBox{"Tolvane Test", "Handler failed."}))
            << name;
    }
    form.Throw = nullptr;
    form.OnPaintBody = nullptr;
}

TYPED_TEST(FormContract, ADialogHasNoMenuRowSizesItsLabelsAndSitsInTheMiddle)
{
    TDialogForm dialog(Application);
    EXPECT_EQ(dialog.Width(), 324);
    EXPECT_EQ(dialog.Height(), 192); // 167 + 2 * 3 + 19, no menu
    EXPECT_EQ(dialog.ClientHeight(), 167);
    const TRect area = Backend().WorkArea();
    EXPECT_EQ(dialog.Left(), area.Left + (area.Width() - 324) / 2);
    EXPECT_EQ(dialog.Top(), area.Top + (area.Height() - 192) / 2);
    auto* comments = dialog.template Find<TLabel>("Comments");
    auto* product = dialog.template Find<TLabel>("ProductName");
    // Labels size themselves: the wrapped one to its width and more than
    // one line, the other to its one line.
    EXPECT_EQ(comments->Width(), 271);
    EXPECT_GT(product->Width(), 0);
    EXPECT_GT(product->Height(), 0);
    EXPECT_GT(comments->Height(), product->Height());
}

TYPED_TEST(FormContract, ShowModalRunsUntilTheDefaultButtonOrCloseAndHidesTheForm)
{
    TDialogForm dialog(Application);
    bool wasVisible = false;
    TypeParam::Later([&] {
        wasVisible = dialog.Visible();
        TypeParam::Key(dialog, 0x0D); // Enter presses the default button
    });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_TRUE(wasVisible);
    EXPECT_FALSE(dialog.Visible());

    // Again, the same box; Close gives mrCancel, and so does the close button.
    TypeParam::Later([&] { dialog.Close(); });
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
    TypeParam::Later([&] { TypeParam::CloseButton(dialog); });
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
    TypeParam::Later([&] { TypeParam::Click(*dialog.template Find<TButton>("OKButton")); });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_FALSE(dialog.Visible());

    // Esc closes it as Close does. Should it not, an Enter half a minute
    // later gives mrOk rather than a box that never closes; once the box has
    // closed, that Enter is not pressed.
    const auto open = std::make_shared<bool>(true);
    TypeParam::Later([&dialog, open] {
        TypeParam::Key(dialog, vkEscape);
        TypeParam::After(30000, [&dialog, open] {
            if (*open)
                TypeParam::Key(dialog, 0x0D);
        });
    });
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
    *open = false;
    EXPECT_FALSE(dialog.Visible());
}

class TBrokenForm : public TForm {
public:
    TBrokenForm(TComponent* owner, const TFormDesc& description, const TMethodTable& methods)
        : TForm(owner)
    {
        ApplyDescription(description, methods);
    }
};

TYPED_TEST(FormContract, DescriptionMistakesThrowAndNameWhatIsWrong)
{
    TMethodTable methods;
    methods.Notify["Known"] = [](TObject*) {};
    const TBytes junk{reinterpret_cast<const unsigned char*>("junk"), 4};
    struct TCase {
        TFormDesc Description;
        const char* Named;
    } cases[] = {
        {{"F", "T", {{"Captoin", "x"}}, {}}, "Captoin"},
        {{"F", "T", {{"ClientWidth", "wide"}}, {}}, "ClientWidth"},
        {{"F", "T", {{"BorderStyle", "bsSizable"}}, {}}, "bsSizable"},
        {{"F", "T", {{"OnPaint", "Missing"}}, {}}, "Missing"},
        {{"F", "T", {{"Menu", "Nothing"}}, {}}, "Nothing"},
        {{"F", "T", {{"Icon", junk}}, {}}, "icon"},
        {{"F", "T", {}, {{"TStatusBarr", "Bar", "", {}}}}, "TStatusBarr"},
        {{"F", "T", {}, {{"TStatusBar", "Bar", "", {{"AutoHnt", true}}}}}, "AutoHnt"},
        {{"F", "T", {}, {{"TStatusBar", "Bar", "", {}}, {"TLabel", "Bar", "", {}}}}, "Bar"},
        {{"F", "T", {}, {{"TToolButton", "B", "", {}}}}, "tool bar"},
        {{"F", "T", {}, {{"TMenuItem", "I", "Nowhere", {}}}}, "Nowhere"},
        {{"F", "T", {}, {{"TAction", "A", "", {{"OnExecute", "Known"}}}}}, "action list"},
        {{"F", "T", {}, {{"TActionList", "L", "", {{"Images", "L"}}}}}, "image list"},
        {{"F",
          "T",
          {},
          {{"TActionList", "L", "", {}}, {"TAction", "A", "L", {{"ShortCut", 16384L + 0xFF}}}}},
         "shortcut"},
        {{"F", "T", {}, {{"TImageList", "I", "", {{"Image1x", TestPng(0)}}}}}, "Image1x"},
        {{"F", "T", {}, {{"TImage", "I", "", {{"Picture", junk}}}}}, "picture"},
        {{"F", "T", {}, {{"TPanel", "P", "Q", {}}, {"TPanel", "Q", "P", {}}}}, "cycle"},
        {{"F", "T", {}, {{"TPanel", "P", "", {{"BevelOuter", "bvDeep"}}}}}, "bvDeep"},
        {{"F", "T", {}, {{"TOpenDialog", "D", "", {}}, {"TLabel", "L", "D", {}}}}, "panel"},
    };
    for (const TCase& c : cases) {
        try {
            TBrokenForm form(Application, c.Description, methods);
            ADD_FAILURE() << "no exception for " << c.Named;
        } catch (const Exception& error) {
            EXPECT_NE(error.Message().find(c.Named), std::string::npos) << error.Message();
        }
    }
    // Nothing of the broken forms is left behind.
    for (TComponent* component : Application->Components())
        EXPECT_EQ(dynamic_cast<TBrokenForm*>(component), nullptr);
}

} // namespace

// ---- Services ----------------------------------------------------------

template <class TSide> class ServicesContract : public TPlatformTest {
protected:
    void SetUp() override
    {
        TPlatformTest::SetUp();
        SetBackend(&TSide::Backend());
        Dir = (std::filesystem::temp_directory_path() /
               ("tolvane-services-" + std::to_string(::getpid())))
                  .string();
        std::filesystem::remove_all(Dir);
        ASSERT_TRUE(std::filesystem::create_directory(Dir));
    }
    void TearDown() override
    {
        std::filesystem::remove_all(Dir);
        Application->HelpFile.clear();
        Application->HelpFolders.clear();
        SetBackend(nullptr);
        TPlatformTest::TearDown();
    }
    std::string Dir;
};

TYPED_TEST_SUITE(ServicesContract, TSides, TSideNames);

TYPED_TEST(ServicesContract, TheClipboardTakesPlainTextOrRefusesAndKeepsWhatItHad)
{
    Clipboard()->SetTextBuf("/data/x.bin");
    EXPECT_EQ(TypeParam::ClipboardText(), "/data/x.bin");
    TestSeams().Clipboard = [](const std::string&) { return false; };
    EXPECT_THROW(Clipboard()->SetTextBuf("/other"), Exception);
    TestSeams().Clipboard = nullptr;
    EXPECT_EQ(TypeParam::ClipboardText(), "/data/x.bin");
}

TYPED_TEST(ServicesContract, HelpIsFoundByItsPathOrInTheDataFolderAndAMissingFileIsSaid)
{
    const std::string name = "TolvaneContract" + std::to_string(::getpid()) + ".hlp";
    const std::string path = (std::filesystem::path(this->Dir) / name).string();
    std::ofstream(path) << "<html><body>Contents</body></html>";
    std::vector<std::string> resolved;
    TestSeams().Help = [&](const std::string& found, const std::string&, int, long) {
        resolved.push_back(found);
    };
    Application->HelpFolders = {this->Dir};
    struct TCase {
        std::string HelpFile, Found;
    } cases[] = {
        {path, path}, // a path: as it is
        {name, path}, // a bare name: in the data folder
        {(std::filesystem::path(this->Dir) / "missing.hlp").string(), ""},
        {"missing.hlp", ""},
        {"", ""},
    };
    for (const TCase& c : cases) {
        resolved.clear();
        Application->HelpFile = c.HelpFile;
        EXPECT_EQ(Application->HelpCommand(3, 0), !c.Found.empty()) << c.HelpFile;
        EXPECT_EQ(resolved, std::vector<std::string>{c.Found}) << c.HelpFile;
    }
    // Without the seam the user is told.
    TestSeams().Help = nullptr;
    Application->HelpFile = "missing.hlp";
    EXPECT_FALSE(Application->HelpCommand(3, 0));
    EXPECT_EQ(this->MessageTexts(),
              std::vector<std::string>{"The help file \"missing.hlp\" was not found."});
}
