/*
 * Offers the pictures linked into the program as TBytes, which forms use for icons and images.
 */
#pragma once
// The program's pictures, built into it from app/images.
#include <cstddef>

#include "platform/Classes.h"

// These arrays are declared without a bound, so sizeof cannot measure them here; each has its
// length in a variable beside it.
extern const unsigned char Image_open[];
extern const std::size_t Image_open_size;
extern const unsigned char Image_reset[];
extern const std::size_t Image_reset_size;
extern const unsigned char Image_tolvane[];
extern const std::size_t Image_tolvane_size;
extern const unsigned char Image_tolvane_64[];
extern const std::size_t Image_tolvane_64_size;

inline TBytes OpenImage()
{
    return {Image_open, Image_open_size};
}
inline TBytes ResetImage()
{
    return {Image_reset, Image_reset_size};
}
inline TBytes ProgramIcon()
{
    return {Image_tolvane, Image_tolvane_size};
}
inline TBytes LargeProgramIcon()
{
    return {Image_tolvane_64, Image_tolvane_64_size};
}
