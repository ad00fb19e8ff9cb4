/*
 * Looks up the Qt object behind a platform object through its peer, which keeps owning it; only
 * the surface image is handed out as a copy.
 */
#include "tests/support/qt/QtAccess.h"

#include "platform/qt/QtPeers.h"

namespace QtAccess {

QWidget* Window(const TForm& form)
{
    return QtPeerOf(form).Window;
}

QWidget* Surface(const TForm& form)
{
    return QtPeerOf(form).SurfaceWidget;
}

QMenuBar* MenuBar(const TForm& form)
{
    return QtPeerOf(form).MenuBar;
}

QAction* Action(const TMenuItem& item)
{
    // Nothing checks this cast at run time; a null peer stays null and gives nullptr.
    auto* peer = static_cast<TQtMenuItemPeer*>(item.Peer());
    return peer ? peer->Action.data() : nullptr;
}

QWidget* Widget(const TControl& control)
{
    // Forms must branch off before the unchecked cast below, since their window comes from
    // QtPeerOf.
    if (auto* form = dynamic_cast<const TForm*>(&control))
        return Window(*form);
    auto* peer = static_cast<TQtControlPeer*>(control.Peer());
    return peer ? peer->Widget.data() : nullptr;
}

QImage SurfaceImage(const TForm& form)
{
    // A copy of its own: the surface's pixels change under a shared one.
    return QtPeerOf(form).Device.Raster.Image().copy();
}

} // namespace QtAccess
