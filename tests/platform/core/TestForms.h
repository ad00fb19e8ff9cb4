/*
 * Builds in memory the forms and pictures the tests run against. TestPng assembles a complete PNG
 * through the helpers in test_png, and the descriptions carry its result as picture properties.
 * Both form classes hand a description to ApplyDescription; TTestForm adds a method table that
 * ties the handler names in its description to lambdas. Those lambdas, and Dispatch for dropped
 * files, record what happened in public members of the form, which a test reads afterwards. A test
 * can set Throw or OnPaintBody to make handlers fail or do extra work.
 */
#pragma once
// A small form built from a description like the program's own windows, a
// dialog like the About box, and the pictures they show; no toolkit in it,
// so that every backend's tests build the same forms.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/ShellApi.h"

namespace test_png {

// CRC-32 as PNG chunks need it, worked out bit by bit with no table, which is fast enough for
// images this small. Empty input gives 0, as the start value is simply inverted again.
inline std::uint32_t Crc(const unsigned char* bytes, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        // The subtraction turns the low bit into a mask: 1 becomes 0xFFFFFFFF and lets the
        // polynomial through, 0 stays 0 and leaves a plain shift.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Appends the most significant byte first, the order PNG and the zlib checksum use: 16 becomes 00
// 00 00 10.
inline void PutBig(std::vector<unsigned char>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

// Appends one PNG chunk: length, type, data, checksum. The type must point to at least four
// characters, as exactly four are copied.
inline void Chunk(std::vector<unsigned char>& out, const char* type,
                  const std::vector<unsigned char>& data)
{
    // The length counts the data alone, so IEND, which has none, gets 0.
    PutBig(out, static_cast<std::uint32_t>(data.size()));
    // Taken after the length is written, because the checksum covers the type and the data but not
    // the length.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBig(out, Crc(out.data() + start, out.size() - start));
}

} // namespace test_png

// PNG data of a 16 x 16 image in one colour (0xAARRGGBB), kept for the
// process's life as a description keeps pointers to its data. The pixels
// go uncompressed, in one stored deflate block.
inline TBytes TestPng(std::uint32_t argb)
{
    using namespace test_png;
    constexpr int Side = 16;
    // The raw image: each row is a filter byte and 16 pixels of 4 bytes, 65 bytes in all, so 16
    // rows make 1040 bytes.
    std::vector<unsigned char> rows;
    for (int y = 0; y < Side; ++y) {
        rows.push_back(0); // no filter
        for (int x = 0; x < Side; ++x)
            for (const int shift : {16, 8, 0, 24}) // R, G, B, A
                rows.push_back(static_cast<unsigned char>(argb >> shift));
    }
    // Two bytes of zlib header, then 0x01, which marks the deflate block as the last one and as
    // stored.
    std::vector<unsigned char> zlib{0x78, 0x01, 0x01};
    // A stored block holds at most 65535 bytes, so this cast limits Side: 128 would already need
    // 128 * 513 = 65664 bytes.
    const auto length = static_cast<std::uint16_t>(rows.size());
    // The block header holds the length and then its complement, low byte first: 1040 is 0x0410,
    // written 10 04, and its complement 0xFBEF is written EF FB.
    for (const std::uint16_t half : {length, static_cast<std::uint16_t>(~length)}) {
        zlib.push_back(static_cast<unsigned char>(half & 0xFF));
        zlib.push_back(static_cast<unsigned char>(half >> 8));
    }
    zlib.insert(zlib.end(), rows.begin(), rows.end());
    // Adler-32 over the uncompressed rows, which ends a zlib stream. The first sum starts at 1,
    // and taking the remainder at each step keeps both sums below 65521, so each fits in 16 bits.
    std::uint32_t a = 1, b = 0;
    for (const unsigned char byte : rows) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // Unlike the block length above, the checksum goes high byte first.
    PutBig(zlib, (b << 16) | a);

    std::vector<unsigned char> header;
    PutBig(header, Side);
    PutBig(header, Side);
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, no interlace

    // Each call adds an entry, even for a colour made before. The bytes sit behind a unique_ptr,
    // so growth of this list does not move them and pointers handed out earlier stay valid.
    static std::vector<std::unique_ptr<std::vector<unsigned char>>> kept;
    auto png = std::make_unique<std::vector<unsigned char>>(
        std::vector<unsigned char>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
    Chunk(*png, "IHDR", header);
    Chunk(*png, "IDAT", zlib);
    Chunk(*png, "IEND", {});
    kept.push_back(std::move(png));
    return {kept.back()->data(), kept.back()->size()};
}

// One recorded pointer move. Equality compares the shift state and both coordinates, so whole
// lists of moves can be compared at once.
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
        // The method table at the end is empty because no property here names a handler.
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
                {"Picture", TestPng(0xFF010203u)}}}}},
            {});
    }
};

class TTestForm : public TForm {
public:
    // The recording members are already constructed when this body runs, so a handler called while
    // the description is applied could write to them. The lookups must come after
    // ApplyDescription, which creates the components they find.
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

    // Static, as it needs no form. The third field of a component names its parent, and an empty
    // one stands for the form itself. Components refer to each other by name, often ahead of the
    // entry meant: the tool bar names ImageList1, which comes near the end.
    static TFormDesc Description()
    {
        // The Ctrl bit of a shortcut value, added to the key's character code: ctrl + 'O' is 16384
        // + 79 = 16463.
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
             {"Icon", TestPng(0xFF0000FFu)},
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
                 {{"Width", 16L}, {"Height", 16L}, {"Image0", TestPng(0xFFFF0000u)},
                  {"Image1", TestPng(0xFF00FF00u)}}},
                {"TOpenDialog", "OpenDialog", "", {{"Filter", "*.*"}}},
            }};
    }

    // The keys must match the handler names in Description. The lambdas capture this form, so the
    // table must not be used after the form is gone.
    TMethodTable Methods()
    {
        // Makes a handler that logs its name and sender. It logs before it throws, so a failing
        // call still shows up in Calls and Senders.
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
        // Paints are counted apart from Calls, since a repaint can come at any time and would
        // upset tests that compare Calls exactly.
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

    // Records the paths of a file drop and passes every other message on to TForm.
    void Dispatch(TMessage& message) override
    {
        if (message.Msg != WM_DROPFILES)
            return TForm::Dispatch(message);
        const HDROP drop = message.WParam;
        std::vector<std::string> names;
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        const unsigned count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
        for (unsigned i = 0; i < count; ++i) {
            // Without a buffer the call returns the length of the name, not counting the
            // terminator. For "/tmp/a" the string gets 6 characters and the next call is told 7,
            // so the terminator lands on the string's own closing null.
            std::string name(DragQueryFile(drop, i, nullptr, 0), '\0');
            DragQueryFile(drop, i, name.data(), static_cast<unsigned>(name.size() + 1));
            names.push_back(name);
        }
        Drops.push_back(names);
        // The handle is released after its last use but before Throw runs; otherwise an exception
        // would skip the release.
        DragFinish(drop);
        if (Throw)
            Throw();
    }

    // Shortcuts to components of the description, set once in the constructor. This class does not
    // delete them.
    TStatusBar* LeftStatusBar;
    TStatusBar* RightStatusBar;
    TToolButton* ToolButton1;
    TToolButton* ToolButton2;
    TMenuItem* OpenItem;
    TMenuItem* HelpItem;
    TMenuItem* Extension;

    int Paints = 0;
    // Runs inside the paint handler, after the count; an empty function is skipped.
    std::function<void()> OnPaintBody;
    std::function<void()> Throw; // makes every handler but paint throw
    // Calls and Senders grow together, so the same index in both describes the same call.
    std::vector<std::string> Calls;
    std::vector<TObject*> Senders;
    std::vector<TMouseMove> Moves;
    // One entry for each drop, holding its paths in the order they were queried.
    std::vector<std::vector<std::string>> Drops;
};
