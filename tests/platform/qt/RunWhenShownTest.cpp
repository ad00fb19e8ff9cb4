// Calls that wait for the main form to be shown: asked for before Run, they
// run in their order once the window is on the screen, as event handlers;
// a call asked for while they run comes at a later turn, and none runs once
// Run has ended. Ending Run is for good, so this runs in a process of its own.
#include <QWindow>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/platform/qt/TestForm.h"

namespace {

[[noreturn]] void AskAndRun()
{
    std::vector<std::string> log;
    TestSeams() = {};
    TestSeams().ShowMessage = [&](const std::string&, const std::string& text) {
        log.push_back("message " + text);
    };
    TTestForm* main = nullptr;
    Application->CreateForm(main);
    auto onScreen = [&] {
        const QWindow* window = QtAccess::Window(*main)->windowHandle();
        return main->Visible() && window && window->isExposed();
    };
    Application->RunWhenShown([&] {
        log.push_back(onScreen() ? "first on screen" : "first too early");
        Application->RunWhenShown([&] {
            log.push_back("asked by the first");
            main->Close();
            Application->RunWhenShown([&] { log.push_back("after the end"); });
        });
    });
    Application->RunWhenShown([&] { throw Exception("from the second"); });
    Application->RunWhenShown([&] { log.push_back("third"); });
    Application->RunWhenShown({}); // nothing to run: ignored
    Application->Run();
    const std::vector<std::string> expected{"first on screen", "message from the second", "third",
                                            "asked by the first"};
    for (const std::string& line : log)
        std::fprintf(stderr, "%s\n", line.c_str());
    std::exit(log == expected ? 0 : 1);
}

TEST(RunWhenShownDeathTest, CallsRunInOrderOnceTheWindowIsOnTheScreen)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(AskAndRun(), testing::ExitedWithCode(0), "");
}

} // namespace
