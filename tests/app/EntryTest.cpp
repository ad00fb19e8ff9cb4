// The entry routine with a file on the command line: the file is analysed
// once the main window is shown, through the same road as a drop, with its
// messages. Each start runs in a process of its own, as ending Run is for good.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <QWindow>

#include "app/Entry.h"
#include "app/Tolvane.h"
#include "platform/testing/TestSeams.h"
#include "tests/support/qt/QtAccess.h"

namespace {

namespace fs = std::filesystem;

struct TStart {
    std::vector<std::string> Args;
    bool Loaded;
    std::string FullPath;
    std::vector<std::string> Messages;
};

std::string Hex(const std::string& bytes)
{
    std::string hex;
    char digits[4];
    for (const char c : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(c));
        hex += digits;
    }
    return hex;
}

// Runs the entry routine with args and compares what the window went through
// with the case; the process ends with 0 when all agreed.
[[noreturn]] void StartAndCheck(const TStart& start, const fs::path& dir)
{
    std::vector<std::string> messages;
    bool shownAtEveryMessage = true;
    TestSeams() = {};
    TestSeams().ShowMessage = [&](const std::string&, const std::string& text) {
        messages.push_back(text);
        shownAtEveryMessage = shownAtEveryMessage && TolvaneForm && TolvaneForm->Visible();
    };
    // Asked for before the entry routine asks for the file, so this runs
    // first, and the check it asks for in turn runs after the file.
    bool shownBeforeTheFile = false, checked = false, loaded = false;
    std::string fullPath;
    std::size_t fileSize = 0;
    Application->RunWhenShown([&] {
        const QWindow* window =
            TolvaneForm ? QtAccess::Window(*TolvaneForm)->windowHandle() : nullptr;
        shownBeforeTheFile = window && window->isExposed() && TolvaneForm->Visible() &&
                             !TolvaneForm->FileLoaded && messages.empty();
        Application->RunWhenShown([&] {
            checked = true;
            loaded = TolvaneForm->FileLoaded;
            fullPath = TolvaneForm->FullPath;
            fileSize = TolvaneForm->FileSize;
            TolvaneForm->Close();
        });
    });
    std::vector<std::string> args{"tolvane"};
    args.insert(args.end(), start.Args.begin(), start.Args.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int status = TolvaneMain(static_cast<int>(args.size()), argv.data());

    std::string faults;
    if (status != 0)
        faults += "status " + std::to_string(status) + "; ";
    if (!checked || !shownBeforeTheFile)
        faults += "the window was not shown before the file was analysed; ";
    if (!shownAtEveryMessage)
        faults += "a message came while the window was not shown; ";
    if (loaded != start.Loaded)
        faults += std::string("FileLoaded ") + (loaded ? "true" : "false") + "; ";
    if (fullPath != start.FullPath)
        faults += "FullPath " + Hex(fullPath) + " instead of " + Hex(start.FullPath) + "; ";
    if (start.Loaded && fileSize != 3)
        faults += "FileSize " + std::to_string(fileSize) + "; ";
    if (messages != start.Messages)
        faults += std::to_string(messages.size()) + " messages; ";
    std::fprintf(stderr, "%s\n", faults.c_str());
    fs::remove_all(dir);
    std::exit(faults.empty() ? 0 : 1);
}

TEST(EntryDeathTest, TheFirstFileNamedIsAnalysedOnceTheWindowIsShown)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path dir =
        fs::temp_directory_path() / ("tolvane-entry-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto file = [&](const std::string& name) {
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << "AAB";
        return path.string();
    };
    const std::string plain = file("aab.bin");
    // Not UTF-8 and not the locale's: taken as the bytes stand.
    const std::string odd = file("\xff\xfe \x80odd.bin");
    const std::string missing = (dir / "missing.bin").string();
    const std::string cannot = "This file cannot be opened.";
    const TStart starts[] = {
        {{}, false, "", {}},
        {{plain}, true, plain, {}},
        {{odd}, true, odd, {}},
        {{plain, missing, odd}, true, plain, {}},
        {{missing, plain}, false, "", {cannot}},
        {{dir.string()}, false, "", {cannot}}, // a folder
    };
    for (const TStart& start : starts) {
        std::string shown;
        for (const std::string& arg : start.Args)
            shown += " [" + Hex(arg) + "]";
        EXPECT_EXIT(StartAndCheck(start, dir), testing::ExitedWithCode(0), "") << shown;
    }
    fs::remove_all(dir);
}

} // namespace
