#pragma once
// The bitmap a plotting surface draws on, in pixels with rows growing downwards. Like the
// canvas of an image control it keeps its own pen, brush and font: setting them on one canvas
// leaves every other canvas as it was.

#include <cstdint>
#include <string>
#include <vector>

namespace lumbrevia {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

enum class PenStyle { Solid, Dot, Dash, DashDot, DashDotDot };

enum class BrushStyle { Solid, Clear, BDiagonal, FDiagonal, Cross, DiagCross, Horizontal, Vertical };

struct Pen {
    Rgb colour{0, 0, 0};
    int width = 1;  // pixels; 0 draws one pixel wide
    PenStyle style = PenStyle::Solid;
    friend bool operator==(const Pen&, const Pen&) = default;
};

struct Brush {
    Rgb colour{255, 255, 255};
    BrushStyle style = BrushStyle::Solid;
    friend bool operator==(const Brush&, const Brush&) = default;
};

struct Font {
    Rgb colour{0, 0, 0};
    int pointSize = 10;
    int orientation = 0;  // tenths of a degree, counter-clockwise
    friend bool operator==(const Font&, const Font&) = default;
};

class Canvas {
public:
    virtual ~Canvas() = default;

    // Resizing keeps the picture's top-left part and pads with white.
    virtual void Resize(int width, int height) = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;

    void SetPenColour(Rgb c) { pen_.colour = c; }
    void SetPenWidth(int w) { pen_.width = w; }
    void SetPenStyle(PenStyle s) { pen_.style = s; }
    void SetBrushColour(Rgb c) { brush_.colour = c; }
    void SetBrushStyle(BrushStyle s) { brush_.style = s; }
    void SetFontColour(Rgb c) { font_.colour = c; }
    void SetFontSize(int points) { font_.pointSize = points; }
    void SetFontOrientation(int tenths) { font_.orientation = tenths; }
    const Pen& CurrentPen() const { return pen_; }
    const Brush& CurrentBrush() const { return brush_; }
    const Font& CurrentFont() const { return font_; }

    // The pen position stays where LineTo ended.
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    // Outlined with the pen and filled with the brush (nothing is filled with a clear brush).
    virtual void Rectangle(int x0, int y0, int x1, int y1) = 0;
    // Outline of the ellipse in the box (x0, y0)-(x1, y1), counter-clockwise from the ray
    // towards (sx, sy) to the ray towards (ex, ey); equal rays give the whole ellipse. Never
    // filled.
    virtual void Arc(int x0, int y0, int x1, int y1, int sx, int sy, int ex, int ey) = 0;
    // utf8 with its top-left corner at (x, y), rotated about that corner by the font's
    // orientation; on the brush colour unless the brush is clear.
    virtual void TextOut(int x, int y, const std::string& utf8) = 0;

protected:
    Pen pen_;
    Brush brush_;
    Font font_;
};

// Draws nothing, for runs that want the drawing's side effects (the JWC file, the texts) only.
class NullCanvas : public Canvas {
public:
    NullCanvas(int width = 0, int height = 0) : width_(width), height_(height) {}
    void Resize(int width, int height) override
    {
        width_ = width;
        height_ = height;
    }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void MoveTo(int, int) override {}
    void LineTo(int, int) override {}
    void Rectangle(int, int, int, int) override {}
    void Arc(int, int, int, int, int, int, int, int) override {}
    void TextOut(int, int, const std::string&) override {}

private:
    int width_, height_;
};

// Keeps every drawing call with the pen, brush and font in force, for tests.
class RecordingCanvas : public Canvas {
public:
    enum class Op { MoveTo, LineTo, Rectangle, Arc, TextOut };
    struct Call {
        Op op;
        std::vector<int> args;
        std::string text;
        Pen pen;
        Brush brush;
        Font font;
    };

    RecordingCanvas(int width, int height) : width_(width), height_(height) {}
    void Resize(int width, int height) override
    {
        width_ = width;
        height_ = height;
    }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void MoveTo(int x, int y) override { add(Op::MoveTo, {x, y}); }
    void LineTo(int x, int y) override { add(Op::LineTo, {x, y}); }
    void Rectangle(int x0, int y0, int x1, int y1) override { add(Op::Rectangle, {x0, y0, x1, y1}); }
    void Arc(int x0, int y0, int x1, int y1, int sx, int sy, int ex, int ey) override
    {
        add(Op::Arc, {x0, y0, x1, y1, sx, sy, ex, ey});
    }
    void TextOut(int x, int y, const std::string& utf8) override { add(Op::TextOut, {x, y}, utf8); }

    std::vector<Call> calls;

private:
    void add(Op op, std::vector<int> args, std::string text = {})
    {
        calls.push_back({op, std::move(args), std::move(text), pen_, brush_, font_});
    }
    int width_, height_;
};

}  // namespace lumbrevia
