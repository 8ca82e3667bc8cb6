/*
 * Drawing calls are checked by the pixels they leave, first on QtCanvas itself, then through
 * TXYImage plotting onto it, and last on SvgCanvas, whose output is rendered back into an image. A
 * test draws, then probes single pixels or counts pixels of a colour inside a rectangle, with
 * loose thresholds where glyph or hatch shapes decide the count. The plotting scale is shared
 * through TXYImage's static functions, so expected positions come from PixelX and PixelY after the
 * drawing has set the scale. The fixture clears that shared state around each test.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <filesystem>
#include <unistd.h>

#include "render/QtCanvas.h"
#include "render/SvgCanvas.h"
#include "plot/XYImage.h"

using namespace lumbrevia;
namespace fs = std::filesystem;

namespace {

// Returns at once when an application exists, so each test's SetUp can call it and only the first
// call creates one. Qt needs the application object before text can be drawn.
void ensureApplication()
{
    if (QCoreApplication::instance()) return;
    // QGuiApplication keeps references to argc and argv for its whole life, so they must be static
    // and not locals of this call.
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing the application down among the static destructors at exit
    // would outlive the Qt globals it needs.
    new QGuiApplication(argc, argv);
}

// The mask drops the alpha byte, so an opaque red 0xFFFF0000 compares equal to Red, 0xFF0000.
QRgb at(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

constexpr QRgb White = 0xFFFFFF, Red = 0xFF0000, Blue = 0x0000FF, Yellow = 0xFFFF00, Black = 0x000000;

// QRect's right() and bottom() are inclusive, hence the <= in both loops: QRect(152, 22, 36, 36)
// visits columns 152 to 187, 1296 pixels in all. Only exact matches count, so blended edge pixels
// are left out.
int countColour(const QImage& image, const QRect& r, QRgb colour)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += at(image, x, y) == colour;
    return n;
}

// Pixels that differ from the background.
int countInked(const QImage& image, const QRect& r, QRgb background = White)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += at(image, x, y) != background;
    return n;
}

class CanvasTest : public ::testing::Test {
protected:
    // The application must exist before a test draws. The reset comes here as well as in TearDown,
    // so a test does not depend on what ran before it.
    void SetUp() override
    {
        ensureApplication();
        TXYImage::ResetSharedState();
        TXYImage::RedirectJwc("");
    }
    void TearDown() override { TXYImage::ResetSharedState(); }
};

}  // namespace

TEST_F(CanvasTest, LinesRectanglesAndBrushes)
{
    QtCanvas c(200, 100);
    EXPECT_EQ(at(c.Image(), 50, 50), White);
    c.SetPenColour({255, 0, 0});
    c.SetPenWidth(1);
    c.MoveTo(10, 10);
    c.LineTo(100, 10);
    EXPECT_EQ(at(c.Image(), 50, 10), Red);
    // Two rows below the line is still background, so a pen of width 1 does not spread.
    EXPECT_EQ(at(c.Image(), 50, 12), White);

    // Outline in the pen, inside filled by the brush; a clear brush leaves it.
    c.SetPenColour({0, 0, 255});
    c.SetBrushColour({255, 255, 0});
    c.SetBrushStyle(BrushStyle::Solid);
    c.Rectangle(20, 20, 60, 60);
    EXPECT_EQ(at(c.Image(), 20, 40), Blue);
    EXPECT_EQ(at(c.Image(), 40, 40), Yellow);
    c.SetBrushStyle(BrushStyle::Clear);
    // The left edge still lands on x = 100 and spans y 20 to 60, which is why (100, 40) is blue
    // while (120, 40), inside, keeps the background.
    c.Rectangle(140, 60, 100, 20);  // corners in either order
    EXPECT_EQ(at(c.Image(), 100, 40), Blue);
    EXPECT_EQ(at(c.Image(), 120, 40), White);

    // A hatch paints some of the inside in the brush colour and lets the rest show through.
    c.SetBrushStyle(BrushStyle::Cross);
    c.Rectangle(150, 20, 190, 60);
    // The counted square starts two pixels inside the outline. Of its 1296 pixels more than 72 and
    // fewer than 648 must be yellow, the brush colour set earlier, so both a missing hatch and a
    // solid fill fail.
    const int hatched = countColour(c.Image(), QRect(152, 22, 36, 36), Yellow);
    EXPECT_GT(hatched, 36 * 2);
    EXPECT_LT(hatched, 36 * 36 / 2);
}

TEST_F(CanvasTest, FullEllipseIsNeverFilled)
{
    QtCanvas c(200, 200);
    c.SetPenColour({0, 0, 0});
    c.SetBrushColour({255, 0, 0});
    c.SetBrushStyle(BrushStyle::Solid);
    // Start and end point are the same, (20, 40), which asks for the whole ellipse in the box
    // 20..180 by 40..160. Its centre is (100, 100), and the four windows below sit where it
    // touches the box.
    c.Arc(20, 40, 180, 160, 20, 40, 20, 40);
    EXPECT_EQ(at(c.Image(), 100, 100), White);
    EXPECT_EQ(countColour(c.Image(), QRect(18, 95, 5, 10), Black) > 0, true);   // left end
    EXPECT_EQ(countColour(c.Image(), QRect(176, 95, 5, 10), Black) > 0, true);  // right end
    EXPECT_EQ(countColour(c.Image(), QRect(95, 38, 10, 5), Black) > 0, true);   // top
    EXPECT_EQ(countColour(c.Image(), QRect(95, 156, 10, 5), Black) > 0, true);  // bottom
    EXPECT_EQ(countColour(c.Image(), QRect(0, 0, 200, 200), Red), 0);
}

TEST_F(CanvasTest, TextTransparentOrOnTheBrush)
{
    QtCanvas c(300, 300);
    c.SetFontColour({255, 0, 0});
    c.SetFontSize(20);
    c.SetBrushStyle(BrushStyle::Clear);
    c.TextOut(20, 20, "木取り");
    const int red = countColour(c.Image(), QRect(20, 20, 120, 40), Red);
    EXPECT_GT(red, 30);
    // The strip covers columns 0 to 17, leaving two columns of slack before the text corner at x =
    // 20.
    EXPECT_EQ(countColour(c.Image(), QRect(0, 0, 18, 300), Red), 0);  // nothing left of its corner
    EXPECT_EQ(countColour(c.Image(), QRect(20, 20, 120, 40), Yellow), 0);

    // On a solid brush the text cell takes the brush colour.
    c.SetBrushColour({255, 255, 0});
    c.SetBrushStyle(BrushStyle::Solid);
    c.TextOut(20, 100, "abc");
    EXPECT_GT(countColour(c.Image(), QRect(20, 100, 60, 25), Yellow), 100);

    // Turned by 90 degrees the text runs upwards from its corner.
    QtCanvas t(300, 300);
    t.SetFontColour({0, 0, 255});
    t.SetFontSize(20);
    // The orientation counts tenths of a degree, so 900 is a quarter turn.
    t.SetFontOrientation(900);
    t.TextOut(150, 250, "丸身丸身");
    // The cell's top edge lies on the corner's column, the glyphs to the right of it.
    EXPECT_GT(countColour(t.Image(), QRect(150, 100, 40, 150), Blue), 30);
    // These three checks use countInked rather than countColour so that smoothed edge pixels,
    // neither white nor pure blue, also count as strays.
    EXPECT_EQ(countInked(t.Image(), QRect(0, 0, 148, 300)), 0);
    EXPECT_EQ(countInked(t.Image(), QRect(0, 253, 300, 47)), 0);
    EXPECT_EQ(countInked(t.Image(), QRect(195, 0, 105, 300)), 0);
}

TEST_F(CanvasTest, ResizeKeepsThePictureAndPngRoundTrips)
{
    QtCanvas c(50, 40);
    c.SetPenColour({255, 0, 0});
    c.MoveTo(0, 5);
    c.LineTo(49, 5);
    c.Resize(80, 60);
    EXPECT_EQ(c.Width(), 80);
    EXPECT_EQ(c.Height(), 60);
    EXPECT_EQ(at(c.Image(), 20, 5), Red);
    EXPECT_EQ(at(c.Image(), 70, 50), White);

    // The process id in the name keeps test runs going on at the same time from overwriting each
    // other's file.
    const fs::path png = fs::temp_directory_path() / ("canvas-test-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(c.SavePng(QString::fromStdString(png.string())));
    QImage back(QString::fromStdString(png.string()));
    // The image is already in memory, so the file can go before the assertions, which would
    // otherwise leave it behind on failure.
    fs::remove(png);
    ASSERT_FALSE(back.isNull());
    // Image equality also compares the pixel format, and a loaded PNG may come back in another
    // one, hence the conversion.
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), c.Image());
}

TEST_F(CanvasTest, PlottingSurfaceOnTheBitmap)
{
    QtCanvas c(1000, 600);
    TXYImage image(c);
    image.InitGraph(A4_);
    image.OpenGraph(CRT_);
    image.SetBackColor(YELLOW_);
    image.ClearGraph();
    EXPECT_EQ(at(c.Image(), 5, 5), Yellow);  // margins included
    image.World(0, 0, 100, 100);
    image.SetLineColor(RED_);
    image.SetLineWidth(0.5f);
    image.Line(10, 50, 90, 50);
    EXPECT_EQ(at(c.Image(), TXYImage::PixelX(50), TXYImage::PixelY(50)), Red);
    image.SetLineColor(BLUE_);
    image.Circle(50, 50, 20, 20);
    // The circle's rightmost point is at world x = 70. The window covers the rows 6 to 2 above its
    // centre, clear of the centre row where the red line also passes.
    EXPECT_GT(countColour(c.Image(), QRect(TXYImage::PixelX(70) - 3, TXYImage::PixelY(50) - 6, 7, 5), Blue), 0);
    image.SetSymbolColor(BLACK_);
    image.Move(20, 20);
    image.Symbol("製材");
    // Small text is smoothed: count every inked pixel of the text cell.
    const double hp = 3.5 * TXYImage::State().DotsPerMm * 1.25;
    // The cell reaches upwards from the current point, so its top is hp above PixelY(20). With 4
    // dots per millimetre hp would be 17.5, cut to 17 pixels.
    const QRect cell(TXYImage::PixelX(20), TXYImage::PixelY(20) - static_cast<int>(hp), 30, static_cast<int>(hp));
    EXPECT_GT(countInked(c.Image(), cell, Yellow), 20);
    EXPECT_EQ(countInked(c.Image(), QRect(cell.left() - 20, cell.top(), 18, cell.height()), Yellow), 0);
    image.CloseGraph();
}

TEST_F(CanvasTest, SvgHoldsTheSameDrawing)
{
    SvgCanvas svg(400, 300);
    QtCanvas bitmap(400, 300);
    // The casts give both list elements one type, without which the braced list could not be
    // deduced.
    for (Canvas* c : {static_cast<Canvas*>(&svg), static_cast<Canvas*>(&bitmap)}) {
        TXYImage image(*c);
        image.InitGraph(A4_);
        image.ClearGraph();
        image.SetLineColor(RED_);
        image.SetLineWidth(0.8f);
        image.Line(-100, 0, 100, 0);
        image.SetLineColor(BLACK_);
        image.SetBrushColor(AQUA_);
        image.SetBrushStyle(CROSS_);
        image.Rectangle(20, 20, 80, 80);
        image.SetBrushStyle(CLEAR_);
        image.Symbol("丸身");
    }
    const QByteArray bytes = svg.Finish();
    EXPECT_TRUE(bytes.contains("<svg"));
    EXPECT_TRUE(bytes.contains("丸身"));

    QSvgRenderer renderer(bytes);
    ASSERT_TRUE(renderer.isValid());
    QImage drawn(400, 300, QImage::Format_RGB32);
    // Black beforehand, so the white found at (5, 5) must have been painted by the SVG itself.
    drawn.fill(Qt::black);
    {
        QPainter p(&drawn);
        renderer.render(&p, QRectF(0, 0, 400, 300));
    }
    // Read from the shared state the bitmap pass left behind. It holds for the SVG too, because
    // both canvases have the same size and ran the same calls.
    const int y = TXYImage::PixelY(0);
    EXPECT_EQ(at(drawn, 100, y), Red);
    EXPECT_EQ(at(drawn, 5, 5), White);
    // The hatch comes out as lines in the brush colour on both canvases.
    const QRect inside(TXYImage::PixelX(20) + 3, TXYImage::PixelY(80) + 3, TXYImage::PixelX(80) - TXYImage::PixelX(20) - 6,
                       TXYImage::PixelY(20) - TXYImage::PixelY(80) - 6);
    // World y grows upwards, so PixelY(80) is the top of the rectangle, and the area is drawn in
    // by 3 pixels on each side to miss the black outline.
    const int svgHatch = countColour(drawn, inside, 0x00FFFF);
    const int bitmapHatch = countColour(bitmap.Image(), inside, 0x00FFFF);
    EXPECT_GT(bitmapHatch, inside.width() * 2);
    // Only exact matches count and the renderer may blend thin lines, so a third is enough: a
    // bitmap count of 900 asks for more than 300.
    EXPECT_GT(svgHatch, bitmapHatch / 3);
    EXPECT_LT(svgHatch, inside.width() * inside.height() / 2);

    const fs::path file = fs::temp_directory_path() / ("canvas-test-" + std::to_string(::getpid()) + ".svg");
    ASSERT_TRUE(svg.Save(QString::fromStdString(file.string())));
    // Save comes after Finish and must still write the complete document, as many bytes as Finish
    // returned.
    EXPECT_EQ(fs::file_size(file), static_cast<std::uintmax_t>(bytes.size()));
    fs::remove(file);
    EXPECT_FALSE(svg.Save(QStringLiteral("/nonexistent-folder/x.svg")));
}
