/*
 * Puts the main window's result drawing on paper or into files. The sheet formats and the printer
 * share one path: WindowTitleBlock collects the texts, WindowDrawing supplies a routine that draws
 * the result again, and a sheet function calls for both; DXF skips the sheet and writes the
 * drawing alone. ExportFormats is the table from which the menu is built, and each menu action
 * leads through a dialog to the matching writer. Writers report failure by returning false, and
 * the dialog step turns that into a message.
 */
#include "app/Export.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "app/Kidori.h"
#include "app/Seams.h"
#include "app/XYImageView.h"
#include "plot/DrawJwc.h"
#include "plot/XYImage.h"
#include "selection/Annotation.h"
#include "selection/DrawResult.h"
#include "selection/Zaiseki.h"

namespace lumbrevia {

namespace {

std::string s(const QString& q) { return q.toStdString(); }

// completeBaseName drops just the last suffix, so a log "sample.1.txt" saved as svg is proposed as
// "sample.1.svg" in the current directory. With no log file the base name is "lumbrevia".
QString defaultFileName(const TKidoriFrm& frm, const QString& suffix)
{
    const QString log = QFileInfo(QString::fromStdString(frm.Log().FilePath)).completeBaseName();
    return QDir::current().filePath((log.isEmpty() ? QStringLiteral("lumbrevia") : log) + "." + suffix);
}

}  // namespace

// The result fields are copied as text from the widgets, so the sheet repeats what the window
// shows, including its rounding. The volumes and the sawing yield are worked out from the records
// instead.
TitleBlock WindowTitleBlock(const TKidoriFrm& frm, const QDateTime& when)
{
    TitleBlock t;
    t.LogFile = s(QFileInfo(QString::fromStdString(frm.Log().FilePath)).fileName());
    t.Pattern = s(frm.StatusPanels[3]->text());
    t.Budomari = s(frm.BudomariEdt->text());
    t.Kanwa = s(frm.KanwaEdt->text());
    t.Kyodan = s(frm.KyodanEdt->text());
    t.Kimawashi = s(frm.KimawashiEdt->text());
    t.Henpei = s(frm.HenpeiEdt->text());
    t.Date = s(when.toString(QStringLiteral("yyyy/MM/dd hh:mm")));
    const TKidoriRecords& r = frm.Records();
    const MillTexts m = MillTextsOf(ShownFiguresOf(r.Log, r.Zaishu, r.Patterns), ShowsPattern(r.Patterns));
    t.LogVolume = m.LogVolume;
    t.LumberVolume = m.LumberVolume;
    t.SeizaiBudomari = m.SeizaiBudomari;
    return t;
}

// The routine holds a reference to the window and reads its records when it is run, not when it is
// made, so it must be run while the window exists.
DrawingRoutine WindowDrawing(TKidoriFrm& frm)
{
    return [&frm](TXYImage& image) {
        // The drawing sets the pattern shown and its yield; a copy keeps the window's records
        // exactly as they are.
        TPatterns patterns = frm.Patterns();
        DrawResult(image, -1, frm.Log(), frm.Zaishu(), patterns);
        // The annotation gets the same copy that DrawResult has worked on, so it has to come
        // second.
        DrawAnnotation(image, frm.Log(), frm.Zaishu(), patterns);
    };
}

bool ExportPng(TKidoriFrm& frm, const QString& path)
{
    return WriteSheetPng(path, WindowTitleBlock(frm, QDateTime::currentDateTime()), WindowDrawing(frm));
}

bool ExportSvg(TKidoriFrm& frm, const QString& path)
{
    return WriteSheetSvg(path, WindowTitleBlock(frm, QDateTime::currentDateTime()), WindowDrawing(frm));
}

bool ExportPdf(TKidoriFrm& frm, const QString& path)
{
    return WriteSheetPdf(path, WindowTitleBlock(frm, QDateTime::currentDateTime()), WindowDrawing(frm));
}

// A JwcWriteError becomes false; another kind of exception passes through to the caller, which for
// the menu is seams::Guarded.
bool ExportDxf(TKidoriFrm& frm, const QString& path)
{
    // The CAD file holds the drawing alone, at the sheet's full size: no title block.
    TPatterns patterns = frm.Patterns();
    try {
        WriteResultDxf(path.toStdString(), frm.XYImg->Image(), frm.Log(), frm.Zaishu(), patterns);
    } catch (const JwcWriteError&) {
        return false;
    }
    return true;
}

const std::vector<ExportFormat>& ExportFormats()
{
    // The table is static because the menu actions keep references to its entries; a list built
    // anew for each call would leave them dangling.
    static const std::vector<ExportFormat> formats = {
        {"PNG 画像で保存...", "PNG 画像 (*.png)", "png", ExportPng},
        {"SVG 図面で保存...", "SVG 図面 (*.svg)", "svg", ExportSvg},
        {"PDF で保存...", "PDF 文書 (*.pdf)", "pdf", ExportPdf},
        {"DXF 図面で保存...", "DXF 図面 (*.dxf)", "dxf", ExportDxf},
    };
    return formats;
}

void PrintDrawing(TKidoriFrm& frm, QPrinter& printer)
{
    QPainter p;
    if (!p.begin(&printer)) {
        seams::ShowMessage(QStringLiteral("印刷を開始できません."));
        return;
    }
    // resolution() is in dots per inch, so dividing by 25.4 gives dots per millimetre: 600 dpi
    // becomes about 23.6.
    DrawSheet(p, printer.resolution() / 25.4, WindowTitleBlock(frm, QDateTime::currentDateTime()), WindowDrawing(frm));
    p.end();
}

void ExportWithDialog(TKidoriFrm& frm, const ExportFormat& format)
{
    QFileDialog dialog(&frm);
    dialog.setObjectName("ExportDlg");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({format.Filter});
    // Added when the name typed has no suffix, so "plan" is saved as "plan.svg" in the SVG format.
    dialog.setDefaultSuffix(format.Suffix);
    dialog.selectFile(defaultFileName(frm, format.Suffix));
    if (seams::ShowModal(dialog) != QDialog::Accepted) return;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return;
    if (!format.Write(frm, files.first()))
        seams::ShowMessage("ファイル '" + QDir::toNativeSeparators(files.first()) + "' を書き込めません.");
}

void PrintWithDialog(TKidoriFrm& frm)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
    // Full-page mode puts the painter's origin at the corner of the paper rather than of the
    // printable area, which keeps the sheet's millimetres true to the paper's edges.
    printer.setFullPage(true);
    printer.setDocName(QStringLiteral("Lumbrevia 木取り図"));
    QPrintDialog dialog(&printer, &frm);
    dialog.setObjectName("PrintDlg");
    if (seams::ShowModal(dialog) != QDialog::Accepted) return;
    PrintDrawing(frm, printer);
}

QMenu* InstallExportMenu(TKidoriFrm& frm)
{
    XYImageView* view = frm.XYImg;
    auto* menu = new QMenu(view);
    menu->setObjectName("ExportMenu");
    for (const ExportFormat& format : ExportFormats()) {
        QAction* a = menu->addAction(format.Caption);
        // The format is captured by reference, which relies on the table's static lifetime.
        // Passing frm as the context object drops the connection when the window is destroyed.
        QObject::connect(a, &QAction::triggered, &frm, [&frm, &format] {
            seams::Guarded([&] { ExportWithDialog(frm, format); });
        });
    }
    menu->addSeparator();
    QAction* print = menu->addAction(QStringLiteral("印刷..."));
    QObject::connect(print, &QAction::triggered, &frm, [&frm] { seams::Guarded([&] { PrintWithDialog(frm); }); });
    // Ctrl+P prints from anywhere in the main window, the menu closed.
    print->setShortcut(QKeySequence::Print);
    print->setShortcutContext(Qt::WindowShortcut);
    // A window shortcut works through a widget that carries the action; adding it to the main
    // window makes Ctrl+P independent of the menu being open.
    frm.addAction(print);
    // Every mouse button on the drawing is the hit test of a member, so the menu hangs from a
    // button of its own in the drawing area's top row.
    QPushButton* button = frm.ExportBtn;
    // popup() returns at once instead of waiting for a choice, and the point (0, height) opens the
    // menu just below the button's left edge.
    QObject::connect(button, &QPushButton::clicked, menu,
                     [button, menu] { menu->popup(button->mapToGlobal(QPoint(0, button->height()))); });
    return menu;
}

}  // namespace lumbrevia
