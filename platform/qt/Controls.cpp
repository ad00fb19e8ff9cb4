// The controls' behaviour and the widgets that show them.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>

#include "QtPeers.h"
#include "TestSeams.h"

// ---- Helpers -----------------------------------------------------------

QString ToQString(const std::string& text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQString(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

QKeySequence ToKeySequence(TShortCut shortCut)
{
    const unsigned code = shortCut & 0xFFu;
    if (shortCut & ~(scShift | scCtrl | scAlt | 0xFFu))
        return {};
    int key = 0;
    if (code >= '0' && code <= '9')
        key = Qt::Key_0 + static_cast<int>(code - '0');
    else if (code >= 'A' && code <= 'Z')
        key = Qt::Key_A + static_cast<int>(code - 'A');
    else if (code >= 0x70 && code <= 0x7B)  // F1 to F12
        key = Qt::Key_F1 + static_cast<int>(code - 0x70);
    else {
        switch (code) {
        case 0x08: key = Qt::Key_Backspace; break;
        case 0x09: key = Qt::Key_Tab; break;
        case 0x0D: key = Qt::Key_Return; break;
        case 0x1B: key = Qt::Key_Escape; break;
        case 0x20: key = Qt::Key_Space; break;
        case 0x21: key = Qt::Key_PageUp; break;
        case 0x22: key = Qt::Key_PageDown; break;
        case 0x23: key = Qt::Key_End; break;
        case 0x24: key = Qt::Key_Home; break;
        case 0x25: key = Qt::Key_Left; break;
        case 0x26: key = Qt::Key_Up; break;
        case 0x27: key = Qt::Key_Right; break;
        case 0x28: key = Qt::Key_Down; break;
        case 0x2D: key = Qt::Key_Insert; break;
        case 0x2E: key = Qt::Key_Delete; break;
        default: return {};
        }
    }
    Qt::KeyboardModifiers modifiers;
    if (shortCut & scShift)
        modifiers |= Qt::ShiftModifier;
    if (shortCut & scCtrl)
        modifiers |= Qt::ControlModifier;
    if (shortCut & scAlt)
        modifiers |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
}

QPixmap PixmapFromBytes(const TBytes& bytes, const std::string& what)
{
    QPixmap pixmap;
    if (!bytes.Data || bytes.Size == 0 ||
        !pixmap.loadFromData(bytes.Data, static_cast<uint>(bytes.Size)))
        throw Exception(what + " is not a readable image");
    return pixmap;
}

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

TForm* OwnerForm(const TComponent* component)
{
    for (TComponent* owner = component ? component->Owner() : nullptr; owner;
         owner = owner->Owner())
        if (auto* form = dynamic_cast<TForm*>(owner))
            return form;
    return nullptr;
}

void ShowHintOnForm(TForm* form, const std::string& hint)
{
    if (!form)
        return;
    for (TComponent* component : form->Components())
        if (auto* bar = dynamic_cast<TStatusBar*>(component); bar && bar->AutoHint) {
            bar->SetSimpleText(hint);
            return;
        }
}

// ---- TControl ----------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() = default;

void TControl::SetBounds(int left, int top, int width, int height)
{
    Left_ = left;
    Top_ = top;
    Width_ = Constraints.Width(width);
    Height_ = Constraints.Height(height);
    if (Peer_ && Peer_->Widget)
        Peer_->Widget->setGeometry(Left_, Top_, std::max(Width_, 0), std::max(Height_, 0));
    BoundsChanged();
}

void TControl::SetHint(const std::string& hint)
{
    Hint_ = hint;
    if (Peer_)
        if (auto* button = qobject_cast<TToolButtonWidget*>(Peer_->Widget.data()))
            button->UpdateHint();
}

void TControl::SetPeer(std::unique_ptr<TPeer> peer)
{
    Peer_ = std::move(peer);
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
    colours.setColor(QPalette::Light, face.lighter(150));
    colours.setColor(QPalette::Midlight, face.lighter(125));
    colours.setColor(QPalette::Mid, face.darker(130));
    colours.setColor(QPalette::Dark, face.darker(150));
    colours.setColor(QPalette::Shadow, Qt::black);
    setPalette(colours);
    setAutoFillBackground(true);
}

void TStatusBarWidget::SetText(const QString& text)
{
    Text_ = text;
    // Screen readers read the bar by its name.
    setAccessibleName(text);
    update();
}

void TStatusBarWidget::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(1, 0, -1, 0);
    const QString shown = fontMetrics().elidedText(Text_, Qt::ElideRight, area.width());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void TStatusBar::SetSimpleText(const std::string& text)
{
    SimpleText_ = text;
    if (Peer_)
        if (auto* widget = qobject_cast<TStatusBarWidget*>(Peer_->Widget.data()))
            widget->SetText(ToQString(text));
}

void TStatusBar::BoundsChanged()
{
    // The widget's geometry is set by SetBounds; the text is elided anew
    // when it paints.
}

// ---- Actions and menu items --------------------------------------------

void TAction::Execute()
{
    if (OnExecute)
        RunHandler([&] { OnExecute(this); });
}

TMenuItem::~TMenuItem() = default;

void TMenuItem::SetCaption(const std::string& caption)
{
    Caption_ = caption;
    if (Peer_ && Peer_->Action && !Peer_->Action->isSeparator())
        Peer_->Action->setText(ToQString(EffectiveCaption()));
}

void TMenuItem::Click()
{
    if (OnClick)
        OnClick(this);
    else if (Action)
        Action->Execute();
}

std::string TMenuItem::EffectiveCaption() const
{
    return !Caption_.empty() || !Action ? Caption_ : Action->Caption;
}

std::string TMenuItem::EffectiveHint() const
{
    return !Hint.empty() || !Action ? Hint : Action->Hint;
}

TShortCut TMenuItem::EffectiveShortCut() const
{
    return ShortCut != 0 || !Action ? ShortCut : Action->ShortCut;
}

int TMenuItem::EffectiveImageIndex() const
{
    return ImageIndex >= 0 || !Action ? ImageIndex : Action->ImageIndex;
}

void TMenuItem::SetPeer(std::unique_ptr<TPeer> peer)
{
    Peer_ = std::move(peer);
}

// ---- Tool buttons ------------------------------------------------------

TToolButton::TToolButton(TComponent* owner) : TControl(owner)
{
    Width_ = 23;
    Height_ = 22;
}

std::string TToolButton::EffectiveHint() const
{
    return !Hint_.empty() || !Action ? Hint_ : Action->Hint;
}

void TToolButton::Click()
{
    if (Action)
        Action->Execute();
}

TToolButtonWidget::TToolButtonWidget(TToolButton& button, QWidget* parent)
    : QToolButton(parent), Button(button)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
}

namespace {
std::string WithoutAccessKey(const std::string& caption)
{
    std::string plain;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i;  // "&&" is a literal ampersand, "&x" marks x
        plain += caption[i];
    }
    return plain;
}
}  // namespace

void TToolButtonWidget::UpdateHint()
{
    const std::string hint = Button.EffectiveHint();
    const auto* bar = dynamic_cast<const TToolBar*>(Button.Parent());
    setToolTip(bar && bar->ShowHint ? ToQString(hint) : QString());
    std::string name = hint;
    if (name.empty() && Button.Action)
        name = WithoutAccessKey(Button.Action->Caption);
    setAccessibleName(ToQString(name));
}

void TToolButtonWidget::enterEvent(QEnterEvent* event)
{
    QToolButton::enterEvent(event);
    ShowHintOnForm(OwnerForm(&Button), Button.EffectiveHint());
}

// ---- Buttons -----------------------------------------------------------

void TButton::Click()
{
    // A modal result closes the form's modal loop.
    if (ModalResult != mrNone)
        if (TForm* form = OwnerForm(this))
            form->ModalResult = ModalResult;
}

// ---- Open dialog -------------------------------------------------------

namespace {

// "Text files|*.txt;*.log|All|*.*" or a bare "*.*" to Qt's filter list.
// "*.*" means every file, also those without a dot, as it did where the
// program comes from; Qt's "*.*" would want a dot.
QStringList QtFilters(const std::string& filter)
{
    auto patterns = [](const QString& list) {
        QStringList result;
        for (QString pattern : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            pattern = pattern.trimmed();
            result << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
        }
        return result.join(QLatin1Char(' '));
    };
    const QStringList parts = ToQString(filter).split(QLatin1Char('|'));
    QStringList filters;
    if (parts.size() == 1) {
        const QString shown = patterns(parts[0]);
        if (!shown.isEmpty())
            filters << (shown == QLatin1String("*") ? QStringLiteral("All files (*)")
                                                    : QStringLiteral("%1 (%1)").arg(shown));
        return filters;
    }
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns(parts[i + 1]));
    return filters;
}

}  // namespace

bool TOpenDialog::Execute()
{
    if (TestSeams().OpenDialog)
        return TestSeams().OpenDialog(*this);
    Application->Initialize();
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QStringList filters = QtFilters(Filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (!FileName.empty()) {
        const QFileInfo current(QFile::decodeName(QByteArray::fromStdString(FileName)));
        dialog.setDirectory(current.absolutePath());
        dialog.selectFile(current.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = QFile::encodeName(dialog.selectedFiles().first()).toStdString();
    return true;
}
