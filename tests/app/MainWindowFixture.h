#pragma once
// The fixture of the tests that drive the main window: the About box the
// window's command needs, and a new main window, shown, with the events of
// its showing handled. Removed after each test.
#include <memory>

#include "app/About.h"
#include "app/Tolvane.h"
#include "tests/PlatformTest.h"

class TMainWindowTest : public TPlatformTest {
protected:
    void SetUp() override
    {
        TPlatformTest::SetUp();
        if (!AboutBox)
            AboutBox = new TAboutBox(Application);
        NewForm();
    }
    void TearDown() override
    {
        Form.reset();
        TPlatformTest::TearDown();
    }
    // Replaces the window with a new one, shown.
    void NewForm()
    {
        Form.reset();
        Form = std::make_unique<TTolvaneForm>(Application);
        Form->Show();
        Application->ProcessMessages();
    }

    std::unique_ptr<TTolvaneForm> Form;
};
