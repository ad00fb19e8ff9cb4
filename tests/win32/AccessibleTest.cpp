// The main window as a Windows screen reader meets it, in the test's own
// process under Wine: its client object through oleacc (the tables, their
// rows and cells, their roles, names and places), and the focus events
// that the keyboard cursor raises, through a WinEvent hook.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Tolvane.h"
#include "platform/testing/TestSeams.h"
#include "platform/win32/Win32Peers.h"

// After windows.h, which they build on.
#include <commctrl.h>
#include <oleacc.h>
#include <shlobj.h>

namespace {

std::string Narrow(BSTR text)
{
    if (!text)
        return {};
    const int length = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), length, nullptr, nullptr);
    narrow.resize(narrow.size() - 1);
    ::SysFreeString(text);
    return narrow;
}

VARIANT Self()
{
    VARIANT self;
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    return self;
}

// An accessible object with its child id, as oleacc gives them.
struct TObject {
    IAccessible* Object = nullptr;
    VARIANT Child = Self();

    long Role() const
    {
        VARIANT role;
        ::VariantInit(&role);
        if (Object->get_accRole(Child, &role) != S_OK || role.vt != VT_I4)
            return -1;
        return role.lVal;
    }
    std::string Name() const
    {
        BSTR name = nullptr;
        Object->get_accName(Child, &name);
        return Narrow(name);
    }
    long State() const
    {
        VARIANT state;
        ::VariantInit(&state);
        Object->get_accState(Child, &state);
        return state.vt == VT_I4 ? state.lVal : 0;
    }
    RECT Location() const
    {
        LONG left = 0, top = 0, width = 0, height = 0;
        Object->accLocation(&left, &top, &width, &height, Child);
        return {left, top, left + width, top + height};
    }
};

// The children of an object as AccessibleChildren gives them: objects of
// their own (held here until the list goes) or child ids of the parent.
class TChildren {
public:
    explicit TChildren(IAccessible* parent)
    {
        LONG count = 0;
        parent->get_accChildCount(&count);
        std::vector<VARIANT> found(static_cast<std::size_t>(count));
        LONG obtained = 0;
        if (count > 0 && SUCCEEDED(::AccessibleChildren(parent, 0, count, found.data(), &obtained)))
            found.resize(static_cast<std::size_t>(obtained));
        else
            found.clear();
        for (VARIANT& child : found) {
            TObject object;
            if (child.vt == VT_DISPATCH && child.pdispVal) {
                child.pdispVal->QueryInterface(IID_IAccessible,
                                               reinterpret_cast<void**>(&object.Object));
                child.pdispVal->Release();
            } else if (child.vt == VT_I4) {
                parent->AddRef();
                object.Object = parent;
                object.Child = child;
            }
            if (object.Object)
                List.push_back(object);
        }
    }
    ~TChildren()
    {
        for (TObject& child : List)
            child.Object->Release();
    }
    TChildren(const TChildren&) = delete;
    TChildren& operator=(const TChildren&) = delete;
    std::vector<TObject> List;
};

// The focus events of the test's own process, as a screen reader hears
// them: the child id each carries, and the role and name of the object that
// oleacc finds for it. Out of context: delivered while the thread takes
// messages.
struct TFocusEvent {
    LONG ObjectId, ChildId;
    long Role;
    std::string Name;
};
std::vector<TFocusEvent>* HeardFocus = nullptr;

void CALLBACK OnFocus(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD)
{
    if (!HeardFocus)
        return;
    IAccessible* found = nullptr;
    VARIANT id;
    ::VariantInit(&id);
    TFocusEvent event{object, child, -1, ""};
    if (SUCCEEDED(::AccessibleObjectFromEvent(window, static_cast<DWORD>(object),
                                              static_cast<DWORD>(child), &found, &id)) &&
        found) {
        const TObject heard{found, id};
        event.Role = heard.Role();
        event.Name = heard.Name();
        found->Release();
    }
    HeardFocus->push_back(event);
}

class Win32Accessible : public testing::Test {
protected:
    void SetUp() override
    {
        TestSeams() = {};
        Application->Initialize();
        Form = new TTolvaneForm(Application);
        Form->Show();
        Turn();
        Window = Win32PeerOf(*Form).Window;
        Dir = std::filesystem::temp_directory_path() /
              ("tolvane-msaa-" + std::to_string(::GetCurrentProcessId()));
        std::filesystem::create_directories(Dir);
        const std::filesystem::path file = Dir / "keys.bin";
        std::ofstream(file, std::ios::binary) << std::string("AAB\0", 4);
        Form->OpenTheSelectedFile(file.string());
        Turn();
        ASSERT_TRUE(Form->FileLoaded);
        // The real pointer rests where nothing is; pointer messages stand
        // for its movements below.
        POINT rest{241, 31};
        ::ClientToScreen(Window, &rest);
        ::SetCursorPos(rest.x, rest.y);
        Turn();
    }
    void TearDown() override
    {
        delete Form;
        Turn();
        TestSeams() = {};
        std::error_code ignored;
        std::filesystem::remove_all(Dir, ignored);
    }
    static void Turn()
    {
        for (int i = 0; i < 5; ++i)
            Application->ProcessMessages();
    }
    std::string StatusText(const TStatusBar& bar)
    {
        const HWND control = static_cast<TWin32ControlPeer*>(bar.Peer())->Window;
        char text[256] = {};
        ::SendMessageA(control, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
        return text;
    }
    // The client object oleacc finds for the window.
    IAccessible* Client()
    {
        IAccessible* client = nullptr;
        EXPECT_EQ(::AccessibleObjectFromWindow(Window, static_cast<DWORD>(OBJID_CLIENT),
                                               IID_IAccessible, reinterpret_cast<void**>(&client)),
                  S_OK);
        return client;
    }

    TTolvaneForm* Form = nullptr;
    HWND Window = nullptr;
    std::filesystem::path Dir;
};

// Each grid is a table of rows of cells, in the order of the keyboard's
// Tab; each cell is named with the text the pointer gives over it (the
// left status bar's, or the right one's where a count of 0 leaves the left
// empty) and lies where the pointer gives it, where the client object's hit
// test finds it.
TEST_F(Win32Accessible, TheGridsAreTablesOfRowsOfCellsNamedAsThePointerNamesThem)
{
    IAccessible* client = Client();
    ASSERT_NE(client, nullptr);
    const TObject self{client, Self()};
    EXPECT_EQ(self.Role(), ROLE_SYSTEM_CLIENT);
    TChildren children(client);
    std::vector<std::string> tables;
    for (const TObject& child : children.List)
        if (child.Role() == ROLE_SYSTEM_TABLE)
            tables.push_back(child.Name());
    const std::vector<std::string> expected{"Path", "Byte values", "Columns (low nibble)",
                                            "Rows (high nibble)", "Bit positions"};
    EXPECT_EQ(tables, expected);

    // The header tables' cells are headers.
    struct TShape {
        const char* Name;
        int Columns, Rows;
        long CellRole;
    };
    int checked = 0;
    for (const TShape& shape : {TShape{"Byte values", 16, 16, ROLE_SYSTEM_CELL},
                                {"Columns (low nibble)", 16, 1, ROLE_SYSTEM_COLUMNHEADER},
                                {"Rows (high nibble)", 1, 16, ROLE_SYSTEM_ROWHEADER},
                                {"Bit positions", 1, 8, ROLE_SYSTEM_CELL}}) {
        SCOPED_TRACE(shape.Name);
        const TObject* table = nullptr;
        for (const TObject& child : children.List)
            if (child.Role() == ROLE_SYSTEM_TABLE && child.Name() == shape.Name)
                table = &child;
        ASSERT_NE(table, nullptr);
        TChildren rows(table->Object);
        ASSERT_EQ(rows.List.size(), static_cast<std::size_t>(shape.Rows));
        for (int r = 0; r < shape.Rows; ++r) {
            const TObject& row = rows.List[static_cast<std::size_t>(r)];
            EXPECT_EQ(row.Role(), ROLE_SYSTEM_ROW);
            EXPECT_EQ(row.State() & STATE_SYSTEM_FOCUSABLE, 0) << "row " << r;
            TChildren cells(row.Object);
            ASSERT_EQ(cells.List.size(), static_cast<std::size_t>(shape.Columns));
            for (int c = 0; c < shape.Columns; ++c) {
                const TObject& cell = cells.List[static_cast<std::size_t>(c)];
                EXPECT_EQ(cell.Role(), shape.CellRole);
                EXPECT_NE(cell.State() & STATE_SYSTEM_FOCUSABLE, 0);
                // The pointer in the middle of where the cell says it lies.
                const RECT place = cell.Location();
                POINT middle{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
                // The client object finds the same cell there.
                VARIANT hit;
                ::VariantInit(&hit);
                ASSERT_EQ(client->accHitTest(middle.x, middle.y, &hit), S_OK);
                ASSERT_EQ(hit.vt, VT_DISPATCH);
                TObject found;
                hit.pdispVal->QueryInterface(IID_IAccessible,
                                             reinterpret_cast<void**>(&found.Object));
                hit.pdispVal->Release();
                ASSERT_NE(found.Object, nullptr);
                EXPECT_EQ(found.Name(), cell.Name());
                found.Object->Release();
                ::ScreenToClient(Window, &middle);
                ::SendMessageA(Window, WM_MOUSEMOVE, 0, MAKELPARAM(middle.x, middle.y));
                Turn();
                std::string said = StatusText(*Form->LeftStatusBar);
                if (said.empty())
                    said = StatusText(*Form->RightStatusBar);
                EXPECT_EQ(cell.Name(), said) << "column " << c << ", row " << r;
                EXPECT_FALSE(said.empty()) << "column " << c << ", row " << r;
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 256 + 16 + 16 + 8);
    // The rows of the byte values are named by the row header's cells,
    // never by the row's own cells.
    const TObject* bytes = nullptr;
    for (const TObject& child : children.List)
        if (child.Name() == "Byte values")
            bytes = &child;
    ASSERT_NE(bytes, nullptr);
    TChildren rows(bytes->Object);
    ASSERT_EQ(rows.List.size(), 16u);
    EXPECT_EQ(rows.List[4].Name(), "This row contains 3 bytes.");
    EXPECT_EQ(rows.List[1].Name(), "0001 xxxx");
    client->Release();
}

// Every move of the keyboard cursor is a focus event on the client object
// whose child id is the cell reached: the one cell, by its name, never a
// row; the window's tables answer for it as for any other child.
TEST_F(Win32Accessible, EveryMoveOfTheKeyboardCursorIsAFocusEventOnTheCellReached)
{
    std::vector<TFocusEvent> heard;
    HeardFocus = &heard;
    const HWINEVENTHOOK hook =
        ::SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, OnFocus,
                          ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    struct TCase {
        std::vector<WPARAM> Keys;
        const char* Name;
        long Role; // of the cell reached; the ones on the way are cells or headers
    };
    const std::vector<TCase> cases{
        {{VK_DOWN}, "The byte 00 appears 1 time.", ROLE_SYSTEM_CELL},
        {{VK_DOWN}, "0001 0000", ROLE_SYSTEM_CELL},
        {{VK_END}, "1111 1111", ROLE_SYSTEM_CELL},
        {{VK_HOME}, "The byte 00 appears 1 time.", ROLE_SYSTEM_CELL},
        {{VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT},
         "The byte 41 appears 2 times.",
         ROLE_SYSTEM_CELL},
        {{VK_TAB, VK_RIGHT}, "This column contains 2 bytes.", ROLE_SYSTEM_COLUMNHEADER},
        {{VK_TAB, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN},
         "This row contains 3 bytes.",
         ROLE_SYSTEM_ROWHEADER},
        {{VK_TAB, VK_DOWN}, "The bit # 1 is set in 3 bytes.", ROLE_SYSTEM_CELL},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        heard.clear();
        for (WPARAM key : c.Keys)
            ::PostMessageA(Window, WM_KEYDOWN, key, 1);
        for (int i = 0; i < 20 && heard.size() < c.Keys.size(); ++i)
            Turn();
        // One event per key, each on a cell.
        ASSERT_EQ(heard.size(), c.Keys.size());
        for (const TFocusEvent& event : heard) {
            EXPECT_EQ(event.ObjectId, OBJID_CLIENT);
            EXPECT_TRUE(event.Role == ROLE_SYSTEM_CELL || event.Role == ROLE_SYSTEM_COLUMNHEADER ||
                        event.Role == ROLE_SYSTEM_ROWHEADER)
                << event.Name << ": role " << event.Role;
        }
        EXPECT_EQ(heard.back().Role, c.Role);
        const TKeyboardCursor& cursor = Form->KeyboardCursor;
        const int table = Form->CursorTables.TableOf(cursor.Cell.Grid);
        EXPECT_EQ(heard.back().ChildId,
                  TWin32AccessibleTables::CellChildId(table, cursor.Cell.Column, cursor.Cell.Row));
        EXPECT_EQ(heard.back().Name, c.Name);
    }
    ::UnhookWinEvent(hook);
    HeardFocus = nullptr;
}

} // namespace
