#pragma once
// The plotting surface: a world window mapped onto a viewport on a landscape sheet of ISO A
// paper, the sheet fitted and centred in the control; pen, brush and text settings in paper
// millimetres and a seven-colour palette; primitives in world coordinates with a current point.
// While a drawing is open on the JWC device every primitive is also recorded for the JWC file.
//
// The plotting state exists once per thread, and every surface drawn on from that thread shares
// it: a drawing call acts on the canvas of the surface it is made on, while the mapping, the
// settings, the current point and the recording are whatever the last calls on any surface of
// the thread left. Each drawing routine therefore starts with InitGraph on its own surface. The
// window draws on its one thread; a batch on several threads gives each its own state.

#include <optional>
#include <string>

#include "plot/Canvas.h"

namespace lumbrevia {

enum TGraphDevice : int { CRT_, JWC_ };
enum TPaperSize : int { A0_, A1_, A2_, A3_, A4_ };
enum TJwColor : int { WHITE_, AQUA_, BLACK_, GREEN_, YELLOW_, RED_, BLUE_ };
enum TLineStyle : int { NONLINE_, SOLID_, DOT_, DASH_, LDASH_, DASHDOT_, LDASHDOT_, DASHDOTDOT_, LDASHDOTDOT_ };
enum TBrStyle : int { BSOLID_, CLEAR_, BDIAGONAL_, FDIAGONAL_, CROSS_, DIAGCROSS_, HORIZONTAL_, VERTICAL_ };
enum TSymPosition : int { FIRST_, MIDDLE_, LAST_ };

// Long side of each paper size in mm; the short side is the long side divided by √2.
float PaperLongSide(TPaperSize ps);

// Screen colour of a palette entry; only the low seven bits count, and a value outside the
// palette gives black.
Rgb ScreenColour(int col);

// The shared plotting state, one per thread. Lengths in paper millimetres (origin at the paper
// centre, y up) unless marked otherwise.
struct TPlotState {
    TPaperSize PaperSize = A0_;
    float UsedWidth = 0, UsedHeight = 0;  // pixels
    float DotsPerMm = 0;
    float JwcScale = 0;  // JWC units per paper millimetre
    float MarginX = 0, MarginY = 0;
    float PaperMinX = 0, PaperMinY = 0, PaperMaxX = 0, PaperMaxY = 0;
    float WorldMinX = 0, WorldMinY = 0, WorldMaxX = 0, WorldMaxY = 0;  // world units
    float ViewMinX = 0, ViewMinY = 0;
    float Xfactor = 0, Yfactor = 0;  // paper mm per world unit, negative on a mirrored axis
    float CurX = 0, CurY = 0;        // world units
    TJwColor BackColor = WHITE_, LineColor = WHITE_, BrushColor = WHITE_, SymbolColor = WHITE_;
    float LineWidth = 0;
    TLineStyle LineStyle = NONLINE_;
    TBrStyle BrushStyle = BSOLID_;
    float SymbolHeight = 0, SymbolWidth = 0, SymbolSpace = 0, SymbolAngle = 0;  // angle in degrees
    bool SymbolBoxOn = false;
    bool GraphOpen = false;
    bool JwcRecording = false;
    bool JwcStarted = false;
    bool JwcSuspended = false;
    std::string JwcPath;  // UTF-8
    std::string JwcMemo;  // 32 bytes of code page 932 once set
    int JwcLayer = 0;     // 16: chosen per primitive
};

struct TSymVectors {
    float ax, ay;  // advance along the baseline
    float ux, uy;  // one text height across it
};

class TXYImage {
public:
    // The control takes the canvas's size; SetSize changes it, and InitGraph then sizes the
    // canvas to match.
    explicit TXYImage(Canvas& canvas);

    Canvas& GetCanvas() { return canvas_; }
    void SetSize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

    void World(float x0, float y0, float x1, float y1);
    void Viewport(float x0, float y0, float x1, float y1);
    float GetX(int x) const;
    float GetY(int y) const;
    float GetMinX() const;
    float GetMinY() const;
    float GetMaxX() const;
    float GetMaxY() const;
    float GetXfactor() const;
    float GetYfactor() const;
    void SetBackColor(TJwColor col);
    void SetLineColor(TJwColor col);
    void SetLineWidth(float wid);
    void SetLineStyle(TLineStyle sty);
    void SetBrushColor(TJwColor col);
    void SetBrushStyle(TBrStyle sty);
    void SetSymbolColor(TJwColor col);
    void SetSymbol(float height, float width, float space, float angle);
    void Move(float x, float y);
    void Line(float x0, float y0, float x1, float y1);
    void Draw(float x, float y);
    void Rectangle(float x0, float y0, float x1, float y1);
    void Circle(float x, float y, float rx, float ry);
    void Point(float x, float y);
    void SymbolBox(bool drawing);
    void Symbol(const std::string& s);
    void SymbolXY(const std::string& s, TSymPosition p, float nx, float ny);
    void SetJwc(const std::string& path, const std::string& memo);
    void SetJwcLayer(int layer);
    void JwcDraw(bool drawing);
    void ClearGraph();
    void OpenGraph(TGraphDevice device);
    // Throws JwcWriteError when the JWC or the DXF file cannot be written; the drawing then stays
    // open.
    void CloseGraph();
    void InitGraph(TPaperSize ps);

    // The mapping of a world point in the current state.
    static int PixelX(float x);
    static int PixelY(float y);
    static float JwcX(float x);
    static float JwcY(float y);
    static TSymVectors SymbolVectors(int n);

    static const TPlotState& State();
    // Back to the state at program start, with no recording and no redirection (this thread's).
    static void ResetSharedState();
    // Where CloseGraph on this thread writes the JWC file: nullopt writes to JwcPath, an empty
    // string writes no file at all, any other string writes there instead.
    static void RedirectJwc(std::optional<std::string> path);
    // Every drawing recorded for the JWC file from now on is also written, when it closes, as a
    // DXF file to path (the same drawing, see DrawDxf.h); an empty path writes none. Kept per
    // thread, across InitGraph.
    static void SetDxfTarget(const std::string& path);

private:
    void AdvanceSymbol(int n);

    Canvas& canvas_;
    int width_, height_;
};

// A drawing made for another purpose than the display (an exported sheet, a report page) keeps
// the display's mapping, which the hit test of a click reads, and writes no JWC or DXF file: the
// keeper saves the shared state, the JWC redirection and the DXF target, discards the
// recordings while it lives, and puts them back when it goes.
class TPlotStateKeeper {
public:
    TPlotStateKeeper();
    ~TPlotStateKeeper();
    TPlotStateKeeper(const TPlotStateKeeper&) = delete;
    TPlotStateKeeper& operator=(const TPlotStateKeeper&) = delete;

private:
    TPlotState saved_;
    std::optional<std::string> redirect_;
    std::string dxfTarget_;
};

}  // namespace lumbrevia
