#pragma once
// A window state with the main window's layout, analysing small files written
// to a temporary folder, and a recording canvas of the wide client area.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/TolvaneState.h"
#include "platform/recording/RecordingDevice.h"

// The folder of the test process's files, made when first asked for and
// removed with everything in it when the process ends, passed or failed.
inline const std::filesystem::path& TempFolder()
{
    struct TFolder {
        std::filesystem::path Path = std::filesystem::temp_directory_path() /
                                     ("tolvane-app-tests-" + std::to_string(::getpid()));
        TFolder() { std::filesystem::create_directories(Path); }
        ~TFolder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(Path, ignored);
        }
    };
    static const TFolder folder;
    return folder.Path;
}

inline std::string WriteTempFile(const std::string& name, const std::vector<unsigned char>& bytes)
{
    const auto path = TempFolder() / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

class TStateTest : public ::testing::Test {
protected:
    TStateTest() : Device(409, 406, 0xF0F0F0), Canvas(&Device) { State.InitLayout(255, 450, 188); }

    void Load(const std::vector<unsigned char>& bytes, const std::string& name = "data.bin")
    {
        ASSERT_EQ(State.AnalyseFile(WriteTempFile(name, bytes)), ssAnalysed);
    }
    // Clears the surface as the window does before painting, then paints.
    void Paint()
    {
        Device.FillRect({0, 0, 409, 406}, 0xF0F0F0);
        Device.ClearLog();
        State.PaintAnalysis(Canvas);
    }
    TColor Pixel(int x, int y) const { return Device.PixelAt(x, y); }
    // A double click as the window handles it: decided, then its steps drawn.
    TDoubleClick DoubleClickAt(TTolvaneState& state, int x, int y)
    {
        const TDoubleClickResult result = state.DoubleClickAt(x, y);
        state.DrawTrackActions(Canvas, result.Actions);
        return result.What;
    }

    TTolvaneState State;
    TRecordingDevice Device;
    TCanvas Canvas;
};

constexpr TColor ButtonFace = 0xF0F0F0;
