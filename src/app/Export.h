#pragma once
// Export and printing of the main window's drawing: the result drawing of the log shown, made
// again by the drawing routine on a sheet of A4 landscape paper with a title block (the log's
// file name, the pattern applied and the result fields as the window shows them), to a PNG,
// SVG or PDF file or a printer; and the drawing alone as a DXF file for CAD programs. The menu
// of the 出力... button at the top of the drawing area offers them; the drawing itself keeps
// every mouse button for the click on a member.

#include <QString>
#include <functional>
#include <vector>

#include "render/Sheet.h"

class QDateTime;
class QMenu;
class QPrinter;

namespace lumbrevia {

class TKidoriFrm;

// One entry of the export menu: a file kind and the function that writes the window's drawing
// as that kind. A new kind is one more entry of ExportFormats.
struct ExportFormat {
    QString Caption;  // the menu entry
    QString Filter;   // the file dialog's name filter
    QString Suffix;   // without the dot
    std::function<bool(TKidoriFrm& frm, const QString& path)> Write;
};

const std::vector<ExportFormat>& ExportFormats();

// The title block of the drawing the window shows now.
TitleBlock WindowTitleBlock(const TKidoriFrm& frm, const QDateTime& when);

// The window's drawing made again on the sheet's surface; the window's own drawing, its
// records and its JWC file stay as they are.
DrawingRoutine WindowDrawing(TKidoriFrm& frm);

bool ExportPng(TKidoriFrm& frm, const QString& path);
bool ExportSvg(TKidoriFrm& frm, const QString& path);
bool ExportPdf(TKidoriFrm& frm, const QString& path);
// The drawing shown as a DXF file for other CAD programs (the drawing alone, as in the JWC file).
bool ExportDxf(TKidoriFrm& frm, const QString& path);
// The sheet on a printer set up for it (A4 landscape, the whole paper as the page).
void PrintDrawing(TKidoriFrm& frm, QPrinter& printer);

// Asks for a file (through the modal-dialog seam) and writes the drawing in the format; a file
// that cannot be written is reported in a message box.
void ExportWithDialog(TKidoriFrm& frm, const ExportFormat& format);
// Asks for a printer (through the modal-dialog seam) and prints.
void PrintWithDialog(TKidoriFrm& frm);

// The menu "ExportMenu" of the drawing area's 出力 button: one entry per export format, then 印刷.
QMenu* InstallExportMenu(TKidoriFrm& frm);

}  // namespace lumbrevia
