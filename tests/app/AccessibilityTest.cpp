// The windows as a screen reader sees them through Qt's accessibility
// interface: roles of the main window, the About box and the two status
// bars, and the status bars' names as the pointer moves. Their change events
// need a live accessibility bridge, which the offscreen platform does not
// have; the test under X with AT-SPI (tests/x11) listens for them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

#include "app/About.h"
#include "app/Tolvane.h"
#include "platform/qt/QtAccess.h"
#include "tests/PlatformTest.h"

namespace {

namespace fs = std::filesystem;

// Every interface below root with the role, in the order of the tree.
void Collect(QAccessibleInterface* root, QAccessible::Role role,
             std::vector<QAccessibleInterface*>& found)
{
    if (!root)
        return;
    if (root->role() == role)
        found.push_back(root);
    for (int i = 0; i < root->childCount(); ++i)
        Collect(root->child(i), role, found);
}

class TAccessibilityTest : public TPlatformTest {
protected:
    void SetUp() override
    {
        TPlatformTest::SetUp();
        if (!AboutBox)
            AboutBox = new TAboutBox(Application);
        Form = std::make_unique<TTolvaneForm>(Application);
        Form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(QtAccess::Window(*Form)));
        Application->ProcessMessages();
    }
    void TearDown() override
    {
        Form.reset();
        TPlatformTest::TearDown();
    }
    QAccessibleInterface* Interface(const TControl& control)
    {
        return QAccessible::queryAccessibleInterface(QtAccess::Widget(control));
    }

    std::unique_ptr<TTolvaneForm> Form;
};

TEST_F(TAccessibilityTest, WindowsAreAFrameAndADialog)
{
    QAccessibleInterface* main = Interface(*Form);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->role(), QAccessible::Window);
    EXPECT_EQ(main->text(QAccessible::Name), "Tolvane");

    ASSERT_NE(AboutBox, nullptr);
    QAccessibleInterface* about = Interface(*AboutBox);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->role(), QAccessible::Dialog);
    EXPECT_EQ(about->text(QAccessible::Name), "Version Information");
    // Its controls are still what Qt makes of them.
    QAccessibleInterface* ok = Interface(*AboutBox->OKButton);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->role(), QAccessible::Button);
}

TEST_F(TAccessibilityTest, TheTwoStatusBarsAreFoundByRoleAndNamedByTheirTexts)
{
    std::vector<QAccessibleInterface*> bars;
    Collect(Interface(*Form), QAccessible::StatusBar, bars);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0], Interface(*Form->LeftStatusBar));
    EXPECT_EQ(bars[1], Interface(*Form->RightStatusBar));
    EXPECT_EQ(bars[0]->parent(), Interface(*Form)->child(0)); // on the client surface

    const fs::path path = fs::temp_directory_path() /
                          ("tolvane-accessibility-" + std::to_string(::getpid()) + ".bin");
    std::ofstream(path, std::ios::binary) << "AAB";
    Form->OpenTheSelectedFile(path.string());
    fs::remove(path);
    ASSERT_TRUE(Form->FileLoaded);

    // Over the byte 41, then the byte 42, then nowhere.
    QWidget* surface = QtAccess::Surface(*Form);
    QTest::mouseMove(surface, QPoint(54, 150));
    Application->ProcessMessages();
    EXPECT_EQ(bars[0]->text(QAccessible::Name), "The byte 41 appears 2 times.");
    EXPECT_EQ(bars[1]->text(QAccessible::Name), "0100 0001");

    QTest::mouseMove(surface, QPoint(67, 150));
    Application->ProcessMessages();
    EXPECT_EQ(bars[0]->text(QAccessible::Name), "The byte 42 appears 1 time.");
    EXPECT_EQ(bars[1]->text(QAccessible::Name), "0100 0010");

    QTest::mouseMove(surface, QPoint(240, 30)); // no cell there
    Application->ProcessMessages();
    EXPECT_EQ(bars[0]->text(QAccessible::Name), "");
    EXPECT_EQ(bars[1]->text(QAccessible::Name), "");
}

} // namespace
