#include "platform/Fonts.h"

#include <cstdlib>

TFontSpec MapFontName(const std::string& name, int height)
{
    if (name == "Fixedsys")
        return {TFontFamily::Mono, 15};
    int pixels = std::abs(height);
    if (height > 0)
        pixels = height * 4 / 5; // a cell height includes the internal leading
    if (pixels <= 0)
        pixels = 11;
    return {TFontFamily::Sans, pixels};
}
