#include "render/SvgCanvas.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>
#include <algorithm>

#include "core/Platform.h"

namespace lumbrevia {

struct SvgCanvas::Impl {
    QByteArray bytes;
    QBuffer buffer{&bytes};
    QSvgGenerator generator;
    QPainter painter;
    bool started = false;
    bool finished = false;
};

SvgCanvas::SvgCanvas(int width, int height)
    : impl_(std::make_unique<Impl>()), width_(std::max(0, width)), height_(std::max(0, height))
{
    // The SVG writer fills no pattern brushes; hatches go out as lines.
    drawHatchAsLines_ = true;
}

SvgCanvas::~SvgCanvas() { Finish(); }

void SvgCanvas::Resize(int width, int height)
{
    if (impl_->started) return;
    width_ = std::max(0, width);
    height_ = std::max(0, height);
}

void SvgCanvas::paint(const std::function<void(QPainter&)>& draw)
{
    Impl& d = *impl_;
    if (d.finished) return;
    if (!d.started) {
        d.started = true;
        d.generator.setOutputDevice(&d.buffer);
        d.generator.setSize(QSize(width_, height_));
        d.generator.setViewBox(QRect(0, 0, width_, height_));
        d.generator.setTitle(QStringLiteral("Lumbrevia"));
        d.painter.begin(&d.generator);
    }
    if (!d.painter.isActive()) return;
    d.painter.save();
    // Integer coordinates name pixels; their centres lie half a unit in, where a renderer
    // puts a one-pixel stroke without blurring it over two.
    d.painter.translate(0.5, 0.5);
    draw(d.painter);
    d.painter.restore();
}

QByteArray SvgCanvas::Finish()
{
    Impl& d = *impl_;
    if (!d.finished) {
        d.finished = true;
        if (!d.started) {
            // Nothing was drawn: an empty sheet of the canvas's size.
            d.started = true;
            d.generator.setOutputDevice(&d.buffer);
            d.generator.setSize(QSize(width_, height_));
            d.generator.setViewBox(QRect(0, 0, width_, height_));
            d.painter.begin(&d.generator);
        }
        if (d.painter.isActive()) d.painter.end();
    }
    return d.bytes;
}

bool SvgCanvas::Save(const QString& path, std::string* why)
{
    const QByteArray svg = Finish();
    try {
        WriteFileReplacing(path.toStdString(), svg.toStdString());
    } catch (const FileError& e) {
        if (why) *why = e.reason();
        return false;
    }
    return true;
}

}  // namespace lumbrevia
