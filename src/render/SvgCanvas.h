#pragma once
// A canvas that writes an SVG document, for vector export of a drawing.

#include <QByteArray>
#include <QString>
#include <memory>

#include "render/QtCanvas.h"

namespace lumbrevia {

// Collects the drawing as SVG in memory; Finish ends it and Save writes it out. Resizing takes
// effect only before the first drawing call.
class SvgCanvas : public PainterCanvas {
public:
    SvgCanvas(int width, int height);
    ~SvgCanvas() override;
    void Resize(int width, int height) override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }

    QByteArray Finish();
    // Finishes and writes the SVG, replacing a file of that name only when complete; false with
    // the reason in why (if given) when it cannot, the file that stood there left as it was.
    bool Save(const QString& path, std::string* why = nullptr);

protected:
    void paint(const std::function<void(QPainter&)>& draw) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int width_, height_;
};

}  // namespace lumbrevia
