#pragma once
// The canvas of the window library: a bitmap (QImage) for the windows and PNG export.

#include <QFont>
#include <QImage>
#include <QString>
#include <functional>
#include <string>

#include "plot/Canvas.h"

class QPainter;

namespace lumbrevia {

// The font of the drawings: a Japanese-capable gothic face, with the platform's fallbacks.
QFont DrawingFont(int pointSize);

// The drawing operations on any QPainter; the subclass says how a painter is obtained.
class PainterCanvas : public Canvas {
public:
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void Rectangle(int x0, int y0, int x1, int y1) override;
    void Arc(int x0, int y0, int x1, int y1, int sx, int sy, int ex, int ey) override;
    void TextOut(int x, int y, const std::string& utf8) override;

protected:
    virtual void paint(const std::function<void(QPainter&)>& draw) = 0;
    // The font of a text of the given size; the size is in points of a bitmap, which are its
    // pixels at the bitmap's resolution.
    virtual QFont textFont(int size) const { return DrawingFont(size); }
    // Hatches drawn as lines, for paint devices that cannot fill with a pattern brush.
    bool drawHatchAsLines_ = false;

private:
    int penX_ = 0, penY_ = 0;
};

class QtCanvas : public PainterCanvas {
public:
    QtCanvas(int width, int height);
    void Resize(int width, int height) override;
    int Width() const override { return image_.width(); }
    int Height() const override { return image_.height(); }

    const QImage& Image() const { return image_; }
    // Writes the picture as PNG, replacing a file of that name only when complete; false with
    // the reason in why (if given) when it cannot, the file that stood there left as it was.
    bool SavePng(const QString& path, std::string* why = nullptr) const;

protected:
    void paint(const std::function<void(QPainter&)>& draw) override;

private:
    QImage image_;
};

}  // namespace lumbrevia
