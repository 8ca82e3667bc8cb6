/*
 * Maps drawing calls in world coordinates to canvas pixels and, while recording is on, to JWC
 * units for the JWC and DXF recordings. The mapping, pen, text settings and recording flags live
 * in one per-thread TPlotState shared by the TXYImage objects of that thread; an object itself
 * holds just its canvas and size. InitGraph fits the paper into the canvas and resets the
 * settings, World and Viewport then set the mapping, and OpenGraph starts the recording. Drawing
 * calls feed screen and files side by side until CloseGraph writes the files.
 */
#include "plot/XYImage.h"

#include <cmath>

#include "core/Arith.h"
#include "core/Cp932.h"
#include "plot/DrawDxf.h"
#include "plot/DrawJwc.h"

namespace lumbrevia {

namespace {

TPlotState& state()
{
    thread_local TPlotState s;
    return s;
}

// Read by CloseGraph: unset writes to the path given to SetJwc, a path replaces that one, and an
// empty string drops the drawing unwritten.
std::optional<std::string>& redirect()
{
    thread_local std::optional<std::string> r;
    return r;
}

// Where a recorded drawing also goes as a DXF file; empty: nowhere.
std::string& dxfTarget()
{
    thread_local std::string t;
    return t;
}

// The DXF recording gets what the JWC recording gets, with the pen in force.
DxfPen dxfPen()
{
    const TPlotState& g = state();
    return {g.LineStyle, g.LineColor, g.LineWidth, g.JwcLayer};
}

const double Sqrt2 = std::sqrt(2.0);

int roundToInt(double v) { return static_cast<int>(Round(v)); }

// Characters, not bytes: a full-width character counts one.
int characterCount(const std::string& utf8)
{
    int n = 0;
    for (unsigned char c : utf8) {
        // Continuation bytes of UTF-8 have the form 10xxxxxx and are skipped, so each character
        // counts once by its first byte.
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

// World to paper millimetres, with the origin InitGraph puts at the sheet's centre. With a world
// of 0 to 10 over a full A4 sheet Xfactor is 29.7, and x = 5 gives -148.5 + 148.5 = 0.
double paperX(float x)
{
    const TPlotState& g = state();
    return (static_cast<double>(x) - g.WorldMinX) * g.Xfactor + g.ViewMinX;
}

double paperY(float y)
{
    const TPlotState& g = state();
    return (static_cast<double>(y) - g.WorldMinY) * g.Yfactor + g.ViewMinY;
}

}  // namespace

float PaperLongSide(TPaperSize ps)
{
    switch (ps) {
    case A0_: return 1189;
    case A1_: return 841;
    case A2_: return 594;
    case A3_: return 420;
    case A4_: return 297;
    }
    // An ordinal outside the list is treated as A4.
    return 297;
}

Rgb ScreenColour(int col)
{
    // Bit 0x80 is ignored, and a value that names none of the listed colours comes out black.
    switch (col & 0x7F) {
    case WHITE_: return {255, 255, 255};
    case AQUA_: return {0, 255, 255};
    case BLACK_: return {0, 0, 0};
    case GREEN_: return {0, 128, 0};
    case YELLOW_: return {255, 255, 0};
    case RED_: return {255, 0, 0};
    case BLUE_: return {0, 0, 255};
    default: return {0, 0, 0};
    }
}

TXYImage::TXYImage(Canvas& canvas) : canvas_(canvas), width_(canvas.Width()), height_(canvas.Height()) {}

// The canvas and the scale follow only at the next InitGraph, while ClearGraph uses the new size
// at once.
void TXYImage::SetSize(int width, int height)
{
    width_ = width;
    height_ = height;
}

const TPlotState& TXYImage::State() { return state(); }

void TXYImage::ResetSharedState()
{
    state() = TPlotState{};
    redirect().reset();
    JwcDiscard();
    dxfTarget().clear();
    DxfDiscard();
}

void TXYImage::RedirectJwc(std::optional<std::string> path) { redirect() = std::move(path); }

// OpenGraph looks at the target when it starts a recording, so a path set later starts no DXF
// recording for the drawing already begun. CloseGraph reads it again for the file to write.
void TXYImage::SetDxfTarget(const std::string& path) { dxfTarget() = path; }

// The shared values are copied before the body changes them. While the keeper lives, a JWC drawing
// closed on this thread is dropped and no DXF recording starts, unless new targets are set
// meanwhile.
TPlotStateKeeper::TPlotStateKeeper() : saved_(state()), redirect_(redirect()), dxfTarget_(dxfTarget())
{
    redirect() = std::string();
    dxfTarget().clear();
}

// Only the shared values come back; pens, brushes and fonts already set on a canvas stay as they
// are.
TPlotStateKeeper::~TPlotStateKeeper()
{
    state() = saved_;
    redirect() = redirect_;
    dxfTarget() = dxfTarget_;
}

// The margin centres the sheet on the canvas. For A4 on 594 by 500 pixels DotsPerMm is 2, and the
// sheet's centre lands at column 297, row 250.
int TXYImage::PixelX(float x)
{
    const TPlotState& g = state();
    return roundToInt((paperX(x) - g.PaperMinX + g.MarginX) * g.DotsPerMm);
}

int TXYImage::PixelY(float y)
{
    const TPlotState& g = state();
    // Rows grow downwards while paper y grows upwards, so the distance is taken from the sheet's
    // top edge.
    return roundToInt((g.PaperMaxY - paperY(y) + g.MarginY) * g.DotsPerMm);
}

// Counted from the sheet's left edge without the margin, which belongs to the canvas alone. The
// centre of a sheet of any size gives 259, half of 518.
float TXYImage::JwcX(float x)
{
    const TPlotState& g = state();
    return static_cast<float>((paperX(x) - g.PaperMinX) * g.JwcScale);
}

float TXYImage::JwcY(float y)
{
    const TPlotState& g = state();
    return static_cast<float>((paperY(y) - g.PaperMinY) * g.JwcScale);
}

void TXYImage::World(float x0, float y0, float x1, float y1)
{
    TPlotState& g = state();
    g.WorldMinX = x0;
    g.WorldMinY = y0;
    g.WorldMaxX = x1;
    g.WorldMaxY = y1;
    // A new world range resets the view to the whole sheet, so Viewport has to be called after
    // World, not before.
    Viewport(g.PaperMinX, g.PaperMinY, g.PaperMaxX, g.PaperMaxY);
}

// Takes the view in paper millimetres and the world range in force. The factors are millimetres
// per world unit, so the range needs a width and a height other than zero. Nothing is clipped to
// the view.
void TXYImage::Viewport(float x0, float y0, float x1, float y1)
{
    TPlotState& g = state();
    g.ViewMinX = x0;
    g.ViewMinY = y0;
    g.Xfactor = static_cast<float>((static_cast<double>(x1) - x0) / (static_cast<double>(g.WorldMaxX) - g.WorldMinX));
    g.Yfactor = static_cast<float>((static_cast<double>(y1) - y0) / (static_cast<double>(g.WorldMaxY) - g.WorldMinY));
}

// Undoes PixelX step by step: dots, margin, view, factor. PixelX rounds, so a point sent through
// both comes back only to within about half a pixel.
float TXYImage::GetX(int x) const
{
    const TPlotState& g = state();
    return static_cast<float>(((x / static_cast<double>(g.DotsPerMm) - g.MarginX + g.PaperMinX) - g.ViewMinX) / g.Xfactor +
                              g.WorldMinX);
}

float TXYImage::GetY(int y) const
{
    const TPlotState& g = state();
    return static_cast<float>(((static_cast<double>(g.PaperMaxY) + g.MarginY - y / static_cast<double>(g.DotsPerMm)) -
                               g.ViewMinY) / g.Yfactor +
                              g.WorldMinY);
}

float TXYImage::GetMinX() const { return state().WorldMinX; }
float TXYImage::GetMinY() const { return state().WorldMinY; }
float TXYImage::GetMaxX() const { return state().WorldMaxX; }
float TXYImage::GetMaxY() const { return state().WorldMaxY; }
float TXYImage::GetXfactor() const { return state().Xfactor; }
float TXYImage::GetYfactor() const { return state().Yfactor; }

// Background and brush share the canvas brush: whichever of SetBackColor and SetBrushColor ran
// last decides the fill, though the state keeps both colours.
void TXYImage::SetBackColor(TJwColor col)
{
    state().BackColor = col;
    canvas_.SetBrushColour(ScreenColour(col));
}

void TXYImage::SetLineColor(TJwColor col)
{
    state().LineColor = col;
    canvas_.SetPenColour(ScreenColour(col));
}

void TXYImage::SetLineWidth(float wid)
{
    TPlotState& g = state();
    g.LineWidth = wid;
    // Millimetres become pixels with the scale in force now, so InitGraph must have computed
    // DotsPerMm first; a width set earlier is not rescaled.
    canvas_.SetPenWidth(roundToInt(static_cast<double>(wid) * g.DotsPerMm));
}

// The long styles look like their short forms on the screen. The state keeps the exact style, and
// that is what the files get.
void TXYImage::SetLineStyle(TLineStyle sty)
{
    state().LineStyle = sty;
    switch (sty) {
    case SOLID_: canvas_.SetPenStyle(PenStyle::Solid); break;
    case DOT_: canvas_.SetPenStyle(PenStyle::Dot); break;
    case DASH_:
    case LDASH_: canvas_.SetPenStyle(PenStyle::Dash); break;
    case DASHDOT_:
    case LDASHDOT_: canvas_.SetPenStyle(PenStyle::DashDot); break;
    case DASHDOTDOT_:
    case LDASHDOTDOT_: canvas_.SetPenStyle(PenStyle::DashDotDot); break;
    default: break;  // NONLINE_ keeps the pen as it is
    }
}

void TXYImage::SetBrushColor(TJwColor col)
{
    state().BrushColor = col;
    canvas_.SetBrushColour(ScreenColour(col));
}

// Bit 0x80 is masked off for the canvas only, and an unlisted style leaves shapes unfilled.
void TXYImage::SetBrushStyle(TBrStyle sty)
{
    state().BrushStyle = sty;
    switch (sty & 0x7F) {
    case BSOLID_: canvas_.SetBrushStyle(BrushStyle::Solid); break;
    case BDIAGONAL_: canvas_.SetBrushStyle(BrushStyle::BDiagonal); break;
    case FDIAGONAL_: canvas_.SetBrushStyle(BrushStyle::FDiagonal); break;
    case CROSS_: canvas_.SetBrushStyle(BrushStyle::Cross); break;
    case DIAGCROSS_: canvas_.SetBrushStyle(BrushStyle::DiagCross); break;
    case HORIZONTAL_: canvas_.SetBrushStyle(BrushStyle::Horizontal); break;
    case VERTICAL_: canvas_.SetBrushStyle(BrushStyle::Vertical); break;
    default: canvas_.SetBrushStyle(BrushStyle::Clear); break;
    }
}

void TXYImage::SetSymbolColor(TJwColor col)
{
    state().SymbolColor = col;
    canvas_.SetFontColour(ScreenColour(col));
}

void TXYImage::SetSymbol(float height, float width, float space, float angle)
{
    TPlotState& g = state();
    g.SymbolHeight = height;
    g.SymbolWidth = width;
    g.SymbolSpace = space;
    g.SymbolAngle = angle;
}

void TXYImage::Move(float x, float y)
{
    TPlotState& g = state();
    g.CurX = x;
    g.CurY = y;
}

// Pixels and JWC units are both computed from the world coordinates, so pixel rounding never
// reaches the files. The end becomes the current point, from which Draw goes on.
void TXYImage::Line(float x0, float y0, float x1, float y1)
{
    TPlotState& g = state();
    canvas_.MoveTo(PixelX(x0), PixelY(y0));
    canvas_.LineTo(PixelX(x1), PixelY(y1));
    if (g.JwcRecording) {
        const float jx0 = JwcX(x0), jy0 = JwcY(y0), jx1 = JwcX(x1), jy1 = JwcY(y1);
        JwcAddLine(g.LineStyle, g.LineColor, g.JwcLayer, jx0, jy0, jx1, jy1);
        if (DxfRecording()) DxfAddLine(dxfPen(), jx0, jy0, jx1, jy1);
    }
    g.CurX = x1;
    g.CurY = y1;
}

void TXYImage::Draw(float x, float y)
{
    const TPlotState& g = state();
    Line(g.CurX, g.CurY, x, y);
}

void TXYImage::Rectangle(float x0, float y0, float x1, float y1)
{
    TPlotState& g = state();
    canvas_.Rectangle(PixelX(x0), PixelY(y0), PixelX(x1), PixelY(y1));
    if (g.JwcRecording) {
        const float jx0 = JwcX(x0), jy0 = JwcY(y0), jx1 = JwcX(x1), jy1 = JwcY(y1);
        // The files have no rectangle record, so the outline goes out as four lines, each starting
        // where the one before ended.
        JwcAddLine(g.LineStyle, g.LineColor, g.JwcLayer, jx0, jy0, jx1, jy0);
        JwcAddLine(g.LineStyle, g.LineColor, g.JwcLayer, jx1, jy0, jx1, jy1);
        JwcAddLine(g.LineStyle, g.LineColor, g.JwcLayer, jx1, jy1, jx0, jy1);
        JwcAddLine(g.LineStyle, g.LineColor, g.JwcLayer, jx0, jy1, jx0, jy0);
        if (DxfRecording()) {
            // The fill goes before the edges, so the outline follows its hatching in the file. It
            // uses the canvas's brush, the one the screen just used, because the state's brush
            // values can differ from it.
            DxfAddFill(canvas_.CurrentBrush(), jx0, jy0, jx1, jy1);
            DxfAddLine(dxfPen(), jx0, jy0, jx1, jy0);
            DxfAddLine(dxfPen(), jx1, jy0, jx1, jy1);
            DxfAddLine(dxfPen(), jx1, jy1, jx0, jy1);
            DxfAddLine(dxfPen(), jx0, jy1, jx0, jy0);
        }
    }
    // The current point ends at the second corner, not where the outline closes.
    g.CurX = x1;
    g.CurY = y1;
}

// Each radius is scaled by the factor of its own axis, so equal world radii give an ellipse when
// the factors differ. The current point does not move.
void TXYImage::Circle(float x, float y, float rx, float ry)
{
    const TPlotState& g = state();
    const int cx0 = PixelX(x - rx), cy0 = PixelY(y - ry);
    canvas_.Arc(cx0, cy0, PixelX(x + rx), PixelY(y + ry), cx0, cy0, cx0, cy0);
    if (g.JwcRecording) {
        const float jx = JwcX(x), jy = JwcY(y);
        const float jrx = static_cast<float>(static_cast<double>(rx) * g.Xfactor * g.JwcScale);
        const float jry = static_cast<float>(static_cast<double>(ry) * g.Yfactor * g.JwcScale);
        JwcAddCircle(g.LineStyle, g.LineColor, g.JwcLayer, jx, jy, jrx, jry);
        if (DxfRecording()) DxfAddCircle(dxfPen(), jx, jy, jrx, jry);
    }
}

void TXYImage::Point(float x, float y)
{
    TPlotState& g = state();
    const bool recording = g.JwcRecording;
    // Circle would otherwise record both rings; the files get one point record instead.
    g.JwcRecording = false;
    // Rings of a fixed size on paper; the x factor serves both axes.
    const float r = static_cast<float>(0.32 / g.Xfactor);
    Circle(x, y, 2 * r, 2 * r);
    Circle(x, y, 3 * r, 3 * r);
    g.JwcRecording = recording;
    if (g.JwcRecording) {
        JwcAddPoint(g.LineColor, g.JwcLayer, JwcX(x), JwcY(y));
        if (DxfRecording()) DxfAddPoint(dxfPen(), JwcX(x), JwcY(y));
    }
}

void TXYImage::SymbolBox(bool drawing) { state().SymbolBoxOn = drawing; }

// (ax, ay) runs along the baseline over n characters and (ux, uy) one text height upwards from it,
// both in world units. At angle 0 with spacing 1.75, height 3.5 and factors of 1, four characters
// give (7, 0) and (0, 3.5). Dividing by each axis's factor keeps the angle right on paper when the
// factors differ.
TSymVectors TXYImage::SymbolVectors(int n)
{
    const TPlotState& g = state();
    const float theta = static_cast<float>(g.SymbolAngle / 180.0 * Pi);
    const double c = std::cos(static_cast<double>(theta)), s = std::sin(static_cast<double>(theta));
    TSymVectors v;
    v.ax = static_cast<float>(c * g.SymbolSpace * n / g.Xfactor);
    v.ay = static_cast<float>(s * g.SymbolSpace * n / g.Yfactor);
    v.ux = static_cast<float>(-s * g.SymbolHeight / g.Xfactor);
    v.uy = static_cast<float>(c * g.SymbolHeight / g.Yfactor);
    return v;
}

// Moves the current point past n characters, first drawing their frame in red if SymbolBox is on.
// Pen colour, style and the recording flag are saved, since the frame changes all three.
void TXYImage::AdvanceSymbol(int n)
{
    TPlotState& g = state();
    const TSymVectors v = SymbolVectors(n);
    const bool box = g.SymbolBoxOn;
    bool recording = false;
    TJwColor colour = g.LineColor;
    TLineStyle style = g.LineStyle;
    if (box) {
        // The frame is a screen aid only and never goes into the JWC file.
        recording = g.JwcRecording;
        g.JwcRecording = false;
        SetLineColor(RED_);
        SetLineStyle(SOLID_);
        Draw(g.CurX + v.ax, g.CurY + v.ay);
        Draw(g.CurX + v.ux, g.CurY + v.uy);
        Draw(g.CurX - v.ax, g.CurY - v.ay);
        Draw(g.CurX - v.ux, g.CurY - v.uy);
    }
    // The four strokes above lead back to where they began, so this step is the same with or
    // without the frame.
    Move(g.CurX + v.ax, g.CurY + v.ay);
    if (box) {
        SetLineStyle(style);
        SetLineColor(colour);
        g.JwcRecording = recording;
    }
}

void TXYImage::Symbol(const std::string& s)
{
    if (s.empty()) return;
    TPlotState& g = state();
    canvas_.SetFontSize(roundToInt(static_cast<double>(g.SymbolHeight) * g.DotsPerMm * 0.88));
    // The canvas takes tenths of a degree, so 90 degrees is passed as 900.
    canvas_.SetFontOrientation(roundToInt(static_cast<double>(g.SymbolAngle) * 10));
    // The current point is the lower-left corner of a cell 1.25 text heights tall, turned with
    // the text; the canvas wants its upper-left corner.
    const double hp = static_cast<double>(g.SymbolHeight) * g.DotsPerMm * 1.25;
    const float theta = static_cast<float>(g.SymbolAngle / 180.0 * Pi);
    // At height 3.5 and 2 dots per mm the cell is 8.75 pixels tall: angle 0 moves the corner up 9
    // rows, angle 90 moves it left 9 columns.
    const int col = PixelX(g.CurX) - roundToInt(std::sin(static_cast<double>(theta)) * hp);
    const int row = PixelY(g.CurY) - roundToInt(std::cos(static_cast<double>(theta)) * hp);
    canvas_.TextOut(col, row, s);
    const float sx = g.CurX, sy = g.CurY;
    // The records need the end point too, so the advance comes first and the start is kept in sx
    // and sy. AdvanceSymbol has put the recording flag back by the time it is tested below.
    AdvanceSymbol(characterCount(s));
    if (g.JwcRecording) {
        JwcAddText(s, g.JwcLayer, g.SymbolHeight, JwcX(sx), JwcY(sy), JwcX(g.CurX), JwcY(g.CurY));
        if (DxfRecording()) {
            DxfAddText(s, g.SymbolColor, g.JwcLayer, g.SymbolHeight, g.SymbolAngle, JwcX(sx), JwcY(sy), JwcX(g.CurX),
                       JwcY(g.CurY));
        }
    }
}

// Shifts the current point before drawing: nx counts characters along the text, ny text heights
// across it, and p says which part of the text sits there. Six characters with MIDDLE_ and nx = 0
// give t = -3, so the text starts three characters back. An empty string leaves the current point
// alone.
void TXYImage::SymbolXY(const std::string& s, TSymPosition p, float nx, float ny)
{
    const int n = characterCount(s);
    if (n == 0) return;
    TPlotState& g = state();
    const TSymVectors v = SymbolVectors(1);
    const double k = p == FIRST_ ? 0.0 : p == MIDDLE_ ? 0.5 : 1.0;
    const double t = nx - n * k;
    Move(static_cast<float>(g.CurX + t * v.ax), static_cast<float>(g.CurY + t * v.ay));
    Move(static_cast<float>(g.CurX + static_cast<double>(ny) * v.ux),
         static_cast<float>(g.CurY + static_cast<double>(ny) * v.uy));
    Symbol(s);
}

// An empty path or memo keeps the value already set.
void TXYImage::SetJwc(const std::string& path, const std::string& memo)
{
    TPlotState& g = state();
    if (!path.empty()) g.JwcPath = path;
    if (memo.empty()) return;
    // The header field holds 32 bytes of code page 932; the cut must not split a two-byte
    // character, and a byte above 0x80 is taken as the first of a pair.
    std::string m = ToCp932(memo);
    if (m.size() > 30) m.resize(30);
    bool lead = false;
    for (unsigned char c : m) {
        if (lead) lead = false;
        else if (c > 0x80) lead = true;
    }
    // A first byte still waiting for its partner at the cut is dropped. The 29 bytes left get a
    // space and one full-width space, which makes 32 again, a length JwcFileImage takes over
    // unchanged.
    if (lead && m.size() == 30) m.resize(29);
    if (m.size() % 2 == 1) m.push_back(' ');
    while (m.size() < 32) m += "\x81\x40";
    g.JwcMemo = m;
}

void TXYImage::SetJwcLayer(int layer) { state().JwcLayer = layer >= 0 && layer <= 15 ? layer : JwcAutoLayer; }

// Switches recording off and later back to what it was, so a drawing that was not recording stays
// that way. The calls must alternate: a second false would store the switched-off state, and the
// next true would leave recording off.
void TXYImage::JwcDraw(bool drawing)
{
    TPlotState& g = state();
    if (!drawing) {
        g.JwcSuspended = g.JwcRecording;
        g.JwcRecording = false;
    } else {
        g.JwcRecording = g.JwcSuspended;
    }
}

// Paints the canvas directly, so nothing is recorded. The line colour stays WHITE_ and the style
// SOLID_ afterwards, so set the pen again before drawing.
void TXYImage::ClearGraph()
{
    SetLineColor(WHITE_);
    SetLineStyle(SOLID_);
    canvas_.SetBrushStyle(BrushStyle::Solid);
    canvas_.Rectangle(0, 0, width_, height_);
    canvas_.SetBrushStyle(BrushStyle::Clear);
}

void TXYImage::OpenGraph(TGraphDevice device)
{
    TPlotState& g = state();
    g.GraphOpen = true;
    g.JwcRecording = device == JWC_;
    // Opening again before the drawing is written adds to the same records. An open for another
    // device in between only pauses recording.
    if (g.JwcRecording && !g.JwcStarted) {
        JwcBegin();
        // With no target, a leftover DXF recording must go, because CloseGraph writes one whenever
        // it finds it in progress.
        if (dxfTarget().empty()) DxfDiscard();
        else DxfBegin();
        g.JwcStarted = true;
    }
}

// Files are written only if recording is on at this moment, so a JwcDraw(false) must be undone
// first. If the JWC write throws, the flags and records are untouched and the close can be
// repeated.
void TXYImage::CloseGraph()
{
    TPlotState& g = state();
    if (!g.GraphOpen) return;
    if (g.JwcRecording) {
        const std::string target = redirect() ? *redirect() : g.JwcPath;
        if (redirect() && target.empty()) JwcDiscard();
        else JwcWriteFile(target, g.JwcMemo, g.PaperSize);
        // The JWC records are gone by now, so the flags are cleared before the DXF write. Should
        // that throw, another close does not put an empty drawing over the JWC file just written.
        g.JwcStarted = false;
        g.JwcRecording = false;
        // The DXF file of the same drawing; a failure leaves the drawing open, as for the JWC file.
        if (DxfRecording()) DxfWriteFile(dxfTarget(), g.PaperSize);
    }
    SetBackColor(WHITE_);
    g.GraphOpen = false;
}

void TXYImage::InitGraph(TPaperSize ps)
{
    TPlotState& g = state();
    const int w = width_, h = height_;
    canvas_.Resize(w, h);
    g.GraphOpen = false;
    // The next OpenGraph for JWC_ therefore starts from empty records; a drawing not yet closed is
    // given up.
    g.JwcStarted = false;
    g.JwcRecording = false;
    DxfDiscard();

    g.UsedWidth = static_cast<float>(w);
    g.UsedHeight = static_cast<float>(h);
    // Takes the largest area with sides in the ratio of the square root of 2 that fits the canvas.
    // On 1000 by 500 pixels it is 707 wide, which on A4 leaves margins of 61.5 mm left and right.
    if (w > Sqrt2 * h) g.UsedWidth = static_cast<float>(Sqrt2 * h);
    else g.UsedHeight = static_cast<float>(w / Sqrt2);

    g.PaperSize = ps;
    const float l = PaperLongSide(ps);
    g.DotsPerMm = g.UsedWidth / l;
    g.JwcScale = 518 / l;
    g.PaperMaxX = l / 2;
    g.PaperMinX = -l / 2;
    g.PaperMaxY = static_cast<float>(g.PaperMaxX / Sqrt2);
    g.PaperMinY = -g.PaperMaxY;
    // World units start out as paper millimetres, with both factors 1 and (0, 0) at the sheet's
    // centre.
    World(g.PaperMinX, g.PaperMinY, g.PaperMaxX, g.PaperMaxY);
    if (w >= Sqrt2 * h) {
        g.MarginX = static_cast<float>((w - Sqrt2 * h) / g.DotsPerMm / 2);
        g.MarginY = 0;
    } else {
        g.MarginX = 0;
        g.MarginY = static_cast<float>((h - w / Sqrt2) / g.DotsPerMm / 2);
    }
    Viewport(g.PaperMinX, g.PaperMinY, g.PaperMaxX, g.PaperMaxY);
    Move(0, 0);

    // These go through the setters so that state and canvas agree, and they come after the scale
    // because SetLineWidth needs DotsPerMm.
    SetBackColor(WHITE_);
    SetLineColor(BLACK_);
    SetLineWidth(1.0f);
    SetBrushColor(WHITE_);
    SetLineStyle(SOLID_);
    SetSymbolColor(BLACK_);
    SetSymbol(3.5f, 1.75f, 1.75f, 0);
    SymbolBox(false);
    canvas_.SetBrushStyle(BrushStyle::Clear);

    // Path, memo and layer return to their defaults here, so a caller's SetJwc and SetJwcLayer
    // must follow InitGraph.
    SetJwc("GR_TEMP.JWC", "《Ｇｒａｐｈｉｃ》 出力図面");
    SetJwcLayer(16);
}

}  // namespace lumbrevia
