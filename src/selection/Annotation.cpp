#include "selection/Annotation.h"

#include <algorithm>
#include <cmath>

#include "core/Arith.h"
#include "core/Format.h"
#include "plot/DrawDxf.h"
#include "plot/XYImage.h"

namespace lumbrevia {

namespace {

float f(Real v) { return static_cast<float>(v); }

// The world and the whole-log view of the result drawing (see DrawResult).
struct Mapping {
    float x0, y0, x1, y1;
};

Mapping resultWorld(const TLog& log)
{
    const Real cx = log.NaisetsuEn.x, cy = log.NaisetsuEn.y;
    const Real w = 50 * RoundHalfEven(log.MotoKeiR / 50 + 1);
    if (log.Hanten) return {f(cx + w), f(cy - w), f(cx - w), f(cy + w)};
    return {f(cx - w), f(cy - w), f(cx + w), f(cy + w)};
}

void wholeLogView(TXYImage& image, const TLog& log)
{
    const Mapping m = resultWorld(log);
    image.World(m.x0, m.y0, m.x1, m.y1);
    image.Viewport(-135, -90, 45, 90);
}

// The world in paper millimetres, the origin at the sheet's centre.
void paperView(TXYImage& image)
{
    const TPlotState& g = TXYImage::State();
    image.World(g.PaperMinX, g.PaperMinY, g.PaperMaxX, g.PaperMaxY);
}

// One text of the annotation, centred on (x, y) in the current world, height in paper mm.
struct Text {
    std::string text;
    TJwColor colour;
    float height;
    float x, y;
    bool centred;
    bool legend = false;  // a sample of its colour before it, on a canvas
};

int characterCount(const std::string& utf8)
{
    int n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// A character of the annotation's texts is about this part of its height wide.
constexpr float Advance = 0.62f;

// Where the text starts and ends along its baseline, in the current world.
void extent(TXYImage& image, const Text& t, float& sx, float& sy, float& ex, float& ey)
{
    image.SetSymbol(t.height, t.height * Advance, t.height * Advance, 0);
    const TSymVectors v = TXYImage::SymbolVectors(1);
    const float n = static_cast<float>(characterCount(t.text));
    const float k = t.centred ? n / 2 : 0;
    sx = t.x - k * v.ax - 0.5f * v.ux;
    sy = t.y - k * v.ay - 0.5f * v.uy;
    ex = sx + n * v.ax;
    ey = sy + n * v.ay;
}

void show(TXYImage& image, const Text& t)
{
    float sx, sy, ex, ey;
    extent(image, t, sx, sy, ex, ey);
    if (t.legend) {
        // Coloured texts are hard to read on paper: a stroke of the colour, the text in black.
        image.SetLineColor(t.colour);
        image.SetLineWidth(1.2f);
        image.SetLineStyle(SOLID_);
        image.Line(t.x - 6.5f, t.y, t.x - 1.5f, t.y);
    }
    image.SetSymbolColor(t.legend ? BLACK_ : t.colour);
    image.Move(sx, sy);
    image.Symbol(t.text);
}

void record(TXYImage& image, const Text& t)
{
    float sx, sy, ex, ey;
    extent(image, t, sx, sy, ex, ey);
    DxfAddAnnotation(t.text, t.colour, t.height, TXYImage::JwcX(sx), TXYImage::JwcY(sy), TXYImage::JwcX(ex),
                     TXYImage::JwcY(ey));
}

// The member sizes in the whole-log view: as large as the narrowest piece lets them be, at
// most 3 mm on paper.
std::vector<Text> memberTexts(const TLog& log, const TZaishu& zaishu, const TPatterns& patterns)
{
    std::vector<Text> texts;
    const std::vector<MemberLabel> labels = MemberLabels(log, zaishu, patterns, patterns.Selected);
    if (labels.empty()) return texts;
    const Mapping m = resultWorld(log);
    const float scale = std::fabs(180.0f / (m.x1 - m.x0));  // paper mm per world mm
    float height = 3.0f;
    for (const MemberLabel& l : labels) {
        const float n = static_cast<float>(characterCount(l.Text));
        height = std::min(height, f(2 * l.HalfX) * scale * 0.85f / (n * Advance));
        height = std::min(height, f(2 * l.HalfY) * scale * 0.5f);
    }
    for (const MemberLabel& l : labels) texts.push_back({l.Text, BLACK_, height, f(l.Centre.x), f(l.Centre.y), true});
    return texts;
}

// The captions of the end views and the legend, in paper millimetres: each legend text in the
// colour it explains.
std::vector<Text> paperTexts()
{
    std::vector<Text> texts = {{"末口", GREEN_, 4.0f, 58, 3, false}, {"元口", BLUE_, 4.0f, 58, -87, false}};
    static const struct {
        const char* text;
        TJwColor colour;
    } legend[] = {{"原木外形", BLACK_}, {"末口断面・径級円", GREEN_}, {"元口断面", BLUE_}, {"有効径・鋸断線", RED_},
                  {"正角", YELLOW_},    {"平角24cm", AQUA_},         {"平角27cm（斜め格子）", AQUA_}};
    const TPlotState& g = TXYImage::State();
    const float left = g.PaperMinX + 4, bottom = g.PaperMinY + 5;
    const int rows = 4;
    for (int i = 0; i < static_cast<int>(std::size(legend)); ++i) {
        const float x = left + 6.5f + (i / rows) * 40.0f;
        const float y = bottom + (rows - 1 - i % rows) * 4.2f;
        texts.push_back({legend[i].text, legend[i].colour, 2.6f, x, y, false, true});
    }
    return texts;
}

}  // namespace

std::string FinishedSizeText(const TZaishuItem& item)
{
    const Real a = std::min(item.t1, item.b1), b = std::max(item.t1, item.b1);
    return Format("%g×%g", a, b);
}

std::vector<MemberLabel> MemberLabels(const TLog& log, const TZaishu& zaishu, const TPatterns& patterns, int ptnNo)
{
    std::vector<MemberLabel> labels;
    if (ptnNo < 0 || ptnNo >= PatternCount) return labels;
    const TPtn& p = patterns.Pattern[static_cast<std::size_t>(ptnNo)];
    const Real cx = log.NaisetsuEn.x, cy = log.NaisetsuEn.y;
    auto piece = [&](int kind, int muki, Real x, Real y) {
        const TZaishuItem& z = zaishu[kind];
        MemberLabel l;
        l.Text = FinishedSizeText(z);
        l.Centre = {x, y};
        l.HalfX = (muki == 1 ? z.b : z.t) / 2;
        l.HalfY = (muki == 1 ? z.t : z.b) / 2;
        labels.push_back(l);
    };
    for (int i = 0; i < std::min(p.BuzaiNum, MaxBuzai); ++i) {
        const TBuzai& m = p.Buzai[static_cast<std::size_t>(i)];
        if (!TZaishu::ValidKind(m.Zaishu)) continue;
        const Real x = cx + m.X, y = cy + m.Y;
        if (m.Zaishu >= 0) {
            piece(m.Zaishu, m.Muki, x, y);
            continue;
        }
        // A composite's pieces lie one after another along its b side, 2.5 apart, as drawn.
        auto along = [&](int kind, Real offset) {
            if (m.Muki == 1) piece(kind, 0, x + offset, y);
            else piece(kind, 0, x, y + offset);
        };
        const Real b0 = zaishu[0].b, b1 = zaishu[1].b, b2 = zaishu[2].b;
        switch (m.Zaishu) {
        case -1:
            along(0, (b0 + 2.5) / 2);
            along(0, -(b0 + 2.5) / 2);
            break;
        case -2:
            along(0, (zaishu[-2].b - b0) / 2);
            along(0, -(zaishu[-2].b - b0) / 2);
            break;
        case -3:
            along(0, b0 + 2.5);
            along(0, 0);
            along(0, -(b0 + 2.5));
            break;
        case -4:
            along(0, (b1 + 2.5) / 2);
            along(1, -(b0 + 2.5) / 2);
            break;
        case -5:
            along(0, (b2 + 2.5) / 2);
            along(2, -(b0 + 2.5) / 2);
            break;
        default: break;
        }
    }
    return labels;
}

void DrawAnnotation(TXYImage& image, const TLog& log, const TZaishu& zaishu, const TPatterns& patterns)
{
    wholeLogView(image, log);
    for (const Text& t : memberTexts(log, zaishu, patterns)) show(image, t);
    paperView(image);
    for (const Text& t : paperTexts()) show(image, t);
    wholeLogView(image, log);
}

void RecordDxfAnnotation(TXYImage& image, const TLog& log, const TZaishu& zaishu, const TPatterns& patterns)
{
    if (!DxfRecording()) return;
    const TPlotState saved = TXYImage::State();
    wholeLogView(image, log);
    for (const Text& t : memberTexts(log, zaishu, patterns)) record(image, t);
    paperView(image);
    for (const Text& t : paperTexts()) record(image, t);
    // The drawing ends as it was: in the whole-log view, with its text settings.
    wholeLogView(image, log);
    image.SetSymbol(saved.SymbolHeight, saved.SymbolWidth, saved.SymbolSpace, saved.SymbolAngle);
}

}  // namespace lumbrevia
