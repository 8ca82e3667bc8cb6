// The sheet of one drawing in each of its file kinds: the right kind and size of file, the
// drawing where the sheet puts it, the title block's texts, and the display's plotting state
// left as it was.

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <functional>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <sys/resource.h>

#include "plot/XYImage.h"
#include "render/QtCanvas.h"
#include "render/Sheet.h"
#include "support/TempDir.h"

using namespace lumbrevia;
using lumbrevia::test::readFile;
using lumbrevia::test::TempDir;
namespace fs = std::filesystem;

namespace {

void ensureApplication()
{
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_render";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

bool haveTool(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

std::string output(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}

// A red square of 100 paper millimetres about the centre of the surface's sheet, opened on the
// JWC device like the result drawing.
void redSquare(TXYImage& image)
{
    image.InitGraph(A4_);
    image.OpenGraph(JWC_);
    image.ClearGraph();
    image.SetLineColor(RED_);
    image.SetBrushColor(RED_);
    image.SetBrushStyle(BSOLID_);
    image.Rectangle(-50, -50, 50, 50);
    image.SetSymbolColor(BLACK_);
    image.Move(-140, 90);
    image.Symbol("図面の文字");
    image.CloseGraph();
}

TitleBlock sampleTitle()
{
    TitleBlock t;
    t.LogFile = "kara01.dat";
    t.Pattern = " 適用パターン(24): 径級 34cm，平角24優先";
    t.Budomari = " 歩留り: 56 (43)%";
    t.Kanwa = " 緩和条件： 平角  回し";
    t.Kyodan = " 鋸断数：  8回+4回";
    t.Kimawashi = " 木回し： 6回+4回";
    t.Henpei = " 扁平率： 88% (-80度)";
    t.Date = "2026/12/22 08:00";
    return t;
}

bool isRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }

int count(const QImage& image, const QRect& r, const std::function<bool(QRgb)>& test)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += test(image.pixel(x, y));
    return n;
}

// The rectangle of paper millimetres (x0, y0)-(x1, y1) from the sheet's top-left corner, in the
// pixels of an image of the whole sheet.
QRect mmRect(const QImage& image, double x0, double y0, double x1, double y1)
{
    const double sx = image.width() / SheetWidthMm, sy = image.height() / SheetHeightMm;
    return QRect(QPoint(int(x0 * sx), int(y0 * sy)), QPoint(int(x1 * sx), int(y1 * sy))).intersected(image.rect());
}

// The drawing lies in the upper part (the red square about the drawing area's centre, 148.5 mm
// and 88 mm in), the title block in the lower.
void expectSheetLayout(const QImage& image)
{
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(count(image, mmRect(image, 140, 80, 157, 96), isRed), mmRect(image, 140, 80, 157, 96).width() *
                                                                         mmRect(image, 140, 80, 157, 96).height() * 9 / 10)
        << "the red square at the centre of the drawing area";
    EXPECT_EQ(count(image, mmRect(image, 11, 60, 60, 120), isRed), 0) << "outside the square";
    const QRect title = mmRect(image, 10, 175, 287, 200);
    EXPECT_EQ(count(image, title, isRed), 0);
    EXPECT_GT(count(image, title, [](QRgb c) { return qGray(c) < 100; }), 500) << "the title block's frame and texts";
    EXPECT_EQ(count(image, mmRect(image, 0, 0, 297, 5), [](QRgb c) { return qGray(c) < 250; }), 0)
        << "the top margin stays blank";
}

class SheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        TXYImage::ResetSharedState();
    }
    void TearDown() override { TXYImage::ResetSharedState(); }
    TempDir dir;
};

}  // namespace

TEST_F(SheetTest, PngIsTheWholeSheetAtItsResolution)
{
    struct Case {
        int dpi, width, height;
    };
    for (const Case c : {Case{200, 2339, 1654}, Case{100, 1169, 827}}) {
        const std::string path = dir.file("sheet" + std::to_string(c.dpi) + ".png");
        ASSERT_TRUE(WriteSheetPng(QString::fromStdString(path), sampleTitle(), redSquare, c.dpi));
        EXPECT_EQ(readFile(path).substr(0, 8), "\x89PNG\r\n\x1a\n");
        const QImage image(QString::fromStdString(path));
        EXPECT_EQ(image.width(), c.width) << c.dpi;
        EXPECT_EQ(image.height(), c.height) << c.dpi;
        expectSheetLayout(image);
    }
}

// The command line's picture: the sheet fitted into the pixels asked for, centred on white, and
// drawn anti-aliased (the edges of the red square and the texts have shades between colours).
TEST_F(SheetTest, SizedPngFitsTheSheetAntiAliased)
{
    const std::string path = dir.file("sized.png");
    ASSERT_TRUE(WriteSheetPngSized(QString::fromStdString(path), sampleTitle(), redSquare, 800, 566));
    const QImage image(QString::fromStdString(path));
    ASSERT_EQ(image.size(), QSize(800, 566));
    expectSheetLayout(image);
    const int shaded = count(image, image.rect(), [](QRgb c) {
        const int r = qRed(c), g = qGreen(c), b = qBlue(c);
        return (r > 20 && r < 235) || (g > 20 && g < 235) || (b > 20 && b < 235);
    });
    EXPECT_GT(shaded, 500) << "edges and texts are smoothed";

    // A square picture holds the whole sheet between white bands above and below.
    ASSERT_TRUE(WriteSheetPngSized(QString::fromStdString(path), sampleTitle(), redSquare, 600, 600));
    const QImage square(QString::fromStdString(path));
    ASSERT_EQ(square.size(), QSize(600, 600));
    const int band = (600 - 600 * 210 / 297) / 2;
    EXPECT_EQ(count(square, QRect(0, 0, 600, band - 2), [](QRgb c) { return qGray(c) < 250; }), 0);
    EXPECT_GT(count(square, QRect(0, band, 600, 600 - 2 * band), isRed), 1000);

    std::string why;
    EXPECT_FALSE(WriteSheetPngSized(QString::fromStdString(dir.file("no/such/folder/x.png")), sampleTitle(), redSquare,
                                    800, 566, &why));
    EXPECT_FALSE(why.empty());
}

TEST_F(SheetTest, SvgParsesAndStatesItsSizeInMillimetres)
{
    const std::string path = dir.file("sheet.svg");
    ASSERT_TRUE(WriteSheetSvg(QString::fromStdString(path), sampleTitle(), redSquare));
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    bool sawRoot = false;
    // The writer breaks a text into runs of one script each: the texts are compared without
    // their blanks, run after run.
    QString texts;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && !sawRoot) {
            sawRoot = true;
            EXPECT_EQ(xml.name().toString(), "svg");
            EXPECT_EQ(xml.attributes().value("width").toString(), "297mm");
            EXPECT_EQ(xml.attributes().value("height").toString(), "210mm");
        }
        if (xml.isStartElement() && xml.name() == QStringLiteral("text")) texts += xml.readElementText();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_TRUE(sawRoot);
    texts.remove(QLatin1Char(' '));
    for (const char* s : {"kara01.dat", "56 (43)%", "平角  回し", "8回+4回", "6回+4回", "88% (-80度)", "径級 34cm",
                          "図面の文字", "木取り図"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(s).remove(QLatin1Char(' ')))) << s;

    QSvgRenderer renderer(QString::fromStdString(path));
    ASSERT_TRUE(renderer.isValid());
    QImage image(1188, 840, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    renderer.render(&p);
    p.end();
    expectSheetLayout(image);
}

TEST_F(SheetTest, AFileNameOfMarkupCharactersKeepsTheSvgWellFormed)
{
    TitleBlock title = sampleTitle();
    title.LogFile = "a<b>&\"c.dat";
    const QByteArray svg = SheetSvg(title, redSquare);
    QXmlStreamReader xml(svg);
    QString documentTitle;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QStringLiteral("title")) documentTitle = xml.readElementText();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(documentTitle.toStdString(), "Lumbrevia 木取り図 a<b>&\"c.dat");
}

TEST_F(SheetTest, PdfIsOneA4LandscapePage)
{
    const std::string path = dir.file("sheet.pdf");
    ASSERT_TRUE(WriteSheetPdf(QString::fromStdString(path), sampleTitle(), redSquare));
    const std::string bytes = readFile(path);
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    EXPECT_NE(bytes.find("%%EOF", bytes.size() - 16), std::string::npos);
    if (!haveTool("pdfinfo") || !haveTool("pdftoppm") || !haveTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils (scripts/install-deps.sh) read the PDF further";
    const std::string info = output("pdfinfo '" + path + "'");
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    EXPECT_NE(info.find("842 x 595 pts (A4)"), std::string::npos) << info;
    const std::string text = output("pdftotext '" + path + "' -");
    for (const char* s : {"kara01.dat", "56 (43)%", "8回+4回", "88% (-80度)", "木取り図"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    ASSERT_EQ(std::system(("pdftoppm -r 50 -png -singlefile '" + path + "' '" + dir.file("page") + "'").c_str()), 0);
    expectSheetLayout(QImage(QString::fromStdString(dir.file("page.png"))));
}

TEST_F(SheetTest, AFileThatCannotBeWrittenIsReported)
{
    const QString missing = QString::fromStdString(dir.file("no/such/folder/sheet"));
    EXPECT_FALSE(WriteSheetPng(missing + ".png", sampleTitle(), redSquare));
    EXPECT_FALSE(WriteSheetSvg(missing + ".svg", sampleTitle(), redSquare));
    EXPECT_FALSE(WriteSheetPdf(missing + ".pdf", sampleTitle(), redSquare));
    EXPECT_FALSE(fs::exists(dir.file("no")));
}

TEST_F(SheetTest, AFailedWriteLeavesTheFileThatStoodThere)
{
    // A folder given as the file is not replaced; a file in the way of a path (a regular file
    // taken for a folder, which stops even the superuser) stays byte for byte; a write that
    // succeeds replaces the old picture and leaves nothing else behind.
    fs::create_directory(dir.file("taken.png"));
    EXPECT_FALSE(WriteSheetPng(QString::fromStdString(dir.file("taken.png")), sampleTitle(), redSquare));
    EXPECT_TRUE(fs::is_directory(dir.file("taken.png")));
    const std::string old = dir.write("old.svg", "the old picture");
    fs::create_directory(dir.file("old.svg.tmp-blocked"));
    ASSERT_TRUE(WriteSheetSvg(QString::fromStdString(old), sampleTitle(), redSquare)) << "a name like the temporary's is no obstacle";
    EXPECT_NE(lumbrevia::test::readFile(old), "the old picture");
    const std::string plain = dir.write("plain", "not a folder");
    EXPECT_FALSE(WriteSheetSvg(QString::fromStdString(plain + "/x.svg"), sampleTitle(), redSquare));
    EXPECT_FALSE(WriteSheetPng(QString::fromStdString(plain + "/x.png"), sampleTitle(), redSquare));
    EXPECT_EQ(lumbrevia::test::readFile(plain), "not a folder");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 4) << "no temporary file is left";
}

TEST_F(SheetTest, APdfThatCannotBeWrittenWholeLeavesTheOldDocument)
{
    // A file size limit makes the writing itself fail part way, whoever runs the test.
    const std::string old = dir.write("old.pdf", "the document printed last time");
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 2000;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WriteSheetPdf(QString::fromStdString(old), sampleTitle(), redSquare);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(lumbrevia::test::readFile(old), "the document printed last time");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1) << "no temporary file is left";
    ASSERT_TRUE(WriteSheetPdf(QString::fromStdString(old), sampleTitle(), redSquare));
    EXPECT_EQ(lumbrevia::test::readFile(old).substr(0, 5), "%PDF-");
}

// The display's drawing is what a click is tested against, and its JWC file is the last
// display's: a sheet changes neither.
TEST_F(SheetTest, SheetLeavesTheDisplaysPlottingStateAndJwcFile)
{
    QtCanvas screen(900, 600);
    TXYImage display(screen);
    display.InitGraph(A3_);
    display.SetJwc(dir.file("GR_TEMP.JWC"), "memo");
    display.World(-300, -300, 300, 300);
    display.Viewport(-100, -50, 100, 50);
    display.Move(12, 34);
    const TPlotState before = TXYImage::State();
    const int px = TXYImage::PixelX(100), py = TXYImage::PixelY(-80);

    ASSERT_TRUE(WriteSheetPdf(QString::fromStdString(dir.file("sheet.pdf")), sampleTitle(), redSquare));
    ASSERT_TRUE(WriteSheetPng(QString::fromStdString(dir.file("sheet.png")), sampleTitle(), redSquare, 72));

    const TPlotState& after = TXYImage::State();
    EXPECT_EQ(after.PaperSize, before.PaperSize);
    EXPECT_EQ(after.DotsPerMm, before.DotsPerMm);
    EXPECT_EQ(after.Xfactor, before.Xfactor);
    EXPECT_EQ(after.Yfactor, before.Yfactor);
    EXPECT_EQ(after.ViewMinX, before.ViewMinX);
    EXPECT_EQ(after.CurX, before.CurX);
    EXPECT_EQ(after.JwcPath, before.JwcPath);
    EXPECT_EQ(TXYImage::PixelX(100), px);
    EXPECT_EQ(TXYImage::PixelY(-80), py);
    EXPECT_FALSE(fs::exists(dir.file("GR_TEMP.JWC"))) << "the sheet's drawing wrote a JWC file";

    // The display's next drawing still writes its file.
    display.InitGraph(A4_);
    display.SetJwc(dir.file("GR_TEMP.JWC"), "memo");
    display.OpenGraph(JWC_);
    display.Line(0, 0, 10, 10);
    display.CloseGraph();
    EXPECT_TRUE(fs::exists(dir.file("GR_TEMP.JWC")));
}

// One pixel of the page canvas is scale pixels of the device: a line of width 2 on a canvas at
// scale 3 is 6 device pixels wide, as a bitmap of the canvas's size would show it enlarged.
TEST_F(SheetTest, PageCanvasScalesItsPixels)
{
    QImage page(300, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    PageCanvas canvas(p, QRectF(30, 60, 240, 210), 3.0, true);
    EXPECT_EQ(canvas.Width(), 80);
    EXPECT_EQ(canvas.Height(), 70);
    canvas.SetPenColour({255, 0, 0});
    canvas.SetPenWidth(2);
    canvas.MoveTo(10, 20);
    canvas.LineTo(60, 20);
    canvas.MoveTo(10, 200);  // outside the canvas: clipped
    canvas.LineTo(60, 200);
    p.end();
    int wide = 0;
    for (int y = 0; y < 300; ++y) wide += isRed(page.pixel(120, y));
    EXPECT_GE(wide, 5);
    EXPECT_LE(wide, 7);
    EXPECT_TRUE(isRed(page.pixel(120, 60 + 61)));
    EXPECT_EQ(count(page, QRect(0, 271, 300, 29), isRed), 0) << "nothing below the canvas's rectangle";
}
