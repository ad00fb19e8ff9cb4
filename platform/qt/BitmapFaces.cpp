#include "platform/qt/BitmapFaces.h"

#include <QFile>
#include <QFontDatabase>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>

namespace {

struct TBitmapFace {
    const char* File;
    const char* Family;
    int PixelSize; // the one size Qt takes from the file, in em pixels
    bool Found = false;
};

// Sans first, then Mono, in the order of TFontFamily. The sans-serif's size
// is its cell of 13 pixels less the internal leading: the size the window's
// -11 asks for. Other sizes keep the outline face, which can give them.
TBitmapFace Faces[] = {{"ms_sans_serif.ttf", "MS Sans Serif", 11},
                       {"fixedsys.ttf", "Fixedsys", 15}};

TBitmapFace& FaceOf(TFontFamily family)
{
    return Faces[family == TFontFamily::Mono ? 1 : 0];
}

} // namespace

bool RegisterBitmapFaces()
{
    static const bool registered = [] {
        for (TBitmapFace& face : Faces) {
            // $XDG_DATA_DIRS, by default /usr/local/share and /usr/share.
            const QString file = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                        QStringLiteral("wine/fonts/") +
                                                            QString::fromLatin1(face.File));
            if (file.isEmpty())
                continue;
            const int id = QFontDatabase::addApplicationFont(file);
            face.Found = id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(
                                        QString::fromLatin1(face.Family));
        }
        return std::all_of(std::begin(Faces), std::end(Faces),
                           [](const TBitmapFace& face) { return face.Found; });
    }();
    return registered;
}

QFont FaceFor(const TFontSpec& font, double scale)
{
    // Liberation Sans has the widths of the sans-serif the window was laid
    // out for, so that texts such as "0010 0101" fit the narrow status bar.
    QStringList families;
    const TBitmapFace& face = FaceOf(font.Family);
    if (scale == 1.0 && face.Found && font.PixelSize == face.PixelSize)
        families << QString::fromLatin1(face.Family);
    if (font.Family == TFontFamily::Mono)
        families << QStringLiteral("DejaVu Sans Mono") << QStringLiteral("Liberation Mono");
    else
        families << QStringLiteral("Liberation Sans") << QStringLiteral("DejaVu Sans");
    QFont result;
    result.setFamilies(families);
    result.setStyleHint(font.Family == TFontFamily::Mono ? QFont::Monospace : QFont::SansSerif);
    result.setPixelSize(std::max(font.PixelSize, 1));
    return result;
}
