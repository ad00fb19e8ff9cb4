// The accessible objects of a form's client area: plain COM objects of our
// own, made anew for every question and answering from the form's
// description at the moment they are asked.
#include "platform/win32/Win32Accessible.h"

#include <algorithm>
#include <string>
#include <vector>

// After windows.h, which they build on.
#include <oleacc.h>

// What the objects share with the form's peer; outlives the peer as long as
// a screen reader holds an object.
struct TWin32AccessibleState {
    // Null once the owning TWin32AccessibleTables is destroyed; Alive() then fails for every
    // object still held.
    HWND Window = nullptr;
    // Not owned. Null while the form has no tables described, so it is tested before use wherever
    // a client object can get to it.
    TAccessibleTables* Source = nullptr;
    // The cell with the keyboard, as last told by Focus(); a FocusTable of -1 means no cell has
    // it, and the other two then mean nothing.
    int FocusTable = -1, FocusColumn = 0, FocusRow = 0;
};

namespace {

using TState = std::shared_ptr<TWin32AccessibleState>;

// The levels of the tree from the top down: the client area holds tables, a table holds rows and a
// row holds cells. Child windows of the form appear beside the tables, but with the system's own
// objects.
enum class TKind { Client, Table, Row, Cell };

// Gives a new string that the receiver of the out parameter must free, or nullptr for empty text,
// which the name and description methods turn into S_FALSE.
BSTR ToBstr(const std::string& text)
{
    if (text.empty())
        return nullptr;
    // The first call only measures: the UTF-16 length can differ from the byte count. No
    // terminator is counted, as the source length is given, and SysAllocStringLen adds its own.
    const int length =
        ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          length);
    return ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// The visible child windows of the form's window (status bars, tool bar),
// in their order.
std::vector<HWND> ChildWindows(HWND window)
{
    // Read afresh on each call, so the child ids built on this list shift when a child window is
    // shown or hidden.
    std::vector<HWND> children;
    for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (::IsWindowVisible(child))
            children.push_back(child);
    return children;
}

// One object of the tree, known only by its kind and its indices, with no text or rectangle of its
// own. It shares State_ with the form's side, so it can outlive the form and then answers with
// E_FAIL instead of reaching for tables that are gone. Methods that read the tables call Alive()
// first, because an index that was good when the object was made may not be now.
class TNode : public IAccessible {
public:
    // Indices that a kind does not use keep a filler value: a client has table -1, and a row has
    // column 0.
    TNode(TState state, TKind kind, int table = -1, int column = 0, int row = 0)
        : State_(std::move(state)), Kind_(kind), Table_(table), Column_(column), Row_(row)
    {
    }
    virtual ~TNode() = default;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // IAccessible derives from IDispatch and that from IUnknown, so one pointer serves all
        // three. Any other interface is refused with a null result, as COM requires.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IAccessible) {
            *object = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++References_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is copied first because the object, and References_ with it, is gone after the
        // delete.
        const ULONG left = --References_;
        if (left == 0)
            delete this;
        return left;
    }

    // IDispatch: screen readers call the methods directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        // A count of 0 says that there is no type information, which agrees with the E_NOTIMPL of
        // the other three IDispatch methods.
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override;
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override;
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override;
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override;
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override;
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override;
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override;
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override;
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override;
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override;
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override;
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override;
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override;
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override;
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override;
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override;
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override;
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override;
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    // The object a child id names, with a reference; nullptr when none.
    // CHILDID_SELF is this object.
    IAccessible* Resolve(const VARIANT& child);
    // Whether what this object stands for is still on the form.
    bool Alive() const;
    bool HasFocus() const;
    TRect Rect() const;
    // The new object starts with one reference, which passes to whoever receives the pointer; no
    // AddRef is needed when it is stored in an out parameter.
    static IDispatch* Make(const TState& state, TKind kind, int table, int column = 0, int row = 0)
    {
        return new TNode(state, kind, table, column, row);
    }

    TState State_;
    TKind Kind_;
    int Table_, Column_, Row_;
    // Starts at 1 for the creator, so a new object needs exactly one Release from its first owner.
    ULONG References_ = 1;
};

// A variant of another type is not self either; it then goes to Resolve, which turns it away.
bool IsSelf(const VARIANT& child)
{
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// Checks from the outside in: the window, then the table, then the row and column. After a table
// shrinks from 5 rows to 3, an object held for row index 4 fails here, while one for row index 2
// goes on and describes whatever is in that row now.
bool TNode::Alive() const
{
    TAccessibleTables* source = State_->Source;
    if (!State_->Window || !::IsWindow(State_->Window))
        return false;
    // The client area needs no tables to exist, so it is alive even when Source is null. Code that
    // handles a client must therefore test Source itself.
    if (Kind_ == TKind::Client)
        return true;
    if (!source || Table_ < 0 || Table_ >= source->TableCount())
        return false;
    if (Kind_ == TKind::Row || Kind_ == TKind::Cell)
        if (Row_ >= source->RowCount(Table_))
            return false;
    if (Kind_ == TKind::Cell && Column_ >= source->ColumnCount(Table_))
        return false;
    return true;
}

// Needs both the remembered cell and the real keyboard focus on the form's window: when the focus
// moves to another window, the cell is still remembered but not reported as focused.
bool TNode::HasFocus() const
{
    return Kind_ == TKind::Cell && State_->FocusTable == Table_ && State_->FocusColumn == Column_ &&
           State_->FocusRow == Row_ && ::GetFocus() == State_->Window;
}

// The object's rectangle in client pixels. Call it only after Alive() has succeeded, since it uses
// Source and the indices unchecked.
TRect TNode::Rect() const
{
    // Handled before Source is dereferenced, because a client may have none.
    if (Kind_ == TKind::Client) {
        RECT client{};
        ::GetClientRect(State_->Window, &client);
        return {0, 0, client.right, client.bottom};
    }
    TAccessibleTables& source = *State_->Source;
    switch (Kind_) {
    case TKind::Client:
        break;
    case TKind::Table:
        return source.TableRect(Table_);
    // The source has no rectangle for a row, so it is the union of its cells: (0,10,50,30) and
    // (50,10,90,30) give (0,10,90,30). The first cell replaces the empty start value, which would
    // otherwise pull the union to the origin. A row without columns stays empty.
    case TKind::Row: {
        TRect row{};
        for (int column = 0; column < source.ColumnCount(Table_); ++column) {
            const TRect cell = source.CellRect(Table_, column, Row_);
            row = column == 0
                      ? cell
                      : TRect{std::min(row.Left, cell.Left), std::min(row.Top, cell.Top),
                              std::max(row.Right, cell.Right), std::max(row.Bottom, cell.Bottom)};
        }
        return row;
    }
    case TKind::Cell:
        return source.CellRect(Table_, Column_, Row_);
    }
    return {};
}

// Both ways out with an object hand over one reference, so OnChild can release its target without
// knowing whether it is this object or a child.
IAccessible* TNode::Resolve(const VARIANT& child)
{
    if (child.vt != VT_I4)
        return nullptr;
    if (child.lVal == CHILDID_SELF) {
        AddRef();
        return this;
    }
    IDispatch* dispatch = nullptr;
    // A child may be a window's system object, so it is asked for IAccessible and not cast. If it
    // refuses, accessible is null and OnChild reports E_INVALIDARG.
    if (get_accChild(child, &dispatch) != S_OK || !dispatch)
        return nullptr;
    IAccessible* accessible = nullptr;
    dispatch->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&accessible));
    // Drops the reference from get_accChild; the one gained by QueryInterface keeps the object
    // alive for the caller.
    dispatch->Release();
    return accessible;
}

// Runs call on the object a child id names: this one, or a child of its own.
template <class TCall> HRESULT OnChild(IAccessible* target, TCall call)
{
    // Also the answer for an unknown child id, a variant that is not VT_I4, or a failed
    // get_accChild.
    if (!target)
        return E_INVALIDARG;
    // The target is asked about itself. Passing the original id on would make it look for a child
    // of that number among its own children.
    VARIANT me;
    me.vt = VT_I4;
    me.lVal = CHILDID_SELF;
    const HRESULT result = call(target, me);
    target->Release();
    return result;
}

// Climbs one level by dropping an index: a cell gives its row, a row its table, a table the
// client. The client's parent is the system's object for the window itself, which joins this tree
// to the rest of the desktop's.
HRESULT TNode::get_accParent(IDispatch** parent)
{
    if (!parent)
        return E_POINTER;
    *parent = nullptr;
    if (!Alive())
        return E_FAIL;
    switch (Kind_) {
    case TKind::Client:
        return ::AccessibleObjectFromWindow(State_->Window, static_cast<DWORD>(OBJID_WINDOW),
                                            IID_IDispatch, reinterpret_cast<void**>(parent));
    case TKind::Table:
        *parent = Make(State_, TKind::Client, -1);
        return S_OK;
    case TKind::Row:
        *parent = Make(State_, TKind::Table, Table_);
        return S_OK;
    case TKind::Cell:
        *parent = Make(State_, TKind::Row, Table_, 0, Row_);
        return S_OK;
    }
    return E_FAIL;
}

// The counts must agree with the ids that get_accChild accepts, as a screen reader walks from 1 to
// this number.
HRESULT TNode::get_accChildCount(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    if (!Alive())
        return E_FAIL;
    TAccessibleTables* source = State_->Source;
    switch (Kind_) {
    case TKind::Client:
        *count = static_cast<LONG>(ChildWindows(State_->Window).size()) +
                 (source ? source->TableCount() : 0);
        break;
    case TKind::Table:
        *count = source->RowCount(Table_);
        break;
    case TKind::Row:
        *count = source->ColumnCount(Table_);
        break;
    case TKind::Cell:
        break;
    }
    return S_OK;
}

// Turns a 1-based child id into an object with 0-based indices. On a client, ids run over the
// visible child windows, then the tables; ids from 0x10000 up name a cell directly.
HRESULT TNode::get_accChild(VARIANT child, IDispatch** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (child.vt != VT_I4)
        return E_INVALIDARG;
    if (!Alive())
        return E_FAIL;
    TAccessibleTables* source = State_->Source;
    const LONG id = child.lVal;
    switch (Kind_) {
    case TKind::Client: {
        // The table is stored plus one above bit 16, so that even table 0 stays clear of the plain
        // ids; row and column take 8 bits each. Id 0x20203 is table 1, row 2, column 3. Tested
        // before the plain ids, and checked against the present sizes because the event may be
        // older than the last change.
        if (id >= 0x10000 && source) {
            // A cell by the child id that focus events carry.
            const int table = (id >> 16) - 1, row = (id >> 8) & 0xFF, column = id & 0xFF;
            if (table >= source->TableCount() || row >= source->RowCount(table) ||
                column >= source->ColumnCount(table))
                return E_INVALIDARG;
            *object = Make(State_, TKind::Cell, table, column, row);
            return S_OK;
        }
        const std::vector<HWND> windows = ChildWindows(State_->Window);
        const LONG windowCount = static_cast<LONG>(windows.size());
        // With 2 windows and 3 tables, ids 1 and 2 are the windows and 3 to 5 the tables; id 4
        // gives table 4 - 2 - 1 = 1.
        if (id >= 1 && id <= windowCount)
            return ::AccessibleObjectFromWindow(windows[static_cast<std::size_t>(id - 1)],
                                                static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                                reinterpret_cast<void**>(object));
        if (source && id > windowCount && id <= windowCount + source->TableCount()) {
            *object = Make(State_, TKind::Table, static_cast<int>(id - windowCount - 1));
            return S_OK;
        }
        return E_INVALIDARG;
    }
    case TKind::Table:
        if (id < 1 || id > source->RowCount(Table_))
            return E_INVALIDARG;
        *object = Make(State_, TKind::Row, Table_, 0, static_cast<int>(id - 1));
        return S_OK;
    case TKind::Row:
        if (id < 1 || id > source->ColumnCount(Table_))
            return E_INVALIDARG;
        *object = Make(State_, TKind::Cell, Table_, static_cast<int>(id - 1), Row_);
        return S_OK;
    // Cells are the leaves, so no id is valid here.
    case TKind::Cell:
        return E_INVALIDARG;
    }
    return E_INVALIDARG;
}

// Another child's name is asked of that child's object; the rest handles this object. An empty
// name is reported as S_FALSE with a null string.
HRESULT TNode::get_accName(VARIANT child, BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    if (!IsSelf(child))
        return OnChild(Resolve(child), [&](IAccessible* target, VARIANT me) {
            return target->get_accName(me, name);
        });
    if (!Alive())
        return E_FAIL;
    std::string text;
    if (Kind_ == TKind::Client) {
        // Room for 255 bytes and the terminator; a longer caption is cut off there.
        char title[256] = {};
        ::GetWindowTextA(State_->Window, title, sizeof title);
        text = title;
    }
    TAccessibleTables* source = State_->Source;
    switch (Kind_) {
    case TKind::Client:
        break;
    case TKind::Table:
        text = source->TableName(Table_);
        break;
    case TKind::Row: {
        // A row is named by the cell of another table that heads it, if
        // any: not by its cells, so that a screen reader entering it speaks
        // no whole row.
        const TAccessibleCell header = source->RowHeaderCell(Table_, 0, Row_);
        // The header must be in another table: one in this table is a cell of the row itself, and
        // the screen reader would speak it twice, as row and as cell.
        if (header.Table >= 0 && header.Table != Table_)
            text = source->CellName(header.Table, header.Column, header.Row);
        break;
    }
    case TKind::Cell:
        text = source->CellName(Table_, Column_, Row_);
        break;
    }
    *name = ToBstr(text);
    return *name ? S_OK : S_FALSE;
}

// Cells give their text as the name, so there is no separate value to read, whichever child is
// asked for.
HRESULT TNode::get_accValue(VARIANT child, BSTR* value)
{
    if (!value)
        return E_POINTER;
    *value = nullptr;
    (void)child;
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT TNode::get_accDescription(VARIANT child, BSTR* description)
{
    if (!description)
        return E_POINTER;
    *description = nullptr;
    if (!IsSelf(child))
        return OnChild(Resolve(child), [&](IAccessible* target, VARIANT me) {
            return target->get_accDescription(me, description);
        });
    if (!Alive())
        return E_FAIL;
    // Only cells are described; the other kinds leave the string null and return S_FALSE.
    if (Kind_ == TKind::Cell)
        *description = ToBstr(State_->Source->CellDescription(Table_, Column_, Row_));
    return *description ? S_OK : S_FALSE;
}

HRESULT TNode::get_accRole(VARIANT child, VARIANT* role)
{
    if (!role)
        return E_POINTER;
    // Set before anything can fail, so that the caller never finds an uninitialised variant.
    role->vt = VT_EMPTY;
    if (!IsSelf(child))
        return OnChild(Resolve(child), [&](IAccessible* target, VARIANT me) {
            return target->get_accRole(me, role);
        });
    if (!Alive())
        return E_FAIL;
    role->vt = VT_I4;
    switch (Kind_) {
    case TKind::Client:
        role->lVal = ROLE_SYSTEM_CLIENT;
        break;
    case TKind::Table:
        role->lVal = ROLE_SYSTEM_TABLE;
        break;
    case TKind::Row:
        role->lVal = ROLE_SYSTEM_ROW;
        break;
    case TKind::Cell: {
        // A cell that heads its own column or row is a header.
        TAccessibleTables& source = *State_->Source;
        const TAccessibleCell self{Table_, Column_, Row_};
        // The column test comes first, so a cell that heads both its column and its row is
        // reported as a column header.
        role->lVal = source.ColumnHeaderCell(Table_, Column_, Row_) == self
                         ? ROLE_SYSTEM_COLUMNHEADER
                     : source.RowHeaderCell(Table_, Column_, Row_) == self ? ROLE_SYSTEM_ROWHEADER
                                                                           : ROLE_SYSTEM_CELL;
        break;
    }
    }
    return S_OK;
}

// Flags are gathered from the window and the focus at the time of the call. Tables, rows and cells
// are read-only; only the client and cells can take the focus.
HRESULT TNode::get_accState(VARIANT child, VARIANT* state)
{
    if (!state)
        return E_POINTER;
    state->vt = VT_EMPTY;
    if (!IsSelf(child))
        return OnChild(Resolve(child), [&](IAccessible* target, VARIANT me) {
            return target->get_accState(me, state);
        });
    if (!Alive())
        return E_FAIL;
    LONG flags = 0;
    if (!::IsWindowVisible(State_->Window))
        flags |= STATE_SYSTEM_INVISIBLE;
    if (Kind_ == TKind::Client) {
        flags |= STATE_SYSTEM_FOCUSABLE;
        if (::GetFocus() == State_->Window)
            flags |= STATE_SYSTEM_FOCUSED;
    } else {
        flags |= STATE_SYSTEM_READONLY;
    }
    if (Kind_ == TKind::Cell) {
        flags |= STATE_SYSTEM_FOCUSABLE;
        if (HasFocus())
            flags |= STATE_SYSTEM_FOCUSED;
    }
    state->vt = VT_I4;
    state->lVal = flags;
    return S_OK;
}

HRESULT TNode::get_accHelp(VARIANT, BSTR* help)
{
    if (!help)
        return E_POINTER;
    *help = nullptr;
    return S_FALSE;
}

// Either out parameter may be null here, unlike in the other methods; -1 stands for no topic.
HRESULT TNode::get_accHelpTopic(BSTR* file, VARIANT, LONG* topic)
{
    if (file)
        *file = nullptr;
    if (topic)
        *topic = -1;
    return S_FALSE;
}

HRESULT TNode::get_accKeyboardShortcut(VARIANT, BSTR* shortcut)
{
    if (!shortcut)
        return E_POINTER;
    *shortcut = nullptr;
    return S_FALSE;
}

// Answers in one of two forms: a new cell object when the focused cell lies below this object, or
// CHILDID_SELF when this object has the focus itself. S_FALSE means that the focus is elsewhere.
HRESULT TNode::get_accFocus(VARIANT* focus)
{
    if (!focus)
        return E_POINTER;
    focus->vt = VT_EMPTY;
    if (!Alive())
        return E_FAIL;
    const TWin32AccessibleState& state = *State_;
    if (::GetFocus() != state.Window)
        return S_FALSE;
    // The keyboard's cell, from every object that holds it.
    const bool holdsIt =
        state.FocusTable >= 0 && state.Source &&
        (Kind_ == TKind::Client || (Kind_ == TKind::Table && Table_ == state.FocusTable) ||
         (Kind_ == TKind::Row && Table_ == state.FocusTable && Row_ == state.FocusRow));
    if (holdsIt) {
        focus->vt = VT_DISPATCH;
        focus->pdispVal =
            Make(State_, TKind::Cell, state.FocusTable, state.FocusColumn, state.FocusRow);
        return S_OK;
    }
    // A client gets here when its window has the focus but no cell is known to, so the client
    // itself counts as focused.
    if (Kind_ == TKind::Client || HasFocus()) {
        focus->vt = VT_I4;
        focus->lVal = CHILDID_SELF;
        return S_OK;
    }
    return S_FALSE;
}

HRESULT TNode::get_accSelection(VARIANT* selection)
{
    if (!selection)
        return E_POINTER;
    selection->vt = VT_EMPTY;
    return S_FALSE;
}

HRESULT TNode::get_accDefaultAction(VARIANT, BSTR* action)
{
    if (!action)
        return E_POINTER;
    *action = nullptr;
    return S_FALSE;
}

HRESULT TNode::accSelect(LONG, VARIANT)
{
    return DISP_E_MEMBERNOTFOUND;
}

// Gives screen pixels, whereas Rect() is in client pixels. Only the corner is converted and the
// size is taken from the differences: (10,20,60,40) is 50 wide and 20 high wherever the window
// stands.
HRESULT TNode::accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child)
{
    if (!left || !top || !width || !height)
        return E_POINTER;
    *left = *top = *width = *height = 0;
    if (!IsSelf(child))
        return OnChild(Resolve(child), [&](IAccessible* target, VARIANT me) {
            return target->accLocation(left, top, width, height, me);
        });
    if (!Alive())
        return E_FAIL;
    const TRect rect = Rect();
    POINT origin{rect.Left, rect.Top};
    ::ClientToScreen(State_->Window, &origin);
    *left = origin.x;
    *top = origin.y;
    *width = rect.Right - rect.Left;
    *height = rect.Bottom - rect.Top;
    return S_OK;
}

// Not offered; a screen reader moves through the tree with get_accParent and get_accChild instead.
HRESULT TNode::accNavigate(LONG, VARIANT, VARIANT* end)
{
    if (end)
        end->vt = VT_EMPTY;
    return E_NOTIMPL;
}

HRESULT TNode::accHitTest(LONG x, LONG y, VARIANT* child)
{
    if (!child)
        return E_POINTER;
    child->vt = VT_EMPTY;
    if (!Alive())
        return E_FAIL;
    POINT point{x, y};
    ::ScreenToClient(State_->Window, &point);
    // Right and bottom edges are exclusive, so a point on the border between two adjoining cells
    // belongs to one of them only.
    const auto inside = [&](const TRect& r) {
        return point.x >= r.Left && point.x < r.Right && point.y >= r.Top && point.y < r.Bottom;
    };
    if (!inside(Rect()))
        return S_FALSE;
    TAccessibleTables* source = State_->Source;
    if (source) {
        // The deepest object under the point: a cell, in its table's row.
        const int first = Kind_ == TKind::Client ? 0 : Table_;
        // A client searches all its tables, a table or row just its own, and a row skips the other
        // rows. For a cell the loop does not run, and it answers with itself below.
        const int last = Kind_ == TKind::Client ? source->TableCount() - 1 : Table_;
        for (int table = first; table <= last && Kind_ != TKind::Cell; ++table)
            for (int row = 0; row < source->RowCount(table); ++row) {
                if (Kind_ == TKind::Row && row != Row_)
                    continue;
                for (int column = 0; column < source->ColumnCount(table); ++column)
                    if (inside(source->CellRect(table, column, row))) {
                        child->vt = VT_DISPATCH;
                        child->pdispVal = Make(State_, TKind::Cell, table, column, row);
                        return S_OK;
                    }
            }
    }
    // Inside this object but in none of its cells, such as a gap between tables.
    child->vt = VT_I4;
    child->lVal = CHILDID_SELF;
    return S_OK;
}

HRESULT TNode::accDoDefaultAction(VARIANT)
{
    return DISP_E_MEMBERNOTFOUND;
}

} // namespace

// The shared state is made here once; every object handed out later holds a reference to it.
TWin32AccessibleTables::TWin32AccessibleTables(HWND window)
    : State_(std::make_shared<TWin32AccessibleState>())
{
    State_->Window = window;
}

// Objects that a screen reader still holds keep the state alive, so it is emptied, not deleted.
// With a null window, all of them fail in Alive() from now on.
TWin32AccessibleTables::~TWin32AccessibleTables()
{
    State_->Source = nullptr;
    State_->Window = nullptr;
}

// The remembered focus is dropped because its indices belong to the former tables. Passing nullptr
// makes Answer decline further requests.
void TWin32AccessibleTables::SetSource(TAccessibleTables* source)
{
    State_->Source = source;
    State_->FocusTable = -1;
}

void TWin32AccessibleTables::Changed()
{
    // The old indices may now name a different cell, so no cell is focused until Focus() is called
    // again. This is done before the event, so that a reader that reacts to it does not get the
    // old cell.
    State_->FocusTable = -1;
    // The client object's children are others now: a screen reader asks
    // for them again.
    ::NotifyWinEvent(EVENT_OBJECT_REORDER, State_->Window, OBJID_CLIENT, CHILDID_SELF);
}

// Stores the cell before raising the event, so that a reader that asks at once for the focus or
// the cell's state gets the new one.
void TWin32AccessibleTables::Focus(int table, int column, int row)
{
    State_->FocusTable = table;
    State_->FocusColumn = column;
    State_->FocusRow = row;
    // A row or column above 255 does not fit the 8 bits it has in the child id. No event is sent
    // for such a cell, but it stays stored and get_accFocus still finds it.
    if (table < 0 || !State_->Source || column < 0 || row < 0 || column > 0xFF || row > 0xFF)
        return;
    ::NotifyWinEvent(EVENT_OBJECT_FOCUS, State_->Window, OBJID_CLIENT,
                     CellChildId(table, column, row));
}

// Returns false, with result untouched, for requests about other parts of the window and while
// there are no tables.
bool TWin32AccessibleTables::Answer(WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // Object ids are negative 32-bit numbers. Cutting lParam to 32 bits first makes the comparison
    // hold on 64-bit Windows whether or not the sender extended the sign.
    if (static_cast<LONG>(static_cast<DWORD>(lParam)) != OBJID_CLIENT || !State_->Source)
        return false;
    auto* client = new TNode(State_, TKind::Client);
    result = ::LresultFromObject(IID_IAccessible, wParam, client);
    // LresultFromObject takes the references it needs, so the creator's own is given up here;
    // without this the object would never be freed.
    client->Release();
    return true;
}
