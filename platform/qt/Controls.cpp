// The widgets that show the controls, and the open dialog.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>

#include "platform/qt/QtBackend.h"
#include "platform/qt/QtPeers.h"

// ---- Helpers -----------------------------------------------------------

QString ToQString(const std::string& text)
{
    // The size goes along, so that the text is taken to its full length, not just up to a first
    // zero byte.
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// The way back from ToQString. Characters that the locale's encoding lacks may not survive it,
// which is why OpenDialog takes file names through QFile::encodeName instead.
std::string FromQString(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

// The low byte of the shortcut picks the key and the sc flags add the modifiers; a shortcut with
// no counterpart here gives an empty sequence. scCtrl with 'O' (0x4F) is 14 past 'A', so Key_A +
// 14 = Key_O, joined with ControlModifier.
QKeySequence ToKeySequence(TShortCut shortCut)
{
    const unsigned code = shortCut & 0xFFu;
    if (!IsSupportedShortCut(shortCut))
        return {};
    int key = 0;
    // The codes are key codes, not characters, so the ranges must be kept as they are: 0x74 is F5
    // (Key_F1 + 4), although as a character it would be 't'. Lower-case letters must not be passed
    // in.
    if (code >= '0' && code <= '9')
        key = Qt::Key_0 + static_cast<int>(code - '0');
    else if (code >= 'A' && code <= 'Z')
        key = Qt::Key_A + static_cast<int>(code - 'A');
    else if (code >= 0x70 && code <= 0x7B) // F1 to F12
        key = Qt::Key_F1 + static_cast<int>(code - 0x70);
    else {
        // The keys without a run of consecutive codes go one by one. The default returns at once,
        // so that a key of 0 is never joined with modifiers below.
        switch (code) {
        case 0x08:
            key = Qt::Key_Backspace;
            break;
        case 0x09:
            key = Qt::Key_Tab;
            break;
        case 0x0D:
            key = Qt::Key_Return;
            break;
        case 0x1B:
            key = Qt::Key_Escape;
            break;
        case 0x20:
            key = Qt::Key_Space;
            break;
        case 0x21:
            key = Qt::Key_PageUp;
            break;
        case 0x22:
            key = Qt::Key_PageDown;
            break;
        case 0x23:
            key = Qt::Key_End;
            break;
        case 0x24:
            key = Qt::Key_Home;
            break;
        case 0x25:
            key = Qt::Key_Left;
            break;
        case 0x26:
            key = Qt::Key_Up;
            break;
        case 0x27:
            key = Qt::Key_Right;
            break;
        case 0x28:
            key = Qt::Key_Down;
            break;
        case 0x2D:
            key = Qt::Key_Insert;
            break;
        case 0x2E:
            key = Qt::Key_Delete;
            break;
        default:
            return {};
        }
    }
    // The flags are tested independently, so that any combination of the three carries over.
    Qt::KeyboardModifiers modifiers;
    if (shortCut & scShift)
        modifiers |= Qt::ShiftModifier;
    if (shortCut & scCtrl)
        modifiers |= Qt::ControlModifier;
    if (shortCut & scAlt)
        modifiers |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
}

// Throws when there are no bytes or Qt cannot decode them; what begins the message, as in "the
// picture is not a readable image". The image format is recognised from the data itself.
QPixmap PixmapFromBytes(const TBytes& bytes, const std::string& what)
{
    QPixmap pixmap;
    if (!bytes.Data || bytes.Size == 0 ||
        !pixmap.loadFromData(bytes.Data, static_cast<uint>(bytes.Size)))
        throw Exception(what + " is not a readable image");
    return pixmap;
}

// Unlike PixmapFromBytes this never complains about a missing image: no list, a negative index, an
// index the list lacks or unreadable bytes all give an empty icon, and the button is simply
// without a picture.
QIcon ImageListIcon(const TImageList* images, int index)
{
    if (!images || index < 0)
        return {};
    const auto found = images->Images.find(index);
    if (found == images->Images.end() || !found->second.Data)
        return {};
    QPixmap pixmap;
    if (!pixmap.loadFromData(found->second.Data, static_cast<uint>(found->second.Size)))
        return {};
    return QIcon(pixmap);
}

// ---- Control peers ------------------------------------------------------

TQtControlPeer::TQtControlPeer(QWidget* widget) : Widget(widget)
{
}

// The peer owns its widget. Qt also deletes child widgets along with their parent, so Widget must
// read null once its widget has gone: the delete then does nothing.
TQtControlPeer::~TQtControlPeer()
{
    delete Widget.data();
}

// The position is relative to the parent widget, as Qt's geometry of a child is, and the last two
// values are a size, not the right and bottom edges.
void TQtControlPeer::SetBounds(int left, int top, int width, int height)
{
    if (Widget)
        Widget->setGeometry(left, top, width, height);
}

namespace {

// Keeps a reference to the bar and reads its text anew at each Update, so the bar must outlive the
// peer.
class TStatusBarPeer : public TQtControlPeer {
public:
    TStatusBarPeer(TStatusBar& bar, TStatusBarWidget* widget) : TQtControlPeer(widget), Bar(bar) {}
    void Update() override
    {
        // qobject_cast gives null for a null pointer too, so a widget that has gone needs no check
        // of its own. The other peers here rely on the same.
        if (auto* widget = qobject_cast<TStatusBarWidget*>(Widget.data()))
            widget->SetText(ToQString(Bar.SimpleText()));
    }
    TStatusBar& Bar;
};

// Needs no reference to the button, since the widget holds one and works out the hint itself.
class TToolButtonPeer : public TQtControlPeer {
public:
    using TQtControlPeer::TQtControlPeer;
    void Update() override
    {
        if (auto* button = qobject_cast<TToolButtonWidget*>(Widget.data()))
            button->UpdateHint();
    }
};

class TLabelPeer : public TQtControlPeer {
public:
    using TQtControlPeer::TQtControlPeer;
    // A positive width is kept and answered with the height the text takes when laid out in it;
    // zero or less asks for the label's own size. With no widget left the answer is an empty size.
    TSize PreferredSize(int width) const override
    {
        auto* label = qobject_cast<QLabel*>(Widget.data());
        if (!label)
            return {};
        if (width > 0)
            return {width, label->heightForWidth(width)};
        const QSize size = label->sizeHint();
        return {size.width(), size.height()};
    }
};

// A child widget normally lets its parent show through; the auto fill makes it paint its own
// background, in the palette's Window colour. Only that role is changed, the rest of the palette
// stays.
void FillWith(QFrame* frame, TColor color)
{
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, TRasterDevice::ToQColor(ResolveColor(color)));
    frame->setPalette(palette);
}

} // namespace

// A control without a parent peer lies directly on the form's surface. The cast is unchecked:
// parent must be a TQtControlPeer, as the peers made by the Create methods below are.
QWidget* TQtFormPeer::ParentWidget(TControlPeer* parent) const
{
    if (parent)
        return static_cast<TQtControlPeer*>(parent)->Widget;
    return SurfaceWidget;
}

// The last step of every Create method below; the peer must hold a live widget. Without the
// attribute, mouse events a control ignores would go on to the widgets beneath it. The show is
// needed because Qt leaves a child hidden when it is added to a parent already on screen.
std::unique_ptr<TControlPeer> TQtFormPeer::Adopt(std::unique_ptr<TQtControlPeer> peer)
{
    peer->Widget->setAttribute(Qt::WA_NoMousePropagation);
    peer->Widget->show();
    return peer;
}

std::unique_ptr<TControlPeer> TQtFormPeer::CreateStatusBar(TStatusBar& bar, TControlPeer* parent)
{
    auto* widget = new TStatusBarWidget(ParentWidget(parent));
    widget->SetText(ToQString(bar.SimpleText()));
    return Adopt(std::make_unique<TStatusBarPeer>(bar, widget));
}

std::unique_ptr<TControlPeer> TQtFormPeer::CreateToolBar(TToolBar& bar, TControlPeer* parent)
{
    auto* frame = new QFrame(ParentWidget(parent));
    FillWith(frame, bar.Color);
    return Adopt(std::make_unique<TQtControlPeer>(frame));
}

std::unique_ptr<TControlPeer> TQtFormPeer::CreateToolButton(TToolButton& button,
                                                            TControlPeer* parent)
{
    auto* widget = new TToolButtonWidget(button, ParentWidget(parent));
    // Null when the button's parent is not a tool bar; the button then gets no icon, and
    // UpdateHint gives it no tool tip.
    const auto* bar = dynamic_cast<const TToolBar*>(button.Parent());
    if (bar && bar->Images && button.Action) {
        widget->setIcon(ImageListIcon(bar->Images, button.Action->ImageIndex));
        widget->setIconSize(QSize(bar->Images->ImageWidth, bar->Images->ImageHeight));
    }
    widget->UpdateHint();
    // The lambda keeps a bare pointer, so the button must live as long as its widget can be
    // clicked. With the widget as context, the connection ends when the widget is deleted.
    TToolButton* clicked = &button;
    QObject::connect(widget, &QToolButton::clicked, widget,
                     [clicked] { RunHandler([&] { clicked->Click(); }); });
    return Adopt(std::make_unique<TToolButtonPeer>(widget));
}

std::unique_ptr<TControlPeer> TQtFormPeer::CreatePanel(TPanel& panel, TControlPeer* parent)
{
    auto* frame = new QFrame(ParentWidget(parent));
    FillWith(frame, Form.Color);
    // Its labels are on the program's face, not the palette's window.
    QPalette palette = frame->palette();
    // Qt hands a widget's palette down to its children, so setting the colour on the frame reaches
    // the labels placed in it.
    palette.setColor(QPalette::WindowText, TRasterDevice::ToQColor(ResolveColor(clWindowText)));
    frame->setPalette(palette);
    // With any other bevel the frame keeps QFrame's default, which draws no border.
    if (panel.BevelOuter == bvLowered)
        frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    else if (panel.BevelOuter == bvRaised)
        frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    return Adopt(std::make_unique<TQtControlPeer>(frame));
}

std::unique_ptr<TControlPeer> TQtFormPeer::CreateImage(TImage& image, TControlPeer* parent)
{
    // Decoded before the label is made: unreadable bytes throw here, while there is no widget yet
    // to clean up. An image with no data at all is allowed and gives an empty label.
    const QPixmap picture =
        image.Picture.Data ? PixmapFromBytes(image.Picture, "the picture") : QPixmap();
    auto* label = new QLabel(ParentWidget(parent));
    // The picture is not scaled, so it is anchored at the top left corner; QLabel would otherwise
    // centre it vertically.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (!picture.isNull())
        label->setPixmap(picture);
    return Adopt(std::make_unique<TQtControlPeer>(label));
}

std::unique_ptr<TControlPeer> TQtFormPeer::CreateLabel(TLabel& text, TControlPeer* parent)
{
    auto* label = new QLabel(ToQString(text.Caption), ParentWidget(parent));
    label->setWordWrap(text.WordWrap);
    // Left to itself QLabel guesses whether a text is rich text, and a caption with something like
    // <b> in it would lose the tags and turn bold.
    label->setTextFormat(Qt::PlainText);
    return Adopt(std::make_unique<TLabelPeer>(label));
}

std::unique_ptr<TControlPeer> TQtFormPeer::CreateButton(TButton& button, TControlPeer* parent)
{
    // Qt takes an & in a button's text as the mark of its Alt key; a literal one has to be written
    // &&.
    auto* widget = new QPushButton(ToQString(button.Caption), ParentWidget(parent));
    widget->setDefault(button.Default);
    TButton* clicked = &button;
    QObject::connect(widget, &QPushButton::clicked, widget,
                     [clicked] { RunHandler([&] { clicked->Click(); }); });
    return Adopt(std::make_unique<TQtControlPeer>(widget));
}

// ---- TStatusBar --------------------------------------------------------

TStatusBarWidget::TStatusBarWidget(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    // The bar lies on the client area, whose face is the program's own, not
    // the palette's. Its panel, bevel and text all come from that face and
    // the window text colour, so that the text stays readable under any
    // palette (a dark one would give light text on the light face).
    const QColor face = TRasterDevice::ToQColor(ResolveColor(clBtnFace));
    const QColor text = TRasterDevice::ToQColor(ResolveColor(clWindowText));
    QPalette colours = palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Base})
        colours.setColor(role, face);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        colours.setColor(role, text);
    // The bevel's shades are derived from the face by percentages: a brightness of 120 becomes 180
    // with lighter(150) and 80 with darker(150). Left to the palette, the edges could clash with
    // the face.
    colours.setColor(QPalette::Light, face.lighter(150));
    colours.setColor(QPalette::Midlight, face.lighter(125));
    colours.setColor(QPalette::Mid, face.darker(130));
    colours.setColor(QPalette::Dark, face.darker(150));
    colours.setColor(QPalette::Shadow, Qt::black);
    setPalette(colours);
    setAutoFillBackground(true);
}

// The text is stored whole and shortened only when painted, so a wider bar shows more of it and
// the accessible name is never cut.
void TStatusBarWidget::SetText(const QString& text)
{
    Text_ = text;
    // Screen readers read the bar by its name.
    setAccessibleName(text);
    update();
}

void TStatusBarWidget::paintEvent(QPaintEvent* event)
{
    // The frame goes first, and the text is then drawn inside it, with one more pixel free at
    // either side.
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(1, 0, -1, 0);
    // A text too long for the bar ends in an ellipsis. This is worked out at each paint, as it
    // depends on the current width.
    const QString shown = fontMetrics().elidedText(Text_, Qt::ElideRight, area.width());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

// ---- Tool buttons ------------------------------------------------------

TToolButtonWidget::TToolButtonWidget(TToolButton& button, QWidget* parent)
    : QToolButton(parent), Button(button)
{
    setAutoRaise(true);
    // A click on the button leaves the keyboard focus where it was, and Tab passes the button by.
    setFocusPolicy(Qt::NoFocus);
}

// The tool tip depends on the bar's ShowHint, and an empty one shows nothing; the accessible name
// is set either way.
void TToolButtonWidget::UpdateHint()
{
    const std::string hint = Button.EffectiveHint();
    const auto* bar = dynamic_cast<const TToolBar*>(Button.Parent());
    setToolTip(bar && bar->ShowHint ? ToQString(hint) : QString());
    setAccessibleName(ToQString(Button.AccessibleName()));
}

// Hands the hint to the form as the mouse comes in, whatever ShowHint says. The base class goes
// first because it keeps the raised look under the mouse. A button whose owner is not a form shows
// no hint this way.
void TToolButtonWidget::enterEvent(QEnterEvent* event)
{
    QToolButton::enterEvent(event);
    if (auto* form = dynamic_cast<TForm*>(Button.Owner()))
        form->ShowHint(Button.EffectiveHint());
}

// ---- Open dialog -------------------------------------------------------

namespace {

// "Text files|*.txt;*.log|All|*.*" or a bare "*.*" to Qt's filter list.
// "*.*" means every file, also those without a dot, as it did where the
// program comes from; Qt's "*.*" would want a dot.
QStringList QtFilters(const std::string& filter)
{
    // Turns one semicolon list into Qt's space-separated one: "*.txt; *.log;" gives "*.txt *.log",
    // with blanks trimmed and empty entries dropped.
    auto patterns = [](const QString& list) {
        QStringList result;
        for (QString pattern : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            pattern = pattern.trimmed();
            result << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
        }
        return result.join(QLatin1Char(' '));
    };
    // Descriptions and patterns alternate. The first example above splits into four parts and
    // gives "Text files (*.txt *.log)" and "All (*)".
    const QStringList parts = ToQString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // An empty filter also splits into one part, an empty one, and gives no filters at all. A bare
    // "*.txt" serves as its own description: "*.txt (*.txt)".
    if (parts.size() == 1) {
        const QString shown = patterns(parts[0]);
        if (!shown.isEmpty())
            filters << (shown == QLatin1String("*") ? QStringLiteral("All files (*)")
                                                    : QStringLiteral("%1 (%1)").arg(shown));
        return filters;
    }
    // Steps by pairs; a last description without patterns is left out. Both texts are filled in by
    // one arg call, so a %2 inside a description is not taken for the place of the patterns.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns(parts[i + 1]));
    return filters;
}

} // namespace

// Blocks until the dialog is closed. True when a file was chosen; otherwise asked.FileName stays
// as it was.
bool TQtBackend::OpenDialog(TOpenDialog& asked)
{
    // The desktop's own dialog (GTK's, KDE's, a portal's) wherever the
    // platform theme provides one, with the user's places and bookmarks;
    // Qt's own where none does.
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("Open"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QStringList filters = QtFilters(asked.Filter);
    // Without filters the dialog keeps its default, which hides no files.
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    // It starts in the working directory, the folder the user started the
    // program from, whatever file was opened before and wherever.
    dialog.setDirectory(QDir::currentPath());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // encodeName gives the name as the file system's bytes, the counterpart of the decodeName used
    // where such names come in.
    asked.FileName = QFile::encodeName(dialog.selectedFiles().first()).toStdString();
    return true;
}
