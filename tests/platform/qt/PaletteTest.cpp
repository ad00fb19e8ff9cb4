// Status bars and panels under other palettes: their text must stay
// readable on their face, and the client picture keeps the program's own
// colours.
#include <QApplication>
#include <QPalette>
#include <cmath>
#include <map>

#include "tests/platform/qt/TestForm.h"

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

// What the pixels of one part of a window hold: its face (the most frequent
// colour) and the best contrast of any other pixel against it.
struct TFaceAndText {
    QColor Face;
    double Contrast = 1;
    std::size_t Colours = 0;
};
TFaceAndText LookAt(const QImage& shown, QRect area)
{
    const qreal scale = shown.devicePixelRatio();
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[shown.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale))];
    const auto face = std::max_element(counts.begin(), counts.end(),
                                       [](auto& a, auto& b) { return a.second < b.second; });
    TFaceAndText result{QColor::fromRgb(face->first), 1, counts.size()};
    for (const auto& [colour, count] : counts)
        result.Contrast = std::max(result.Contrast, Contrast(QColor::fromRgb(colour), result.Face));
    return result;
}

// A panel with a label, as in the About box.
class TPanelForm : public TForm {
public:
    explicit TPanelForm(TComponent* owner) : TForm(owner)
    {
        ApplyDescription(
            {"PanelForm",
             "TPanelForm",
             {{"Caption", "Panel"},
              {"BorderStyle", "bsDialog"},
              {"ClientWidth", 200L},
              {"ClientHeight", 80L}},
             {{"TPanel",
               "Panel1",
               "",
               {{"Left", 8L},
                {"Top", 8L},
                {"Width", 180L},
                {"Height", 60L},
                {"BevelOuter", "bvLowered"}}},
              {"TLabel",
               "ProductName",
               "Panel1",
               {{"Left", 10L}, {"Top", 10L}, {"Caption", "Tolvane 1.0 (byte view)"}}}}},
            {});
    }
};

class PaletteTest : public TQtTest, public testing::WithParamInterface<const char*> {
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
    }
    void TearDown() override
    {
        QApplication::setPalette(Saved);
        TQtTest::TearDown();
    }
    QPalette Saved;
};

TEST_P(PaletteTest, StatusBarTextStandsOutFromItsPanelAndThePictureKeepsItsColours)
{
    TTestForm form(Application);
    form.LeftStatusBar->SetSimpleText("This file contains 1048576 bytes.");
    form.RightStatusBar->SetSimpleText("0010 0101");
    ShowAndActivate(form);
    QApplication::processEvents();
    QWidget* window = QtAccess::Window(form);
    const QImage shown = window->grab().toImage();
    for (TStatusBar* bar : {form.LeftStatusBar, form.RightStatusBar}) {
        QWidget* widget = QtAccess::Widget(*bar);
        // Inside the bevel.
        const TFaceAndText seen = LookAt(shown, widget->contentsRect()
                                                    .adjusted(1, 1, -1, -1)
                                                    .translated(widget->mapTo(window, QPoint())));
        EXPECT_GE(seen.Colours, 2u) << bar->Name << ": no text drawn";
        EXPECT_GE(seen.Contrast, 4.5) << bar->Name << " on " << seen.Face.name().toStdString();
        // One pair whatever the palette: the panel is the client's face.
        EXPECT_EQ(seen.Face, QColor(0xf0, 0xf0, 0xf0)) << bar->Name;
    }
    // The picture keeps the program's colours.
    EXPECT_EQ(QtAccess::SurfaceImage(form).pixelColor(100, 100), QColor(0xf0, 0xf0, 0xf0));
}

TEST_P(PaletteTest, PanelLabelsStandOutFromThePanel)
{
    TPanelForm form(Application);
    ShowAndActivate(form);
    QApplication::processEvents();
    QWidget* window = QtAccess::Window(form);
    QWidget* label = QtAccess::Widget(*form.Find<TLabel>("ProductName"));
    const TFaceAndText seen =
        LookAt(window->grab().toImage(), label->rect().translated(label->mapTo(window, QPoint())));
    EXPECT_GE(seen.Colours, 2u) << "no text drawn";
    EXPECT_GE(seen.Contrast, 4.5) << "on " << seen.Face.name().toStdString();
    EXPECT_EQ(seen.Face, QColor(0xf0, 0xf0, 0xf0));
}

INSTANTIATE_TEST_SUITE_P(Palettes, PaletteTest, testing::Values("Light", "Dark", "Black"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
