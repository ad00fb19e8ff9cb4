/*
 * Resolves system colours, marked by a top byte of 0xFF, by their low byte; unlisted ones become
 * black.
 */
#include "platform/Types.h"

TColor ResolveColor(TColor color)
{
    if ((color & 0xFF000000u) != 0xFF000000u)
        return color & 0x00FFFFFFu;
    switch (color & 0xFFu) {
    case 0x0F: // button face
        return 0xF0F0F0;
    case 0x08: // window text
    default:
        return 0x000000;
    }
}
