#pragma once
// For the Windows tests: names in several scripts, and files made under such
// names by the standard library (which hands them to the system as UTF-16),
// apart from the program's own conversions.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Latin with an accent, Japanese, Greek, Cyrillic, and characters outside
// the Basic Multilingual Plane (U+1F600, U+20000), which UTF-16 writes as
// pairs; no ANSI code page holds them all.
inline const std::vector<std::string>& ScriptNames()
{
    static const std::vector<std::string> names = {
        "caf\xC3\xA9.bin",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.bin",
        "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC.bin",
        "\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0.bin",
        "\xF0\x9F\x98\x80\xF0\xA0\x80\x80.bin",
    };
    return names;
}

// The UTF-8 name as a path of the system's own.
inline std::filesystem::path SystemPath(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8Of(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The file made anew with these bytes; false when that fails.
inline bool WriteNamedFile(const std::string& utf8, const std::string& bytes)
{
    std::ofstream out(SystemPath(utf8), std::ios::binary);
    out << bytes;
    return static_cast<bool>(out.flush());
}
