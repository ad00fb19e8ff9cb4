// The controls of a form on Win32: status bars and the tool bar from the
// common controls, static panels, pictures and labels, push buttons.

#include <algorithm>
#include <cmath>

#include "platform/win32/Win32Peers.h"
#include "sys/win32/WideText.h"

// After windows.h, which they build on.
#include <commctrl.h>

#undef MessageBox
#undef TextOut

TWin32ControlPeer::TWin32ControlPeer(HWND window, TWin32ControlPeer* parent)
    : Window(window), ParentPeer(parent)
{
    // Controls inside another lie above it.
    if (Window && parent)
        ::SetWindowPos(Window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

TWin32ControlPeer::~TWin32ControlPeer()
{
    if (OwnerForm)
        std::erase(OwnerForm->Controls, this);
    if (Window)
        ::DestroyWindow(Window);
}

void TWin32ControlPeer::SetBounds(int left, int top, int width, int height)
{
    GivenLeft = left, GivenTop = top, GivenWidth = width, GivenHeight = height;
    Placed = true;
    if (ParentPeer) {
        left += ParentPeer->Left;
        top += ParentPeer->Top;
    }
    Left = left;
    Top = top;
    if (Window) {
        // Client pixels at the window's scale: the device pixels from
        // floor(s * left) to floor(s * right), as the surface has them.
        const double scale = Scale();
        const int deviceLeft = DevicePixel(scale, left), deviceTop = DevicePixel(scale, top);
        ::MoveWindow(Window, deviceLeft, deviceTop, DevicePixel(scale, left + width) - deviceLeft,
                     DevicePixel(scale, top + height) - deviceTop, TRUE);
    }
}

double TWin32ControlPeer::Scale() const
{
    return OwnerForm ? OwnerForm->Scale() : WindowScale(Window);
}

void TWin32ControlPeer::Rescale()
{
    if (Window)
        ::SendMessageW(Window, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont(Scale())), TRUE);
    if (Placed)
        SetBounds(GivenLeft, GivenTop, GivenWidth, GivenHeight);
}

namespace {

TWin32ControlPeer* PeerOf(TControlPeer* parent)
{
    return static_cast<TWin32ControlPeer*>(parent);
}

// The images of an image list, composed onto the bar's colour, at a scale.
HIMAGELIST ImageListOf(const TImageList* images, TColor background, double scale);
// The size of an image at a scale: the system's size for its DPI.
int ImageSize(int size, double scale)
{
    return static_cast<int>(std::lround(size * scale));
}

// A status bar in simple mode: one text over its whole width.
class TStatusBarPeer : public TWin32ControlPeer {
public:
    TStatusBarPeer(TStatusBar& bar, HWND window, TWin32ControlPeer* parent)
        : TWin32ControlPeer(window, parent), Bar(bar)
    {
    }
    void Update() override
    {
        const std::wstring text = WideFromUtf8(Bar.SimpleText());
        ::SendMessageW(Window, SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(text.c_str()));
    }
    TStatusBar& Bar;
};

class TToolBarPeer : public TWin32ControlPeer {
public:
    TToolBarPeer(HWND window, TWin32ControlPeer* parent, const TToolBar& bar, double scale)
        : TWin32ControlPeer(window, parent), Source(bar.Images), Background(ResolveColor(bar.Color))
    {
        UseImages(scale);
    }
    // The bar's images at the scale, in place of those it had.
    void UseImages(double scale)
    {
        HIMAGELIST images = ImageListOf(Source, Background, scale);
        if (!images)
            return;
        ::SendMessageA(Window, TB_SETBITMAPSIZE, 0,
                       MAKELPARAM(ImageSize(Source->ImageWidth, scale),
                                  ImageSize(Source->ImageHeight, scale)));
        ::SendMessageA(Window, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
        if (Images)
            ::ImageList_Destroy(Images);
        Images = images;
    }
    void Rescale() override
    {
        UseImages(Scale());
        TWin32ControlPeer::Rescale();
    }
    ~TToolBarPeer() override
    {
        if (Window)
            ::DestroyWindow(Window);
        Window = nullptr;
        if (Images)
            ::ImageList_Destroy(Images);
    }
    void SetBounds(int left, int top, int width, int height) override
    {
        Bounds = {left, top, width, height};
        Place();
    }
    // The common control puts its first row of buttons at a top of its own;
    // the bar's window goes down by what the buttons' top asks for more, so
    // that they sit where they are placed, and the bar's own top looks the
    // same on its face colour.
    void Place()
    {
        // In client pixels: the first button's top in device pixels, at the
        // window's scale, is taken back to client pixels.
        const double scale = Scale();
        int offset = 0;
        RECT first{};
        if (ButtonTop > 0 &&
            ::SendMessageA(Window, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first)))
            offset = std::clamp(ButtonTop - ClientPixel(scale, static_cast<int>(first.top)), 0,
                                std::max(Bounds.Height, 0));
        TWin32ControlPeer::SetBounds(Bounds.Left, Bounds.Top + offset, Bounds.Width,
                                     Bounds.Height - offset);
        GivenTop -= offset, GivenHeight += offset; // placed again as it was asked
        Top -= offset;                             // the children's origin stays the bar's own
    }
    const TImageList* Source;
    TColor Background;
    HIMAGELIST Images = nullptr;
    struct {
        int Left = 0, Top = 0, Width = 0, Height = 0;
    } Bounds;
    int ButtonTop = 0;
};

// A button of the tool bar: a button of the common control, not a window.
class TToolButtonPeer : public TWin32ControlPeer {
public:
    TToolButtonPeer(TWin32FormPeer& form, HWND bar, UINT id, TWin32ControlPeer* parent)
        : TWin32ControlPeer(nullptr, parent), Form(form), Bar(bar), Id(id)
    {
    }
    ~TToolButtonPeer() override
    {
        const LRESULT index = ::SendMessageA(Bar, TB_COMMANDTOINDEX, Id, 0);
        if (index >= 0)
            ::SendMessageA(Bar, TB_DELETEBUTTON, static_cast<WPARAM>(index), 0);
        Form.ButtonCommands.erase(Id);
        Form.ToolTips.erase(Id);
    }
    void SetBounds(int left, int top, int width, int height) override
    {
        // The bar places its buttons one after the other; the first one's
        // left edge is the bar's indent, and its top that of the row.
        GivenLeft = left, GivenTop = top, GivenWidth = width, GivenHeight = height;
        Placed = true;
        // Device pixels at the bar's scale.
        const double scale = Scale();
        if (width > 0 && height > 0)
            ::SendMessageA(Bar, TB_SETBUTTONSIZE, 0,
                           MAKELPARAM(DevicePixel(scale, left + width) - DevicePixel(scale, left),
                                      DevicePixel(scale, top + height) - DevicePixel(scale, top)));
        if (::SendMessageA(Bar, TB_COMMANDTOINDEX, Id, 0) == 0) {
            ::SendMessageA(Bar, TB_SETINDENT, static_cast<WPARAM>(DevicePixel(scale, left)), 0);
            if (auto* bar = dynamic_cast<TToolBarPeer*>(ParentPeer)) {
                bar->ButtonTop = top;
                bar->Place();
            }
        }
    }
    TWin32FormPeer& Form;
    HWND Bar;
    UINT Id;
};

class TImagePeer : public TWin32ControlPeer {
public:
    TImagePeer(HWND window, TWin32ControlPeer* parent, HBITMAP bitmap)
        : TWin32ControlPeer(window, parent), Bitmap(bitmap)
    {
    }
    ~TImagePeer() override
    {
        if (Window)
            ::DestroyWindow(Window);
        Window = nullptr;
        if (Bitmap)
            ::DeleteObject(Bitmap);
    }
    HBITMAP Bitmap;
};

class TLabelPeer : public TWin32ControlPeer {
public:
    TLabelPeer(TLabel& label, HWND window, TWin32ControlPeer* parent)
        : TWin32ControlPeer(window, parent), Label(label)
    {
    }
    TSize PreferredSize(int width) const override
    {
        // Measured in device pixels at the window's scale, given in client pixels.
        const double scale = Scale();
        HDC dc = ::GetDC(Window);
        HGDIOBJ old = ::SelectObject(dc, ControlFont(scale));
        RECT area{0, 0, width > 0 ? DevicePixel(scale, width) : 0, 0};
        UINT format = DT_CALCRECT | DT_NOPREFIX;
        format |= width > 0 ? DT_WORDBREAK : DT_SINGLELINE;
        const std::wstring caption = WideFromUtf8(Label.Caption);
        ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &area, format);
        ::SelectObject(dc, old);
        ::ReleaseDC(Window, dc);
        const auto client = [scale](LONG device) {
            return static_cast<int>(std::ceil(device / scale - 1e-7));
        };
        return {width > 0 ? width : client(area.right), client(area.bottom)};
    }
    TLabel& Label;
};

class TButtonPeer : public TWin32ControlPeer {
public:
    TButtonPeer(TWin32FormPeer& form, HWND window, TWin32ControlPeer* parent)
        : TWin32ControlPeer(window, parent), Form(form)
    {
    }
    ~TButtonPeer() override { Form.Buttons.erase(Window); }
    TWin32FormPeer& Form;
};

// The images of an image list, composed onto the bar's colour.
HIMAGELIST ImageListOf(const TImageList* images, TColor background, double scale)
{
    if (!images)
        return nullptr;
    const int width = ImageSize(images->ImageWidth, scale);
    const int height = ImageSize(images->ImageHeight, scale);
    HIMAGELIST list = ::ImageList_Create(width, height, ILC_COLOR24, 4, 4);
    const auto emptyBitmap = [&] {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        void* bits = nullptr;
        return ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    };
    int next = 0;
    for (const auto& [index, bytes] : images->Images) {
        // Indices without an image keep their place with an empty one.
        for (; next <= index; ++next) {
            SIZE size{};
            HBITMAP bitmap = next == index ? BitmapFromPng(bytes, background, &size) : nullptr;
            if (bitmap && (size.cx != width || size.cy != height)) {
                // Enlarged pixel by pixel, as the picture was drawn.
                HBITMAP scaled = emptyBitmap();
                HDC from = ::CreateCompatibleDC(nullptr), to = ::CreateCompatibleDC(nullptr);
                HGDIOBJ oldFrom = ::SelectObject(from, bitmap), oldTo = ::SelectObject(to, scaled);
                ::SetStretchBltMode(to, COLORONCOLOR);
                ::StretchBlt(to, 0, 0, width, height, from, 0, 0, size.cx, size.cy, SRCCOPY);
                ::SelectObject(from, oldFrom);
                ::SelectObject(to, oldTo);
                ::DeleteDC(from);
                ::DeleteDC(to);
                ::DeleteObject(bitmap);
                bitmap = scaled;
            }
            if (!bitmap)
                bitmap = emptyBitmap();
            ::ImageList_Add(list, bitmap, nullptr);
            ::DeleteObject(bitmap);
        }
    }
    return list;
}

} // namespace

std::unique_ptr<TControlPeer> TWin32FormPeer::CreateStatusBar(TStatusBar& bar, TControlPeer* parent)
{
    // Placed where its bounds say, not docked by the control itself.
    HWND window =
        CreateChild(STATUSCLASSNAMEA, "", CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER);
    ::SendMessageA(window, SB_SIMPLE, TRUE, 0);
    auto peer = Track(std::make_unique<TStatusBarPeer>(bar, window, PeerOf(parent)));
    peer->Update();
    return peer;
}

std::unique_ptr<TControlPeer> TWin32FormPeer::CreateToolBar(TToolBar& bar, TControlPeer* parent)
{
    HWND window = CreateChild(TOOLBARCLASSNAMEA, "",
                              CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER | TBSTYLE_FLAT |
                                  TBSTYLE_TOOLTIPS);
    ::SendMessageA(window, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    auto peer = Track(std::make_unique<TToolBarPeer>(window, PeerOf(parent), bar, Scale()));
    ::SendMessageA(window, TB_SETBUTTONSIZE, 0,
                   MAKELPARAM(DevicePixel(Scale(), 23), DevicePixel(Scale(), 22)));
    return peer;
}

std::unique_ptr<TControlPeer> TWin32FormPeer::CreateToolButton(TToolButton& button,
                                                               TControlPeer* parent)
{
    auto* bar = dynamic_cast<TToolBarPeer*>(PeerOf(parent));
    if (!bar)
        throw Exception("The tool button \"" + button.Name + "\" is not on a tool bar.");
    const UINT id = NextCommandId();
    TBBUTTON entry{};
    entry.iBitmap =
        button.Action && button.Action->ImageIndex >= 0 ? button.Action->ImageIndex : I_IMAGENONE;
    entry.idCommand = static_cast<int>(id);
    entry.fsState = TBSTATE_ENABLED;
    entry.fsStyle = BTNS_BUTTON;
    entry.iString = -1;
    ::SendMessageA(bar->Window, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&entry));
    ButtonCommands[id] = &button;
    ToolTips[id] = &button;
    return Track(std::make_unique<TToolButtonPeer>(*this, bar->Window, id, bar));
}

LRESULT TWin32FormPeer::HandleNotify(NMHDR* header)
{
    if (!header)
        return 0;
    if (header->code == TTN_GETDISPINFOW) {
        // The tooltip of a tool button: its hint, when the bar shows hints.
        // The bar is a window of UTF-16 texts, and asks for them.
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
        static std::wstring text;
        text.clear();
        if (auto button = ToolTips.find(static_cast<UINT>(header->idFrom));
            button != ToolTips.end()) {
            const auto* bar = dynamic_cast<const TToolBar*>(button->second->Parent());
            if (bar && bar->ShowHint)
                text = WideFromUtf8(button->second->EffectiveHint());
        }
        info->lpszText = text.data();
        return 0;
    }
    if (header->code == TBN_HOTITEMCHANGE) {
        // The button under the pointer offers its hint to the status bar.
        auto* hot = reinterpret_cast<NMTBHOTITEM*>(header);
        if (!(hot->dwFlags & HICF_LEAVING))
            if (auto button = ToolTips.find(static_cast<UINT>(hot->idNew));
                button != ToolTips.end())
                Form.ShowHint(button->second->EffectiveHint());
        return 0;
    }
    return 0;
}

std::unique_ptr<TControlPeer> TWin32FormPeer::CreatePanel(TPanel& panel, TControlPeer* parent)
{
    // A lowered bevel is the static control's sunken edge, a raised one the
    // window edge of a dialog frame.
    DWORD style = SS_LEFT, extended = 0;
    if (panel.BevelOuter == bvLowered)
        style |= SS_SUNKEN;
    else if (panel.BevelOuter == bvRaised)
        extended = WS_EX_DLGMODALFRAME;
    HWND window = CreateChild("STATIC", "", style, extended);
    return Track(std::make_unique<TWin32ControlPeer>(window, PeerOf(parent)));
}

std::unique_ptr<TControlPeer> TWin32FormPeer::CreateImage(TImage& image, TControlPeer* parent)
{
    HBITMAP bitmap = nullptr;
    if (image.Picture.Data) {
        bitmap = BitmapFromPng(image.Picture, ResolveColor(Form.Color));
        if (!bitmap)
            throw Exception("The picture of \"" + image.Name +
                            "\" is no picture that can be read.");
    }
    HWND window = CreateChild("STATIC", "", SS_BITMAP);
    if (bitmap)
        ::SendMessageA(window, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    return Track(std::make_unique<TImagePeer>(window, PeerOf(parent), bitmap));
}

std::unique_ptr<TControlPeer> TWin32FormPeer::CreateLabel(TLabel& label, TControlPeer* parent)
{
    HWND window = CreateChild("STATIC", label.Caption, SS_LEFT | SS_NOPREFIX);
    return Track(std::make_unique<TLabelPeer>(label, window, PeerOf(parent)));
}

std::unique_ptr<TControlPeer> TWin32FormPeer::CreateButton(TButton& button, TControlPeer* parent)
{
    HWND window = CreateChild("BUTTON", button.Caption,
                              WS_TABSTOP | (button.Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON));
    Buttons[window] = &button;
    return Track(std::make_unique<TButtonPeer>(*this, window, PeerOf(parent)));
}
