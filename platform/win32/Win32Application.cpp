// The Win32 backend's application and services: the message loop, message
// boxes, the common open dialog, the help through the shell, the clipboard,
// the cursor.

#include "platform/win32/Win32Backend.h"
#include "platform/win32/Win32Peers.h"
#include "sys/win32/WideText.h"

// After windows.h, which they build on.
#include <cmath>
#include <commctrl.h>
#include <commdlg.h>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <ole2.h>
#include <shellapi.h>

#undef MessageBox
#undef TextOut

int BusyCount = 0;

namespace {

bool Initialized = false;
bool QuitRequested = false;
bool LoopRunning = false;

// The copy of the help file that the shell's viewer is given, in the
// temporary folder: removed when the program ends, so that it does not
// outlive the program.
struct THelpCopy {
    std::wstring Path;
    THelpCopy() = default;
    THelpCopy(const THelpCopy&) = delete;
    THelpCopy& operator=(const THelpCopy&) = delete;
    ~THelpCopy()
    {
        if (!Path.empty())
            ::DeleteFileW(Path.c_str());
    }
};

THelpCopy& HelpCopy()
{
    static THelpCopy copy;
    return copy;
}

// Tasks of PostLoopTask, by the id of the thread timer that runs them.
std::map<UINT_PTR, std::function<void()>>& LoopTasks()
{
    static std::map<UINT_PTR, std::function<void()>> tasks;
    return tasks;
}

void CALLBACK RunLoopTask(HWND, UINT, UINT_PTR id, DWORD)
{
    ::KillTimer(nullptr, id);
    auto& tasks = LoopTasks();
    const auto found = tasks.find(id);
    if (found == tasks.end())
        return;
    std::function<void()> task = std::move(found->second);
    tasks.erase(found);
    // Asked for before the loop: it waits for the loop to run it.
    if (!LoopRunning) {
        Win32Backend().PostLoopTask(0, std::move(task));
        return;
    }
    RunHandler(task);
}

void DropLoopTasks()
{
    for (const auto& [id, task] : LoopTasks())
        ::KillTimer(nullptr, id);
    LoopTasks().clear();
}

// The form whose window holds (or is) this window.
TWin32FormPeer* FormOf(HWND window)
{
    if (!window)
        return nullptr;
    HWND root = ::GetAncestor(window, GA_ROOT);
    wchar_t name[32] = {};
    if (!root || !::GetClassNameW(root, name, std::size(name)) ||
        std::wstring(name) != FormWindowClass)
        return nullptr;
    return reinterpret_cast<TWin32FormPeer*>(::GetWindowLongPtrW(root, GWLP_USERDATA));
}

void Dispatch(MSG& message)
{
    if (message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST)
        if (TWin32FormPeer* form = FormOf(message.hwnd); form && form->TranslateKey(message))
            return;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

bool IsAbsolute(const std::string& path)
{
    // "C:\..." or "C:/...", or a network name "\\server\...".
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
        (path[2] == '\\' || path[2] == '/'))
        return true;
    return path.size() >= 2 && (path[0] == '\\' || path[0] == '/') &&
           (path[1] == '\\' || path[1] == '/');
}

bool IsReadableFile(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(WideFromUtf8(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ProgramFolder()
{
    std::wstring wide(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
        if (length == 0)
            return {};
        if (length < wide.size()) {
            wide.resize(length);
            break;
        }
        wide.resize(wide.size() * 2);
    }
    const std::string path = Utf8FromWide(wide);
    const std::size_t delimiter = path.find_last_of("\\/");
    return delimiter == std::string::npos ? std::string() : path.substr(0, delimiter);
}

std::string FullPath(const std::string& path)
{
    const std::wstring wide = WideFromUtf8(path);
    const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return path;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return path;
    full.resize(length);
    return Utf8FromWide(full);
}

// The filter of the open dialog: "Text|*.txt|All|*.*" as description and
// pattern pairs; a bare pattern list stands for itself.
std::string DialogFilter(const std::string& filter)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? bar : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    std::string result;
    if (parts.size() == 1) {
        if (!parts[0].empty())
            result = parts[0] + '\0' + parts[0] + '\0';
    } else {
        for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
            result += parts[i] + '\0' + parts[i + 1] + '\0';
    }
    return result + '\0';
}

HWND ActiveOwner()
{
    HWND active = ::GetActiveWindow();
    return FormOf(active) ? active : nullptr;
}

} // namespace

HFONT ControlFont(double scale)
{
    // One font per scale, for the life of the program.
    static std::map<double, HFONT> fonts;
    HFONT& font = fonts[scale];
    if (!font)
        font = ::CreateFontW(-static_cast<int>(std::lround(11 * scale)), 0, 0, 0, FW_NORMAL, FALSE,
                             FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
    return font;
}

TWin32Backend& Win32Backend()
{
    static TWin32Backend backend;
    return backend;
}

void TWin32Backend::Initialize()
{
    if (Initialized)
        return;
    Initialized = true;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    // The open dialog and the shell run on COM.
    ::OleInitialize(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = FormWindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = nullptr; // the surface covers the client area
    windowClass.lpszClassName = FormWindowClass;
    if (!::RegisterClassExW(&windowClass))
        throw Exception("Cannot register the window class");
}

std::unique_ptr<TFormPeer> TWin32Backend::CreateFormPeer(TForm& form)
{
    Initialize();
    return std::make_unique<TWin32FormPeer>(form);
}

void TWin32Backend::RunLoop()
{
    QuitRequested = false;
    LoopRunning = true;
    MSG message;
    while (!QuitRequested) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // WM_QUIT from elsewhere: pass it on to whoever runs a loop outside.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (got < 0)
            break;
        Dispatch(message);
    }
    QuitRequested = false;
    LoopRunning = false;
    // Tasks still waiting when the loop ends never run.
    DropLoopTasks();
}

void TWin32Backend::PostLoopTask(int delay, std::function<void()> task)
{
    const UINT_PTR id =
        ::SetTimer(nullptr, 0, static_cast<UINT>(delay > 0 ? delay : 0), RunLoopTask);
    if (id)
        LoopTasks()[id] = std::move(task);
}

void TWin32Backend::QuitLoop()
{
    QuitRequested = true;
    // Wakes GetMessage up, so that the loop sees the request.
    ::PostThreadMessageA(::GetCurrentThreadId(), WM_NULL, 0, 0);
}

void TWin32Backend::ProcessEvents(bool wait)
{
    MSG message;
    if (wait && !::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE))
        ::WaitMessage();
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        Dispatch(message);
    }
}

bool TWin32Backend::ProcessEventsWhileBusy()
{
    // Paints, timers and window management go through; what the user types
    // or clicks is taken off the queue unseen, except that Esc asks to stop
    // and that a window can be closed: by its close button, Alt+F4 or its
    // system menu's Close, all of which end in WM_CLOSE.
    bool escape = false;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        const UINT m = message.message;
        if (m == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
            escape = true;
            continue;
        }
        const bool close =
            (m == WM_SYSKEYDOWN && message.wParam == VK_F4) ||
            ((m == WM_NCLBUTTONDOWN || m == WM_NCLBUTTONUP) && message.wParam == HTCLOSE) ||
            (m == WM_SYSCOMMAND && (message.wParam & 0xFFF0) == SC_CLOSE);
        const bool input = (m >= WM_KEYFIRST && m <= WM_KEYLAST) ||
                           (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || m == WM_DROPFILES ||
                           (m >= WM_NCMOUSEMOVE && m <= WM_NCXBUTTONDBLCLK) || m == WM_SYSCOMMAND;
        if (input && !close)
            continue;
        Dispatch(message);
    }
    return escape;
}

void TWin32Backend::MessageBox(const std::string& caption, const std::string& text,
                               TMessageKind kind)
{
    UINT style = MB_OK | MB_TASKMODAL;
    if (kind == TMessageKind::Error)
        style |= MB_ICONERROR;
    else if (kind == TMessageKind::Warning)
        style |= MB_ICONWARNING;
    ::MessageBoxW(ActiveOwner(), WideFromUtf8(text).c_str(), WideFromUtf8(caption).c_str(), style);
}

bool TWin32Backend::OpenDialog(TOpenDialog& dialog)
{
    const std::wstring filter = WideFromUtf8(DialogFilter(dialog.Filter));
    // Room for a long name; the dialog says so when one does not fit.
    std::vector<wchar_t> name(32768, L'\0');
    // It starts in the working directory, the folder the user started the
    // program from, whatever file was opened before and wherever. The folder
    // goes in as the path of the name, ended by a separator and naming no
    // file, with no initial folder: a path in the name is where the dialog
    // starts, while an initial folder that is the same as on its first use
    // gives way to the folder the user last chose in it.
    const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(name.size() - 1), name.data());
    if (length == 0 || length >= name.size() - 1)
        name[0] = L'\0';
    else if (name[length - 1] != L'\\')
        name[length] = L'\\';
    OPENFILENAMEW open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = ActiveOwner();
    open.lpstrFilter = filter.size() > 1 ? filter.c_str() : nullptr;
    open.nFilterIndex = 1;
    open.lpstrFile = name.data();
    open.nMaxFile = static_cast<DWORD>(name.size());
    open.Flags =
        OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!::GetOpenFileNameW(&open))
        return false;
    dialog.FileName = Utf8FromWide(name.data());
    return true;
}

std::string TWin32Backend::ResolveHelpFile(const std::string& helpFile,
                                           const std::vector<std::string>& folders)
{
    if (helpFile.empty())
        return {};
    if (IsAbsolute(helpFile))
        return IsReadableFile(helpFile) ? helpFile : std::string();
    const std::string program = ProgramFolder();
    std::vector<std::string> places{program};
    for (const std::string& folder : folders)
        if (!folder.empty())
            places.push_back(IsAbsolute(folder) ? folder : program + "\\" + folder);
    for (const std::string& place : places) {
        const std::string candidate = place + "\\" + helpFile;
        if (IsReadableFile(candidate))
            return FullPath(candidate);
    }
    return {};
}

void TWin32Backend::ShowHelp(const std::string& path, const std::string& caption)
{
    // The help file is HTML, whatever its name says: the shell's viewer for
    // HTML gets a copy named as such.
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    const std::wstring copy =
        (length > 0 && length <= MAX_PATH ? std::wstring(folder, length) : std::wstring(L".\\")) +
        L"Tolvane Help.htm";
    const std::wstring original = WideFromUtf8(path);
    const bool copied = ::CopyFileW(original.c_str(), copy.c_str(), FALSE) != FALSE;
    if (copied)
        HelpCopy().Path = copy;
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(ActiveOwner(), L"open", copied ? copy.c_str() : original.c_str(), nullptr,
                        nullptr, SW_SHOWNORMAL));
    if (result <= 32)
        MessageBox(caption, "The help file \"" + path + "\" cannot be shown.",
                   TMessageKind::Warning);
}

TPoint TWin32Backend::CursorPos()
{
    POINT point{};
    ::GetCursorPos(&point);
    return {point.x, point.y};
}

void TWin32Backend::SetBusyCursor(bool busy)
{
    BusyCount += busy ? 1 : -1;
    if (BusyCount < 0)
        BusyCount = 0;
    ::SetCursor(
        ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(BusyCount > 0 ? IDC_WAIT : IDC_ARROW)));
}

void TWin32Backend::SetClipboardText(const std::string& text)
{
    if (!::OpenClipboard(ActiveOwner()))
        throw Exception("Cannot open clipboard");
    ::EmptyClipboard();
    // Unicode text with its terminating zero, from which the system gives
    // the other text formats; a text with a zero in it ends there, as
    // CF_UNICODETEXT has it.
    const std::wstring wide = WideFromUtf8(text);
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool placed = false;
    if (memory) {
        if (void* units = ::GlobalLock(memory)) {
            std::memcpy(units, wide.c_str(), bytes);
            ::GlobalUnlock(memory);
            placed = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        }
        if (!placed)
            ::GlobalFree(memory);
    }
    ::CloseClipboard();
    if (!placed)
        throw Exception("Cannot open clipboard");
}

TRect TWin32Backend::WorkArea()
{
    // In client pixels at the system's scale, as forms are placed.
    RECT area{0, 0, 1024, 768};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    const double scale = WindowScale(nullptr);
    const auto client = [scale](LONG device) {
        return static_cast<int>(std::lround(device / scale));
    };
    return {client(area.left), client(area.top), client(area.right), client(area.bottom)};
}
