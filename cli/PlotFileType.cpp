#include "cli/Plot.h"

std::optional<TPlotFileType> PlotFileTypeOf(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    // ".png" alone, or in a folder, is a hidden file's name, not a type.
    if (dot == std::string::npos || dot == 0 || path[dot - 1] == '/' ||
        path.find('/', dot) != std::string::npos)
        return std::nullopt;
    std::string extension = path.substr(dot + 1);
    for (char& ch : extension)
        ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    if (extension == "png")
        return pfPng;
    if (extension == "svg")
        return pfSvg;
    return std::nullopt;
}
