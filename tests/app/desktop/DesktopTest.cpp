// The main window as a desktop program: its drawing in the display's pixels, the export and
// printing of the drawing from the drawing area's menu, and the settings of a program folder the
// user may not write. The display is scaled by two (see main.cpp).

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

#include "app/Export.h"
#include "app/Kidori.h"
#include "app/Seams.h"
#include "app/XYImageView.h"
#include "files/Settings.h"
#include "plot/XYImage.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

using namespace lumbrevia;
using lumbrevia::test::readFile;
using lumbrevia::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Makes the one application object that widgets need, on the first call, and does nothing once
// there is one. The object is not deleted, so the tests that run later in the process share it.
void ensureApplication()
{
    if (QCoreApplication::instance()) return;
    // Static because the Qt application object keeps a reference to argc and the argv pointer for
    // its whole life, which outlasts this call.
    static int argc = 1;
    static char name[] = "lumbrevia-test";
    static char* argv[] = {name, nullptr};
    new TApplication(argc, argv);
}

// Runs the command through the shell and returns what it wrote to its standard output, read in
// blocks of up to 4096 bytes. The exit status is dropped, so a command that fails shows up only as
// text the caller does not find.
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

// True only when the shell finds both pdfinfo and pdftotext. The output is discarded, since only
// the exit status counts.
bool havePoppler() { return std::system("command -v pdfinfo >/dev/null 2>&1 && command -v pdftotext >/dev/null 2>&1") == 0; }

// The part of a field's text after its caption. A missing colon gives -1, so the larger index is
// that of the colon present, plain or full-width: "ab：12.3 " has it at 2, and mid(3) trimmed gives
// "12.3". With neither, the index stays -1 and the whole text is returned.
std::string valueOf(const QLineEdit* e)
{
    const QString t = e->text();
    const qsizetype at = std::max(t.indexOf(u':'), t.indexOf(u'：'));
    return t.mid(at + 1).trimmed().toStdString();
}

// A program folder with the shipped files and a working folder of its own (where the JWC file
// goes); every message the window shows; file dialogs answered with the file the test names.
class DesktopTest : public ::testing::Test {
protected:
    // The order matters: the application comes before any widget, and the handlers are in place
    // before start() builds a window, so that a message or dialog during start-up is recorded too.
    void SetUp() override
    {
        ensureApplication();
        fs::create_directories(program);
        fs::create_directories(working);
        // Copies, so that a test can change the program folder's permissions or contents without
        // touching the shipped files.
        for (const char* f : {"Lumbrevia.ini", "Lumbrevia.ptn", "kara01.dat", "kara02.dat", "kara03.dat", "kara04.dat",
                              "kara05.dat"})
            fs::copy_file(fs::path(LUMBREVIA_PROGRAM_DIR) / f, program / f);
        // The current folder belongs to the whole process, so the old one is kept for TearDown to
        // put back.
        previousCwd = fs::current_path();
        fs::current_path(working);
        seams::SetMessageHandler([this](const QString& t) { messages << t; });
        seams::SetErrorHandler([this](const QString& t) { errors << t; });
        // Stands in for the user at each modal dialog: notes its object name, then answers by its
        // type. An empty answer cancels file and print dialogs, and a dialog of any other type is
        // rejected.
        seams::SetModalHandler([this](QDialog& d) {
            dialogs << d.objectName();
            if (auto* f = qobject_cast<QFileDialog*>(&d)) {
                // Noted before selectFile replaces it, so that a test can check the name the
                // program proposed. value(0) gives an empty string when nothing was selected.
                offered << f->selectedFiles().value(0);
                if (answer.isEmpty()) return int(QDialog::Rejected);
                f->selectFile(answer);
                return int(QDialog::Accepted);
            }
            if (auto* p = qobject_cast<QPrintDialog*>(&d)) {
                if (answer.isEmpty()) return int(QDialog::Rejected);
                // Sends the print job to a PDF file named by the test, so that no real printer is
                // needed.
                p->printer()->setOutputFormat(QPrinter::PdfFormat);
                p->printer()->setOutputFileName(answer);
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
    }
    // The window goes first, while the handlers and the working folder it was using are still
    // there. The handlers are then cleared because they capture this fixture, and the drawing's
    // shared state is reset so that the next test does not inherit this one's scale and surface.
    void TearDown() override
    {
        window.reset();
        seams::SetMessageHandler({});
        seams::SetErrorHandler({});
        seams::SetModalHandler({});
        fs::current_path(previousCwd);
        TXYImage::ResetSharedState();
    }

    // Starts the window on the fixture's program folder, with the log as its only argument or with
    // none when it is empty. The assignment builds the new window before it destroys an old one,
    // so a test that starts twice resets the window first. The reference holds until that reset.
    TKidoriFrm& start(const std::string& log = {})
    {
        window = std::make_unique<TKidoriFrm>();
        const QStringList args = log.empty() ? QStringList{} : QStringList{QString::fromStdString(log)};
        EXPECT_TRUE(window->FormCreate(args, QString::fromStdString(program.string())));
        window->show();
        return *window;
    }

    // The path of a name in the working folder. Nothing is created.
    QString file(const char* name) const { return QString::fromStdString((working / name).string()); }

    // Declared before the two paths below, whose initialisers call root.path(): members are
    // initialised in the order of their declaration.
    TempDir root;
    fs::path program = fs::path(root.path()) / "program";
    fs::path working = fs::path(root.path()) / "working";
    fs::path previousCwd;
    std::unique_ptr<TKidoriFrm> window;
    QStringList messages, errors, dialogs, offered;
    // What the modal handler reads while a dialog is being answered, so it must be set before the
    // action that opens the dialog. Empty means cancel.
    QString answer;
};

}  // namespace

// On a display scaled by two the surface has twice the control's pixels each way and is shown
// one to one: the picture on the screen is the surface's bitmap, pixel for pixel.
TEST_F(DesktopTest, DrawingIsMadeInTheDisplaysPixels)
{
    TKidoriFrm& w = start();
    // An assertion that stops the test, since the factors of 2 below mean nothing on a display
    // with another scale.
    ASSERT_EQ(w.XYImg->devicePixelRatioF(), 2.0);
    // The start-up drawing, made before the window is shown, has the display's pixels already.
    EXPECT_EQ(w.XYImg->Bitmap().height(), 2 * 668);

    // Draws again now that the window is shown and the control has its laid-out size, which the
    // checks below compare with.
    QTest::mouseClick(w.ExecBtn, Qt::LeftButton);
    EXPECT_EQ(w.XYImg->Bitmap().size(), w.XYImg->size() * 2);
    EXPECT_EQ(TXYImage::State().UsedHeight, static_cast<float>(w.XYImg->height() * 2))
        << "the plotting surface is sized in the display's pixels";
    // The grab is taken in the display's pixels, so it can be compared with the bitmap without
    // scaling. Both sides are converted to one format so that only the pixel values decide.
    const QImage shown = w.XYImg->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), w.XYImg->Bitmap().size());
    // The buttons over the drawing area are children of its panel, not of the image control.
    EXPECT_EQ(shown, w.XYImg->Bitmap().convertToFormat(QImage::Format_RGB32));
}

TEST_F(DesktopTest, ExportsOfEachKindThroughTheFileDialog)
{
    TKidoriFrm& w = start();
    struct Case {
        QString suffix;
        std::string magic;
    };
    // In the order of ExportFormats(), because the loop walks both lists with one index. The
    // suffix check in the loop stops the test if the orders differ. Each second value is what a
    // file of that kind must begin with.
    const Case cases[] = {{"png", "\x89PNG\r\n\x1a\n"}, {"svg", "<?xml"}, {"pdf", "%PDF-"}, {"dxf", "  0\r\nSECTION"}};
    ASSERT_EQ(ExportFormats().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const ExportFormat& format = ExportFormats()[i];
        ASSERT_EQ(format.Suffix, cases[i].suffix);
        answer = file("export") + "." + format.Suffix;
        ExportWithDialog(w, format);
        // The proposed name is the log's own with the suffix of the format: kara01.dat is offered
        // as kara01.png, then kara01.svg and so on.
        EXPECT_TRUE(offered.last().endsWith("/kara01." + format.Suffix)) << offered.last().toStdString();
        const std::string bytes = readFile(answer.toStdString());
        EXPECT_EQ(bytes.substr(0, cases[i].magic.size()), cases[i].magic) << format.Suffix.toStdString();
    }
    EXPECT_TRUE(messages.isEmpty() && errors.isEmpty());

    const QImage png(file("export.png"));
    // 297 mm / 25.4 * 200 = 2338.6 and 210 mm / 25.4 * 200 = 1653.5, each rounded to the nearest
    // pixel.
    EXPECT_EQ(png.size(), QSize(2339, 1654)) << "A4 landscape at 200 dots per inch, whatever the display";

    // The title block holds what the window shows.
    QString svg = QString::fromStdString(readFile(file("export.svg").toStdString()));
    // With tags and white space gone, a value is found even if it is split over several text
    // elements or spaced differently. The spaces are taken out of the expected value for the same
    // reason.
    svg.remove(QRegularExpression("<[^>]*>")).remove(QRegularExpression("\\s"));
    for (const QLineEdit* e : {w.BudomariEdt, w.KyodanEdt, w.KimawashiEdt, w.HenpeiEdt})
        EXPECT_TRUE(svg.contains(QString::fromStdString(valueOf(e)).remove(' '))) << valueOf(e);
    EXPECT_TRUE(svg.contains("kara01.dat"));

    // Skipping leaves the test here, so the checks of the PDF's contents come after those that
    // need no outside program.
    if (!havePoppler()) GTEST_SKIP() << "poppler-utils read the PDF";
    // A4 landscape in points of 1/72 inch: 297 mm is 841.9 and 210 mm is 595.3, which pdfinfo is
    // expected to show as 842 x 595.
    const std::string info = output("pdfinfo '" + file("export.pdf").toStdString() + "'");
    EXPECT_NE(info.find("842 x 595 pts (A4)"), std::string::npos) << info;
    const std::string text = output("pdftotext '" + file("export.pdf").toStdString() + "' -");
    for (const QLineEdit* e : {w.BudomariEdt, w.KyodanEdt, w.HenpeiEdt})
        EXPECT_NE(text.find(valueOf(e)), std::string::npos) << valueOf(e) << "\n" << text;

    // Rendered by another program, the PDF shows the drawing and the title block as the PNG
    // export does: about as much ink in each part of the sheet, and colour in the drawing.
    ASSERT_EQ(std::system(("pdftoppm -r 50 -png -singlefile '" + file("export.pdf").toStdString() + "' '" +
                           file("page").toStdString() + "'")
                              .c_str()),
              0);
    const QImage page = QImage(file("page.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());
    // The PNG has 200 dots per inch and the rendered page 50, so it is shrunk to the page's size.
    // The same rectangle then covers the same part of the sheet in both.
    const QImage reference = png.scaled(page.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .convertToFormat(QImage::Format_RGB32);
    // Turns an area in millimetres of the sheet into pixels of the page. The right and bottom
    // edges are left out, hence the -1: with px at 2, 10 to 287 mm becomes columns 20 to 573.
    auto part = [&](double left, double top, double right, double bottom) {
        const double px = page.width() / SheetWidthMm, py = page.height() / SheetHeightMm;
        return QRect(QPoint(int(left * px), int(top * py)), QPoint(int(right * px) - 1, int(bottom * py) - 1));
    };
    // Counts the marked pixels of an area, both edges included. For colour, the strongest and
    // weakest channels must differ by more than 60; otherwise the pixel must be darker than grey
    // 200. Pure red counts both ways, while black has a spread of 0 and counts only as ink.
    auto ink = [](const QImage& image, const QRect& r, bool colourOnly) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QRgb c = image.pixel(x, y);
                const int spread = std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)});
                if (colourOnly ? spread > 60 : qGray(c) < 200) ++n;
            }
        return n;
    };
    const struct {
        const char* what;
        QRect area;
        bool colour;
    } parts[] = {{"the drawing", part(10, 10, 287, 170), false},
                 {"the drawing's colours", part(10, 10, 287, 170), true},
                 {"the title block", part(10, 174, 287, 200), false}};
    for (const auto& p : parts) {
        const int shown = ink(page, p.area, p.colour), expected = ink(reference, p.area, p.colour);
        // Guards the two comparisons below: an area that is nearly empty in the PNG would say
        // nothing about the PDF.
        EXPECT_GT(expected, 100) << p.what;
        // Two renderers smooth edges differently, so the counts need only agree within 40 percent:
        // for 1000 expected pixels, 601 to 1399 pass.
        EXPECT_GT(shown, expected * 6 / 10) << p.what;
        EXPECT_LT(shown, expected * 14 / 10) << p.what;
    }
}

TEST_F(DesktopTest, ExportLeavesTheWindowAsItWas)
{
    TKidoriFrm& w = start((program / "kara03.dat").string());
    // A deep copy, so that later drawing cannot change the picture kept for the comparison.
    const QImage bitmap = w.XYImg->Bitmap().copy();
    const int selected = w.Patterns().Selected;
    ASSERT_GE(selected, 0);
    const double budomari = w.Patterns().Pattern[static_cast<std::size_t>(selected)].Budomari;
    // Where one point of the plot falls on the display. The mapping is static and shared by
    // whatever is drawn, so an export that left its own sheet's scale behind would move these
    // pixels.
    const int px = TXYImage::PixelX(100), py = TXYImage::PixelY(-100);
    const std::string jwc = readFile((working / "GR_TEMP.JWC").string());
    ASSERT_FALSE(jwc.empty());
    // Removed once its contents are kept, so that its absence after the exports shows that none of
    // them wrote it.
    fs::remove(working / "GR_TEMP.JWC");

    EXPECT_TRUE(ExportPdf(w, file("a.pdf")));
    EXPECT_TRUE(ExportPng(w, file("a.png")));
    // A printer at its own resolution, passed straight to PrintDrawing without the dialog, so that
    // printing is covered by the same before-and-after checks as the exports.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file("printed.pdf"));
    PrintDrawing(w, printer);
    EXPECT_TRUE(fs::exists(working / "printed.pdf"));

    EXPECT_EQ(w.XYImg->Bitmap(), bitmap);
    EXPECT_EQ(w.Patterns().Selected, selected);
    EXPECT_EQ(w.Patterns().Pattern[static_cast<std::size_t>(selected)].Budomari, budomari);
    EXPECT_EQ(TXYImage::PixelX(100), px) << "a click is tested against the display's mapping";
    EXPECT_EQ(TXYImage::PixelY(-100), py);
    EXPECT_FALSE(fs::exists(working / "GR_TEMP.JWC")) << "an export writes no JWC file";
    QTest::mouseClick(w.ExecBtn, Qt::LeftButton);
    EXPECT_EQ(readFile((working / "GR_TEMP.JWC").string()), jwc) << "the next display writes it as before";
}

TEST_F(DesktopTest, ExportButtonOfTheDrawingOffersEveryExportAndPrinting)
{
    TKidoriFrm& w = start();
    auto* menu = w.XYImg->findChild<QMenu*>("ExportMenu");
    ASSERT_NE(menu, nullptr);
    // The click returns with the menu still open, so its visibility can be checked here. It is
    // hidden afterwards, and the actions are triggered directly.
    QTest::mouseClick(w.ExportBtn, Qt::LeftButton);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();

    QStringList captions;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) captions << a->text();
    // Built from ExportFormats(), so the menu has to follow that list in number and order, with
    // printing last.
    QStringList expected;
    for (const ExportFormat& f : ExportFormats()) expected << f.Caption;
    expected << "印刷...";
    EXPECT_EQ(captions, expected);

    // Finds an action by its exact caption, or gives null. The cast gives both return statements
    // the same type, which the lambda's deduced return type requires.
    auto action = [&](const QString& caption) {
        for (QAction* a : menu->actions())
            if (a->text() == caption) return a;
        return static_cast<QAction*>(nullptr);
    };
    answer = file("menu.pdf");
    action("PDF で保存...")->trigger();
    EXPECT_EQ(readFile(answer.toStdString()).substr(0, 5), "%PDF-");

    answer = file("printed.pdf");
    action("印刷...")->trigger();
    // The dialog's object name shows that the print dialog was asked for and not a file dialog.
    EXPECT_EQ(dialogs.last(), "PrintDlg");
    EXPECT_EQ(readFile(answer.toStdString()).substr(0, 5), "%PDF-");
    if (havePoppler()) {
        const std::string info = output("pdfinfo '" + answer.toStdString() + "'");
        EXPECT_NE(info.find("842 x 595 pts (A4)"), std::string::npos) << info;
    }

    // Cancelled, nothing is written; a file that cannot be written is reported.
    answer.clear();
    action("PNG 画像で保存...")->trigger();
    EXPECT_TRUE(messages.isEmpty());
    // The folder does not exist, so the file cannot be created. No message had been shown up to
    // here, so the count of 1 below belongs to this attempt.
    answer = file("no-such-folder/x.png");
    action("PNG 画像で保存...")->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("ファイル '") && messages[0].endsWith("' を書き込めません."))
        << messages[0].toStdString();
    EXPECT_TRUE(errors.isEmpty());
}

// An installed program folder, which its user may not write: the shipped settings are read, and
// 設定条件保存 writes the user's configuration folder, keeping the shipped file as the backup.
TEST_F(DesktopTest, ProgramFolderThatMayNotBeWrittenSavesInTheUsersFolder)
{
    const fs::path config = fs::path(root.path()) / "config";
    fs::create_directories(config);
    // Opened to all because the part below runs as an ordinary user, who must be able to reach the
    // root folder and write in the other two.
    for (const fs::path& p : {fs::path(root.path()), config, working}) chmod(p.c_str(), 0777);
    // Readable and searchable, but not writable. This is set before the change of user, and undone
    // after it.
    chmod(program.c_str(), 0555);
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may invalidate the text getenv pointed to. Later the pointer
    // serves only to tell whether the variable was set at all.
    const std::string previousConfig = previous ? previous : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string shipped = readFile((program / "Lumbrevia.ini").string());
    {
        lumbrevia::test::Unprivileged user;
        if (!user.Active()) GTEST_SKIP() << "cannot run as an ordinary user";
        TKidoriFrm& w = start();
        const std::string userFile = (config / "Lumbrevia" / "Lumbrevia.ini").string();
        // The user's file is the settings path from the start, before the first save has been
        // made.
        EXPECT_EQ(w.SettingsPath(), userFile);
        const bool ordered = w.BudomariCB->isChecked();
        QTest::mouseClick(w.BudomariCB, Qt::LeftButton);
        // If the click did not change the box, the saved and the shipped settings would agree and
        // the check after the restart would prove nothing.
        ASSERT_NE(w.BudomariCB->isChecked(), ordered);
        QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
        EXPECT_TRUE(errors.isEmpty()) << errors.value(0).toStdString();
        EXPECT_EQ(readFile(userFile + ".BAK"), shipped) << "the settings in force before the first save";
        TSettingsFile saved;
        ASSERT_TRUE(ReadSettings(userFile, saved).ok);

        // The next start reads the user's file; the program folder is as it was shipped.
        window.reset();
        TKidoriFrm& again = start();
        EXPECT_NE(again.BudomariCB->isChecked(), ordered);
        EXPECT_EQ(readFile((program / "Lumbrevia.ini").string()), shipped);
        EXPECT_FALSE(fs::exists(program / "Lumbrevia.ini.BAK"));
        // Destroyed inside the block, so that this window lives only while the process runs as the
        // ordinary user.
        window.reset();
    }
    // Write permission on the folder is needed again before its files can be removed.
    chmod(program.c_str(), 0755);
    if (previous) setenv("XDG_CONFIG_HOME", previousConfig.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
}

// The measuring device's file loaded on an installed program, whose folder (where the first
// log lies) its user may not write, and from another drive: kept beside itself, under its time,
// and the window says where it went.
TEST_F(DesktopTest, TheDevicesFileIsLoadedFromAnInstalledProgramAndFromAnotherDrive)
{
    const fs::path scanner = fs::path(root.path()) / "scanner";
    // A writable array, since mkdtemp replaces the six X with the name it chose. /dev/shm is
    // normally a file system of its own, where a plain rename from or to the test's folder fails.
    // If no folder can be made there, those cases are left out.
    char other[] = "/dev/shm/lumbrevia-test-XXXXXX";
    const bool otherDrive = ::mkdtemp(other) != nullptr;
    for (const fs::path& p : {fs::path(root.path()), working}) chmod(p.c_str(), 0777);
    fs::create_directories(scanner);
    chmod(scanner.c_str(), 0777);
    if (otherDrive) chmod(other, 0777);
    const std::string log = readFile((program / "kara03.dat").string());
    struct Case {
        const char* what;
        fs::path folder;
    };
    // The other drive comes last on purpose: the faulty log after the loop relies on the last
    // loaded log lying there.
    std::vector<Case> cases = {{"a read-only program folder", scanner}};
    if (otherDrive) cases.push_back({"another drive", other});
    chmod(program.c_str(), 0555);
    {
        lumbrevia::test::Unprivileged user;
        if (!user.Active()) GTEST_SKIP() << "cannot run as an ordinary user";
        TKidoriFrm& w = start();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            messages.clear();
            const fs::path measured = c.folder / "measured.dat";
            { std::ofstream(measured, std::ios::binary) << log; }
            answer = QString::fromStdString(measured.string());
            QTest::mouseClick(w.MeasuredBtn, Qt::LeftButton);
            EXPECT_TRUE(errors.isEmpty()) << errors.value(0).toStdString();
            const QString shown = w.StatusPanels[0]->text();
            EXPECT_TRUE(QRegularExpression("^ 原木: \\d{14}\\.dat$").match(shown).hasMatch()) << shown.toStdString();
            // The caption before the name is five characters, a space, two kanji, a colon and a
            // space, so mid(5) is the file name and mid(5, 14) its digits.
            const fs::path kept = c.folder / shown.mid(5).toStdString();
            EXPECT_EQ(readFile(kept.string()), log);
            // Together with the check of the contents above, this shows that the file was moved
            // and not merely copied.
            EXPECT_FALSE(fs::exists(measured));
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].contains(QString::fromStdString(kept.string()))) << messages[0].toStdString();
            // Words from the system's own error texts, such as "Permission denied" or "Invalid
            // cross-device link". A folder that could not take the file must not show through in
            // the message.
            EXPECT_FALSE(messages[0].contains("denied") || messages[0].contains("link")) << messages[0].toStdString();
            EXPECT_EQ(w.ZaichoEdt->text(), "3650") << "loaded as the log it is";
            // Two device logs within one second would take the same name.
            while (QDateTime::currentDateTime().toString("yyyyMMddhhmmss") == shown.mid(5, 14)) QTest::qWait(20);
        }
        if (otherDrive) {
            // A faulty one, which the folder of the last log (the other drive) cannot take: one
            // box says where it went and what is wrong with it.
            messages.clear();
            const fs::path measured = scanner / "measured.dat";
            { std::ofstream(measured, std::ios::binary) << "no log\r\n"; }
            answer = QString::fromStdString(measured.string());
            QTest::mouseClick(w.MeasuredBtn, Qt::LeftButton);
            EXPECT_FALSE(fs::exists(measured));
            ASSERT_EQ(messages.size(), 1);
            // Captures the quoted path just before the words that report the move. It must end in
            // a slash, 14 digits and ".dat".
            const QRegularExpressionMatch kept = QRegularExpression("'([^']*/\\d{14}\\.dat)' に移しました").match(messages[0]);
            ASSERT_TRUE(kept.hasMatch()) << messages[0].toStdString();
            // Kept in the folder it came from, although the last log lay on the other drive.
            EXPECT_EQ(fs::path(kept.captured(1).toStdString()).parent_path(), scanner);
            EXPECT_EQ(readFile(kept.captured(1).toStdString()), "no log\r\n");
            EXPECT_GE(messages[0].count(kept.captured(1)), 2) << "the fault names the file too: " << messages[0].toStdString();
        }
        window.reset();
    }
    chmod(program.c_str(), 0755);
    // This folder lies outside the fixture's temporary root, so the test removes it itself.
    if (otherDrive) fs::remove_all(other);
}
