/*
 * Carries out the canvas operations with QPainter. Each drawing method copies the current pen,
 * brush or font, wraps the work in a lambda and passes it to the virtual paint, which supplies the
 * painter. MoveTo and LineTo share a pen position that lives outside the painter, so it survives
 * from one call to the next. QtCanvas supplies painters on its own white-filled bitmap, which
 * Resize carries over and SavePng encodes.
 */
#include "render/QtCanvas.h"

#include <QBrush>
#include <QBuffer>
#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <algorithm>
#include <cmath>

#include "core/Platform.h"

namespace lumbrevia {

namespace {

QColor toQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

QPen toQPen(const Pen& p)
{
    QPen pen(toQColor(p.colour));
    // Width 0 is Qt's cosmetic pen: one device pixel wide whatever the painter's scale.
    pen.setWidth(std::max(0, p.width));
    switch (p.style) {
    case PenStyle::Solid: pen.setStyle(Qt::SolidLine); break;
    case PenStyle::Dot: pen.setStyle(Qt::DotLine); break;
    case PenStyle::Dash: pen.setStyle(Qt::DashLine); break;
    case PenStyle::DashDot: pen.setStyle(Qt::DashDotLine); break;
    case PenStyle::DashDotDot: pen.setStyle(Qt::DashDotDotLine); break;
    }
    // Wide pens end round, as on the image control the drawings were made for.
    pen.setCapStyle(p.width > 1 ? Qt::RoundCap : Qt::FlatCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

Qt::BrushStyle toQtBrushStyle(BrushStyle s)
{
    switch (s) {
    case BrushStyle::Solid: return Qt::SolidPattern;
    case BrushStyle::Clear: return Qt::NoBrush;
    case BrushStyle::BDiagonal: return Qt::BDiagPattern;
    case BrushStyle::FDiagonal: return Qt::FDiagPattern;
    case BrushStyle::Cross: return Qt::CrossPattern;
    case BrushStyle::DiagCross: return Qt::DiagCrossPattern;
    case BrushStyle::Horizontal: return Qt::HorPattern;
    case BrushStyle::Vertical: return Qt::VerPattern;
    }
    return Qt::NoBrush;
}

// The box of two corners given in any order; the right and bottom edges lie outside, as on the
// image control.
QRect boxOf(int x0, int y0, int x1, int y1)
{
    const int l = std::min(x0, x1), r = std::max(x0, x1);
    const int t = std::min(y0, y1), b = std::max(y0, y1);
    // Corners (10, 5) and (2, 9) give left 2, top 5, width 8 and height 4; equal coordinates give
    // an empty side.
    return QRect(l, t, std::max(0, r - l), std::max(0, b - t));
}

// Hatch lines 8 pixels apart, aligned to the canvas origin like a pattern brush, cut to the box
// by hand: not every paint device clips.
void drawHatch(QPainter& p, const QRect& box, const Brush& brush)
{
    const BrushStyle s = brush.style;
    const bool hor = s == BrushStyle::Horizontal || s == BrushStyle::Cross;
    const bool ver = s == BrushStyle::Vertical || s == BrushStyle::Cross;
    const bool fdiag = s == BrushStyle::FDiagonal || s == BrushStyle::DiagCross;
    const bool bdiag = s == BrushStyle::BDiagonal || s == BrushStyle::DiagCross;
    if (box.width() <= 0 || box.height() <= 0) return;
    const int step = 8;
    const int l = box.left(), t = box.top(), r = box.left() + box.width() - 1, b = box.top() + box.height() - 1;
    // Smallest multiple of 8 not below from: 10 gives 16 and -10 gives -8. Integer division
    // truncates toward zero, so negative values need their own branch; the first formula would
    // turn -10 into 0 and lose a line.
    auto first = [step](int from) { return from >= 0 ? (from + step - 1) / step * step : -(-from / step * step); };
    p.save();
    p.setPen(QPen(toQColor(brush.colour), 0));
    if (hor) {
        for (int y = first(t); y <= b; y += step) p.drawLine(l, y, r, y);
    }
    if (ver) {
        for (int x = first(l); x <= r; x += step) p.drawLine(x, t, x, b);
    }
    if (fdiag) {  // falling to the right: x - y = c
        // c runs from the bottom-left corner to the top-right one, and x0 and x1 are where the
        // line enters and leaves the box. With l = t = 0, r = 15, b = 7, the line c = 8 goes from
        // (8, 0) to (15, 7).
        for (int c = first(l - b); c <= r - t; c += step) {
            const int x0 = std::max(l, t + c), x1 = std::min(r, b + c);
            if (x0 <= x1) p.drawLine(x0, x0 - c, x1, x1 - c);
        }
    }
    if (bdiag) {  // rising to the right: x + y = c
        // Here c runs from the top-left corner to the bottom-right one. In the same box, c = 8
        // goes from (1, 7) to (8, 0).
        for (int c = first(l + t); c <= r + b; c += step) {
            const int x0 = std::max(l, c - b), x1 = std::min(r, c - t);
            if (x0 <= x1) p.drawLine(x0, c - x0, x1, c - x1);
        }
    }
    p.restore();
}

}  // namespace

QFont DrawingFont(int pointSize)
{
    QFont font(QStringLiteral("IPAGothic"));
    font.setFamilies({QStringLiteral("IPAGothic"), QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP"),
                      QStringLiteral("TakaoGothic"), QStringLiteral("VL Gothic")});
    font.setStyleHint(QFont::SansSerif);
    // A size of zero or less asks for the default size.
    if (pointSize > 0) font.setPointSize(pointSize);
    return font;
}

void PainterCanvas::MoveTo(int x, int y)
{
    penX_ = x;
    penY_ = y;
}

void PainterCanvas::LineTo(int x, int y)
{
    const int x0 = penX_, y0 = penY_;
    const Pen pen = pen_;
    paint([&](QPainter& p) {
        p.setPen(toQPen(pen));
        p.drawLine(x0, y0, x, y);
    });
    // The position moves on even when paint has nothing to draw on, so chained lines stay
    // connected.
    penX_ = x;
    penY_ = y;
}

void PainterCanvas::Rectangle(int x0, int y0, int x1, int y1)
{
    const QRect box = boxOf(x0, y0, x1, y1);
    const Pen pen = pen_;
    const Brush brush = brush_;
    const bool hatch = brush.style != BrushStyle::Solid && brush.style != BrushStyle::Clear;
    const bool hatchAsLines = drawHatchAsLines_;
    paint([&](QPainter& p) {
        // The hatch goes down before the outline, which then covers the line ends; the brush is
        // cleared so that drawRect adds the outline alone.
        if (hatch && hatchAsLines) {
            drawHatch(p, box, brush);
            p.setBrush(Qt::NoBrush);
        } else {
            p.setBrush(QBrush(toQColor(brush.colour), toQtBrushStyle(brush.style)));
        }
        p.setPen(toQPen(pen));
        // The outline runs along the inside of the box.
        p.drawRect(box.adjusted(0, 0, -1, -1));
    });
}

// The start and end points only give directions from the box's centre; the arc runs
// counterclockwise between them on the ellipse in the box. In a box from (0, 0) to (100, 100),
// start (100, 50) and end (50, 0) give angles 0 and 90, the upper right quarter; swapped, they
// give the other 270 degrees.
void PainterCanvas::Arc(int x0, int y0, int x1, int y1, int sx, int sy, int ex, int ey)
{
    const QRect box = boxOf(x0, y0, x1, y1);
    const Pen pen = pen_;
    const double cx = box.left() + box.width() / 2.0, cy = box.top() + box.height() / 2.0;
    // Pixel y grows downward, so the y difference is reversed to make angles grow
    // counterclockwise, as drawArc expects.
    const double a0 = std::atan2(cy - sy, sx - cx) * 180 / 3.14159265358979323846;
    const double a1 = std::atan2(cy - ey, ex - cx) * 180 / 3.14159265358979323846;
    double span = a1 - a0;
    while (span <= 0) span += 360;
    if (sx - cx == ex - cx && sy - cy == ey - cy) span = 360;
    paint([&](QPainter& p) {
        p.setPen(toQPen(pen));
        p.setBrush(Qt::NoBrush);
        // A one-pixel outline covers one pixel more than the rectangle's width and height, hence
        // the shrink. The angles still use the centre of the full box.
        const QRect r = box.adjusted(0, 0, -1, -1);
        // drawArc counts in sixteenths of a degree, so 90 degrees is passed as 1440.
        if (span >= 360) p.drawEllipse(r);
        else p.drawArc(r, static_cast<int>(std::lround(a0 * 16)), static_cast<int>(std::lround(span * 16)));
    });
}

void PainterCanvas::TextOut(int x, int y, const std::string& utf8)
{
    const Font font = font_;
    const Brush brush = brush_;
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    paint([&](QPainter& p) {
        const QFont f = textFont(font.pointSize);
        p.setFont(f);
        p.setPen(toQColor(font.colour));
        // The painter's transform is left changed, so paint must supply a fresh painter, as in
        // QtCanvas, or restore the one it lends, as in PageCanvas.
        p.translate(x, y);
        // Orientation is in tenths of a degree counterclockwise, while QPainter rotates clockwise:
        // 900 becomes -90, text reading upward.
        p.rotate(-font.orientation / 10.0);
        if (brush.style == BrushStyle::Clear) {
            p.setBackgroundMode(Qt::TransparentMode);
        } else {
            p.setBackgroundMode(Qt::OpaqueMode);
            p.setBackground(QBrush(toQColor(brush.colour)));
        }
        // drawText places the baseline, so moving down by the ascent puts the text's top-left
        // corner at (x, y). The metrics are taken for the painter's device to match its
        // resolution.
        p.drawText(0, QFontMetrics(f, p.device()).ascent(), text);
    });
}

QtCanvas::QtCanvas(int width, int height) : image_(std::max(0, width), std::max(0, height), QImage::Format_RGB32)
{
    // A new QImage has undefined pixels until it is filled.
    image_.fill(Qt::white);
}

// Keeps the old picture at the top left: a larger size adds white, a smaller one cuts it off. An
// unchanged size leaves the bitmap alone and does not clear it.
void QtCanvas::Resize(int width, int height)
{
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == image_.width() && height == image_.height()) return;
    QImage next(width, height, QImage::Format_RGB32);
    next.fill(Qt::white);
    {
        // The painter must be gone before next is moved from, hence the inner block.
        QPainter p(&next);
        p.drawImage(0, 0, image_);
    }
    image_ = std::move(next);
}

bool QtCanvas::SavePng(const QString& path, std::string* why) const
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Encoding in memory first means that a failure here, as with an empty bitmap, never touches
    // the file.
    if (!image_.save(&buffer, "PNG")) {
        if (why) *why = "画像を作れません";
        return false;
    }
    try {
        WriteFileReplacing(path.toStdString(), png.toStdString());
    } catch (const FileError& e) {
        if (why) *why = e.reason();
        return false;
    }
    return true;
}

void QtCanvas::paint(const std::function<void(QPainter&)>& draw)
{
    // A canvas with zero width or height has a null image, which cannot be painted on; drawing on
    // it does nothing.
    if (image_.isNull()) return;
    QPainter p(&image_);
    draw(p);
}

}  // namespace lumbrevia
