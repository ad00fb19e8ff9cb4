// Status bars under other palettes: the text must stay readable on the
// panel, and the client picture keeps the program's own colours.
#include <QApplication>
#include <QPalette>
#include <cmath>
#include <map>

#include "TestForm.h"

namespace {

// Relative luminance and contrast ratio as the Web Content Accessibility
// Guidelines define them.
double Luminance(QColor colour)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
           0.0722 * linear(colour.blue());
}

double Contrast(QColor a, QColor b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(Contrast, FollowsTheGuidelinesFormula)
{
    EXPECT_NEAR(Contrast(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(Contrast(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(Contrast(QColor(0x77, 0x77, 0x77), Qt::white), 4.48,
                0.01); // the known 4.5 threshold grey
}

// A palette as a desktop theme gives it: a window colour, its text colour,
// and the shades Qt derives from the window colour.
QPalette ThemePalette(QColor window, QColor text)
{
    QPalette palette(window);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(role, text);
    palette.setColor(QPalette::Base, window);
    return palette;
}

class StatusBarPaletteTest : public TQtTest, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        TQtTest::SetUp();
        Saved = QApplication::palette();
        static const std::map<std::string, QPalette> palettes{
            {"Light", ThemePalette(QColor(0xef, 0xef, 0xef), Qt::black)},
            {"Dark",
             ThemePalette(QColor(0x32, 0x32, 0x32), QColor(0xf0, 0xf0, 0xf0))}, // like Adwaita dark
            {"Black", ThemePalette(Qt::black, Qt::yellow)},
        };
        QApplication::setPalette(palettes.at(GetParam()));
        Form = std::make_unique<TTestForm>(Application);
    }
    void TearDown() override
    {
        Form.reset();
        QApplication::setPalette(Saved);
        TQtTest::TearDown();
    }
    QPalette Saved;
    std::unique_ptr<TTestForm> Form;
};

TEST_P(StatusBarPaletteTest, TextStandsOutFromThePanelAndThePictureKeepsItsColours)
{
    Form->LeftStatusBar->SetSimpleText("This file contains 1048576 bytes.");
    Form->RightStatusBar->SetSimpleText("0010 0101");
    ShowAndActivate(*Form);
    QApplication::processEvents();
    QWidget* window = QtAccess::Window(*Form);
    const QImage shown = window->grab().toImage();
    const qreal scale = shown.devicePixelRatio();

    for (TStatusBar* bar : {Form->LeftStatusBar, Form->RightStatusBar}) {
        QWidget* widget = QtAccess::Widget(*bar);
        // Inside the bevel: the panel is its most frequent colour, the text
        // any other.
        const QRect inside = widget->contentsRect()
                                 .adjusted(1, 1, -1, -1)
                                 .translated(widget->mapTo(window, QPoint()));
        std::map<QRgb, int> counts;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                ++counts[shown.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale))];
        const auto panel = std::max_element(counts.begin(), counts.end(),
                                            [](auto& a, auto& b) { return a.second < b.second; });
        double best = 1;
        for (const auto& [colour, count] : counts)
            best = std::max(best, Contrast(QColor::fromRgb(colour), QColor::fromRgb(panel->first)));
        EXPECT_GT(counts.size(), 2u) << bar->Name << ": no text drawn";
        EXPECT_GE(best, 4.5) << bar->Name << " on "
                             << QColor::fromRgb(panel->first).name().toStdString();
        // One pair whatever the palette: the panel is the client's face.
        EXPECT_EQ(QColor::fromRgb(panel->first), QColor(0xf0, 0xf0, 0xf0)) << bar->Name;
    }
    // The picture keeps the program's colours.
    const QImage surface = QtAccess::SurfaceImage(*Form);
    EXPECT_EQ(surface.pixelColor(100, 100), QColor(0xf0, 0xf0, 0xf0));
}

INSTANTIATE_TEST_SUITE_P(Palettes, StatusBarPaletteTest, testing::Values("Light", "Dark", "Black"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
