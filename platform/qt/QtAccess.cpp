#include "QtAccess.h"

#include "QtPeers.h"

namespace QtAccess {

QWidget* Window(const TForm& form)
{
    return form.FormPeer()->Window;
}

QWidget* Surface(const TForm& form)
{
    return form.FormPeer()->Surface;
}

QMenuBar* MenuBar(const TForm& form)
{
    return form.FormPeer()->MenuBar;
}

QAction* Action(const TMenuItem& item)
{
    return item.Peer() ? item.Peer()->Action.data() : nullptr;
}

QWidget* Widget(const TControl& control)
{
    if (auto* form = dynamic_cast<const TForm*>(&control))
        return Window(*form);
    return control.Peer() ? control.Peer()->Widget.data() : nullptr;
}

QImage SurfaceImage(const TForm& form)
{
    // A copy of its own: the surface's pixels change under a shared one.
    return form.FormPeer()->Device.Raster.Image().copy();
}

}  // namespace QtAccess
