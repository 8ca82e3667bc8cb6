#include "render/Sheet.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>

#include "core/Platform.h"
#include "plot/XYImage.h"

namespace lumbrevia {

namespace {

// The canvas of a sheet has about the pixels per millimetre of the main window's drawing, so
// that hatches, which are spaced in canvas pixels, look on paper as they look on the screen.
constexpr double CanvasPerMm = 5.0;

constexpr double MarginMm = 10.0;
constexpr double TitleRowMm = 12.0;
constexpr double GapMm = 4.0;
constexpr double PdfDotsPerInch = 300.0;

QString q(const std::string& s) { return QString::fromStdString(s); }

// "歩留り: 61 (55)%" as its label and its value; a text without a colon is all value.
std::pair<QString, QString> splitField(const std::string& text)
{
    const QString t = q(text).trimmed();
    qsizetype at = -1;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == u':' || t[i] == u'：') {
            at = i;
            break;
        }
    }
    if (at < 0) return {QString(), t};
    return {t.left(at).trimmed(), t.mid(at + 1).trimmed()};
}

QFont sheetFont(double pixels, bool bold = false)
{
    QFont f = DrawingFont(0);
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    f.setBold(bold);
    return f;
}

// One cell of the title block: a small label in its top-left corner, the value below it.
void drawCell(QPainter& p, const QRectF& cell, double mm, const QString& label, const QString& value)
{
    p.drawRect(cell);
    const QRectF inner = cell.adjusted(1.5 * mm, 0.8 * mm, -1.5 * mm, -0.8 * mm);
    p.setFont(sheetFont(2.4 * mm));
    p.setPen(QColor(90, 90, 90));
    p.drawText(inner, Qt::AlignLeft | Qt::AlignTop, label);
    p.setFont(sheetFont(4.0 * mm));
    p.setPen(Qt::black);
    const QFontMetricsF fm(p.font(), p.device());
    p.drawText(inner, Qt::AlignLeft | Qt::AlignBottom, fm.elidedText(value, Qt::ElideRight, inner.width()));
}

void drawTitleBlock(QPainter& p, const QRectF& box, double mm, const TitleBlock& t)
{
    p.save();
    p.setBrush(Qt::NoBrush);
    QPen frame(Qt::black, 0.35 * mm);
    frame.setJoinStyle(Qt::MiterJoin);
    p.setPen(frame);
    const bool mill = !t.LogVolume.empty() || !t.LumberVolume.empty() || !t.SeizaiBudomari.empty() || !t.Value.empty();
    const double h = box.height() / (mill ? 3 : 2);
    const double nameWidth = 70 * mm;

    const QRectF name(box.left(), box.top(), nameWidth, box.height());
    p.drawRect(name);
    const QRectF inner = name.adjusted(2 * mm, 1.5 * mm, -2 * mm, -1.5 * mm);
    p.setFont(sheetFont(5.5 * mm, true));
    p.drawText(inner, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("木取り図"));
    if (!t.Note.empty()) {
        p.setFont(sheetFont(3.4 * mm, true));
        p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, q(t.Note));
    }
    p.setFont(sheetFont(3.0 * mm));
    p.drawText(inner, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Lumbrevia  ") + q(t.Date));

    const double restLeft = box.left() + nameWidth;
    const double restWidth = box.width() - nameWidth;
    const auto [patternLabel, pattern] = splitField(t.Pattern);
    p.setPen(frame);
    drawCell(p, QRectF(restLeft, box.top(), 0.36 * restWidth, h), mm, QStringLiteral("原木"), q(t.LogFile));
    p.setPen(frame);
    drawCell(p, QRectF(restLeft + 0.36 * restWidth, box.top(), 0.64 * restWidth, h), mm,
             patternLabel.isEmpty() ? QStringLiteral("適用パターン") : patternLabel, pattern);
    // The result fields in the window's order.
    const std::string* results[5] = {&t.Budomari, &t.Kanwa, &t.Kyodan, &t.Kimawashi, &t.Henpei};
    const double widths[5] = {0.18, 0.28, 0.18, 0.18, 0.18};
    double x = restLeft;
    for (int i = 0; i < 5; ++i) {
        const auto [label, value] = splitField(*results[i]);
        p.setPen(frame);
        drawCell(p, QRectF(x, box.top() + h, widths[i] * restWidth, h), mm, label, value);
        x += widths[i] * restWidth;
    }
    if (mill) {
        const std::string* figures[4] = {&t.LogVolume, &t.LumberVolume, &t.SeizaiBudomari, &t.Value};
        // With a value the row makes room for it; without one it is as it always was.
        const double plainWidths[4] = {0.32, 0.46, 0.22, 0.0};
        const double valueWidths[4] = {0.25, 0.33, 0.15, 0.27};
        const double* millWidths = t.Value.empty() ? plainWidths : valueWidths;
        const int cells = t.Value.empty() ? 3 : 4;
        x = restLeft;
        for (int i = 0; i < cells; ++i) {
            const auto [label, value] = splitField(*figures[i]);
            p.setPen(frame);
            drawCell(p, QRectF(x, box.top() + 2 * h, millWidths[i] * restWidth, h), mm, label, value);
            x += millWidths[i] * restWidth;
        }
    }
    p.restore();
}

// The SVG writer puts every drawing call in a group of its own and writes one more for every
// saved painter state: empty groups go, and a group that repeats the style of the one before it
// joins it. The writer's groups lie side by side in its one outer group.
QByteArray compactSvg(const QByteArray& svg)
{
    static const QRegularExpression empty(QStringLiteral(R"(<g [^>]*>\s*</g>\s*)"));
    const QByteArray in = QString::fromUtf8(svg).remove(empty).toUtf8();
    QByteArray out;
    out.reserve(in.size());
    QByteArray lastTag;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype start = in.indexOf("<g ", pos);
        const qsizetype end = start < 0 ? -1 : in.indexOf('>', start);
        if (end < 0) {
            out += in.mid(pos);
            break;
        }
        const QByteArray tag = in.mid(start, end - start + 1);
        const QByteArray between = in.mid(pos, start - pos);
        if (tag == lastTag && between.trimmed().endsWith("</g>") && !between.contains("<g")) {
            out += between.left(between.lastIndexOf("</g>"));
        } else {
            out += between;
            out += tag;
        }
        lastTag = tag;
        pos = end + 1;
    }
    return out;
}

}  // namespace

PageCanvas::PageCanvas(QPainter& painter, const QRectF& area, double scale, bool hatchAsLines)
    : painter_(painter), origin_(area.topLeft()), scale_(scale),
      width_(std::max(0, static_cast<int>(area.width() / scale))),
      height_(std::max(0, static_cast<int>(area.height() / scale)))
{
    drawHatchAsLines_ = hatchAsLines;
    // A bitmap's points are its pixels at the bitmap's resolution.
    pointToPixel_ = QImage(1, 1, QImage::Format_RGB32).logicalDpiY() / 72.0;
}

void PageCanvas::Resize(int width, int height)
{
    width_ = std::max(0, width);
    height_ = std::max(0, height);
}

void PageCanvas::paint(const std::function<void(QPainter&)>& draw)
{
    if (!painter_.isActive()) return;
    painter_.save();
    painter_.translate(origin_);
    painter_.scale(scale_, scale_);
    painter_.setClipRect(QRect(0, 0, width_, height_));
    // Integer coordinates name pixels; a stroke along their centres lies on them.
    painter_.translate(0.5, 0.5);
    draw(painter_);
    painter_.restore();
}

QFont PageCanvas::textFont(int size) const
{
    QFont f = DrawingFont(0);
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size * pointToPixel_))));
    return f;
}

void DrawSheet(QPainter& painter, double dotsPerMm, const TitleBlock& title, const DrawingRoutine& draw)
{
    const double mm = dotsPerMm;
    const bool mill = !title.LogVolume.empty() || !title.LumberVolume.empty() || !title.SeizaiBudomari.empty() ||
                      !title.Value.empty();
    const double titleHeightMm = TitleRowMm * (mill ? 3 : 2);
    painter.save();
    painter.fillRect(QRectF(0, 0, SheetWidthMm * mm, SheetHeightMm * mm), Qt::white);
    painter.restore();
    const QRectF drawing(MarginMm * mm, MarginMm * mm, (SheetWidthMm - 2 * MarginMm) * mm,
                         (SheetHeightMm - 2 * MarginMm - titleHeightMm - GapMm) * mm);
    {
        // The drawing leaves the display's plotting state as it found it.
        TPlotStateKeeper keeper;
        PageCanvas canvas(painter, drawing, mm / CanvasPerMm, true);
        TXYImage image(canvas);
        draw(image);
    }
    const QRectF titleBox(MarginMm * mm, (SheetHeightMm - MarginMm - titleHeightMm) * mm,
                          (SheetWidthMm - 2 * MarginMm) * mm, titleHeightMm * mm);
    drawTitleBlock(painter, titleBox, mm, title);
}

namespace {

// The file is replaced only once the new one is complete: a failed write leaves the one that
// stood there as it was.
bool replaceFile(const QString& path, const QByteArray& bytes, std::string* why)
{
    try {
        WriteFileReplacing(path.toStdString(), bytes.toStdString());
    } catch (const FileError& e) {
        if (why) *why = e.reason();
        return false;
    }
    return true;
}

bool writePng(const QString& path, const QImage& image, std::string* why)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        if (why) *why = "PNG に変換できません";
        return false;
    }
    return replaceFile(path, png, why);
}

void paintSheet(QImage& image, double mm, const QPointF& origin, const TitleBlock& title, const DrawingRoutine& draw)
{
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(origin);
    DrawSheet(p, mm, title, draw);
}

}  // namespace

bool WriteSheetPng(const QString& path, const TitleBlock& title, const DrawingRoutine& draw, int dotsPerInch,
                   std::string* why)
{
    const double mm = dotsPerInch / 25.4;
    QImage image(static_cast<int>(std::lround(SheetWidthMm * mm)), static_cast<int>(std::lround(SheetHeightMm * mm)),
                 QImage::Format_RGB32);
    image.setDotsPerMeterX(static_cast<int>(std::lround(mm * 1000)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(mm * 1000)));
    paintSheet(image, mm, QPointF(0, 0), title, draw);
    return writePng(path, image, why);
}

bool WriteSheetPngSized(const QString& path, const TitleBlock& title, const DrawingRoutine& draw, int width, int height,
                        std::string* why)
{
    const double mm = std::min(width / SheetWidthMm, height / SheetHeightMm);
    QImage image(width, height, QImage::Format_RGB32);
    image.setDotsPerMeterX(static_cast<int>(std::lround(mm * 1000)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(mm * 1000)));
    const QPointF origin((width - SheetWidthMm * mm) / 2, (height - SheetHeightMm * mm) / 2);
    paintSheet(image, mm, origin, title, draw);
    return writePng(path, image, why);
}

QByteArray SheetSvg(const TitleBlock& title, const DrawingRoutine& draw)
{
    // Ten units to the millimetre; the document states its size in millimetres.
    const double mm = 10.0;
    const QSize size(static_cast<int>(SheetWidthMm * mm), static_cast<int>(SheetHeightMm * mm));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setResolution(static_cast<int>(std::lround(mm * 25.4)));
    // The generator puts the title into the document as it stands: a file name holding < or &
    // would break the document (and the report page it is part of).
    generator.setTitle((QStringLiteral("Lumbrevia 木取り図 ") + QString::fromStdString(title.LogFile)).toHtmlEscaped());
    {
        QPainter p;
        if (!p.begin(&generator)) return QByteArray();
        DrawSheet(p, mm, title, draw);
        p.end();
    }
    return compactSvg(bytes);
}

bool WriteSheetSvg(const QString& path, const TitleBlock& title, const DrawingRoutine& draw, std::string* why)
{
    const QByteArray bytes = SheetSvg(title, draw);
    if (bytes.isEmpty()) {
        if (why) *why = "SVG を作れません";
        return false;
    }
    return replaceFile(path, bytes, why);
}

bool WriteSheetPdf(const QString& path, const TitleBlock& title, const DrawingRoutine& draw, std::string* why)
{
    PdfDocument pdf(path, QStringLiteral("Lumbrevia 木取り図 ") + QString::fromStdString(title.LogFile));
    if (pdf.IsOpen()) DrawSheet(pdf.Painter(), pdf.DotsPerMm(), title, draw);
    if (pdf.IsOpen() && pdf.Finish()) return true;
    if (why) *why = pdf.Error();
    return false;
}

// The document's file, written as every output is (ReplacingFile): through a link into the
// file it points to, beside that file as it is written, put in its place by Commit.
class ReplacingDevice final : public QIODevice {
public:
    explicit ReplacingDevice(const QString& path)
    {
        try {
            file_ = std::make_unique<ReplacingFile>(path.toStdString());
        } catch (const FileError& e) {
            reason_ = e.reason();
            return;
        }
        open(QIODevice::WriteOnly);
    }
    // False once a write failed, and when the file could not be put in place.
    bool Commit()
    {
        if (!file_ || failed_) return false;
        try {
            file_->Commit();
        } catch (const FileError& e) {
            reason_ = e.reason();
            return false;
        }
        return true;
    }
    // Why the file could not be opened, written or put in place.
    const std::string& Reason() const { return reason_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        if (!file_ || failed_) return -1;
        try {
            file_->Write(std::string(data, static_cast<std::size_t>(length)));
        } catch (const FileError& e) {
            reason_ = e.reason();
            failed_ = true;
            return -1;
        }
        return length;
    }

private:
    std::unique_ptr<ReplacingFile> file_;
    std::string reason_;
    bool failed_ = false;
};

PdfDocument::PdfDocument(const QString& path, const QString& title) : file_(std::make_unique<ReplacingDevice>(path))
{
    // The document is written beside its name and replaces what stood there only once it is
    // complete; a folder that does not exist or may not be written is found out here.
    if (!file_->isOpen()) return;
    writer_ = std::make_unique<QPdfWriter>(file_.get());
    writer_->setResolution(static_cast<int>(PdfDotsPerInch));
    writer_->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
    writer_->setTitle(title);
    writer_->setCreator(QStringLiteral("Lumbrevia"));
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(writer_.get())) painter_.reset();
}

PdfDocument::~PdfDocument() { Finish(); }

std::string PdfDocument::Error() const { return file_->Reason().empty() ? "書き込めません" : file_->Reason(); }

bool PdfDocument::IsOpen() const { return painter_ && painter_->isActive(); }

QPainter& PdfDocument::Painter() { return *painter_; }

double PdfDocument::DotsPerMm() const { return PdfDotsPerInch / 25.4; }

void PdfDocument::NewPage()
{
    if (IsOpen()) writer_->newPage();
}

bool PdfDocument::Finish()
{
    if (finished_) return written_;
    finished_ = true;
    written_ = painter_ && painter_->end();
    // Every write that failed (a full disc, a file size limit) is remembered by the device; the
    // temporary file goes with it when it is not committed.
    if (written_) written_ = file_->Commit();
    return written_;
}

}  // namespace lumbrevia
