#pragma once
// A sheet of A4 landscape paper with one result drawing: the drawing of a plotting surface over
// most of the sheet and a title block along its foot that names the log, the pattern applied
// and its results. The same sheet goes to a PNG or SVG file, a PDF document, a printer and a
// page of the batch report; the drawing on it is made by the drawing routine itself on a canvas
// of the sheet, never copied from the screen.

#include <QIODevice>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "render/QtCanvas.h"

class QPainter;
class QPdfWriter;

namespace lumbrevia {

class TXYImage;

inline constexpr double SheetWidthMm = 297.0;
inline constexpr double SheetHeightMm = 210.0;

// The texts of the title block, as the main window shows them ("label: value" where a label is
// part of the text); empty texts leave their cell blank.
struct TitleBlock {
    std::string LogFile;    // the log's file name, without its folder
    std::string Pattern;    // status panel 3, " 適用パターン(012): 径級 36cm，..."
    std::string Budomari;   // the result fields
    std::string Kanwa;
    std::string Kyodan;
    std::string Kimawashi;
    std::string Henpei;
    std::string Date;       // when the sheet was made
    std::string Note;       // where the pattern comes from when not from the table ("最適化の木取り")
    // The mill's figures (selection/Zaiseki.h); a third row when any is given.
    std::string LogVolume;
    std::string LumberVolume;
    std::string SeizaiBudomari;
    // The value of the lumber under the mill's price list (" 価値: 123,456円"), in the third row
    // beside the figures; empty without a price list.
    std::string Value;
};

// Draws the result on the surface it is given (the surface's size is already set).
using DrawingRoutine = std::function<void(TXYImage& image)>;

// A canvas that draws on a painter someone else holds, into a rectangle of its device (a page
// of a PDF document or a printer, part of a larger picture). One pixel of the canvas is scale
// pixels of the device, so lines, texts and hatches keep the proportions they have on a bitmap
// of the canvas's size.
class PageCanvas : public PainterCanvas {
public:
    PageCanvas(QPainter& painter, const QRectF& area, double scale, bool hatchAsLines);
    void Resize(int width, int height) override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }

protected:
    void paint(const std::function<void(QPainter&)>& draw) override;
    QFont textFont(int size) const override;

private:
    QPainter& painter_;
    QPointF origin_;
    double scale_;
    int width_, height_;
    double pointToPixel_;
};

// The sheet on a painter whose device has dotsPerMm pixels per millimetre of paper, the sheet's
// top-left corner at the device's origin. Hatches are drawn as lines spaced in the canvas's
// pixels, so that they look the same on every device (the SVG writer fills no pattern brushes,
// and a printer's would be spaced in its own fine dots).
void DrawSheet(QPainter& painter, double dotsPerMm, const TitleBlock& title, const DrawingRoutine& draw);

// The sheet as a file; false when the file cannot be written, why then says why (when given).
bool WriteSheetPng(const QString& path, const TitleBlock& title, const DrawingRoutine& draw, int dotsPerInch = 200,
                   std::string* why = nullptr);
// The sheet fitted into a picture of width × height pixels, centred on white, anti-aliased.
bool WriteSheetPngSized(const QString& path, const TitleBlock& title, const DrawingRoutine& draw, int width, int height,
                        std::string* why = nullptr);
bool WriteSheetSvg(const QString& path, const TitleBlock& title, const DrawingRoutine& draw, std::string* why = nullptr);
// The SVG document of the sheet, sized in millimetres.
QByteArray SheetSvg(const TitleBlock& title, const DrawingRoutine& draw);
bool WriteSheetPdf(const QString& path, const TitleBlock& title, const DrawingRoutine& draw, std::string* why = nullptr);

// A PDF document of A4 landscape pages at 300 dots per inch, for sheets and pages of other
// kinds (the summary of a batch report).
class ReplacingDevice;

class PdfDocument {
public:
    PdfDocument(const QString& path, const QString& title);
    ~PdfDocument();
    // False when the file could not be opened.
    bool IsOpen() const;
    QPainter& Painter();
    double DotsPerMm() const;
    // Starts the next page; the first page needs no call.
    void NewPage();
    // Ends the document; false when it could not be written completely.
    bool Finish();
    // Why the file could not be opened or written.
    std::string Error() const;

private:
    std::unique_ptr<ReplacingDevice> file_;
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<QPainter> painter_;
    bool finished_ = false;
    bool written_ = false;
};

}  // namespace lumbrevia
