#pragma once
#include <string>

// The faces a canvas can draw with. The program names its fonts after the
// original platform's faces; MapFontName turns such a name into one of these.
enum class TFontFamily { Sans, Mono };

struct TFontSpec {
    TFontFamily Family = TFontFamily::Sans;
    int PixelSize = 11; // em height in pixels
    friend bool operator==(const TFontSpec&, const TFontSpec&) = default;
};

// "MS Sans Serif" is the system sans-serif at the font's height (-11 gives
// 11 px); "Fixedsys" is the system monospace at 15 px whatever the height, as
// the bitmap face it stands for has one size. Unknown names fall back to the
// sans-serif face. A negative height is a character height in pixels, a
// positive one a cell height, as the original platform read it.
TFontSpec MapFontName(const std::string& name, int height);
