#pragma once
// The window was drawn for two bitmap faces, "MS Sans Serif" and "Fixedsys".
// Wine ships them as free files (Debian's fonts-wine, in wine/fonts under a
// data folder); where they are found, texts at scale 1 are drawn with them,
// pixel for pixel as the faces were made. A bitmap face has fixed sizes and
// cannot follow a scale factor, so at any other scale, and where the files
// are missing, outline faces of the same widths stand in.
#include <QFont>

#include "platform/Fonts.h"

// Adds the bitmap faces found to the application's fonts. Runs once (later
// calls only answer); needs the application object. True when both faces
// are there.
bool RegisterBitmapFaces();

// The font that draws a text of font at scale (device pixels per client
// pixel).
QFont FaceFor(const TFontSpec& font, double scale);
