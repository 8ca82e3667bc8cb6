/*
 * Lays the selected sawing pattern and the log's outlines out on one A4 sheet, the two ends on the
 * right and the whole log on the left. DrawResult lets ResultTextsFor settle patterns.Selected
 * first, since the pattern drawn is read back from there, and then draws the three views through
 * one world window. WriteResultDxf repeats that drawing on a canvas that shows nothing while the
 * shared DXF target is set.
 */
#include "selection/DrawResult.h"

#include <cmath>

#include "analysis/Rotation.h"
#include "core/Arith.h"
#include "generation/Common.h"
#include "selection/Annotation.h"
#include "plot/XYImage.h"

namespace lumbrevia {

namespace {

float f(Real v) { return static_cast<float>(v); }

void drawCircle(TXYImage& image, TJwColor colour, float width, const TAxis& centre, Real r)
{
    image.SetLineColor(colour);
    image.SetLineWidth(width);
    image.Circle(f(centre.x), f(centre.y), f(r), f(r));
}

}  // namespace

void DrawSections(TXYImage& image, const TLog& log)
{
    const int n = log.LNum;
    // Every other interpolated section, and the last one; yellow between the top end and the
    // apex of the bow, aqua beyond it.
    for (int i = 1; i <= n - 1; ++i) {
        // The second test matters for an odd n: with n = 9 the odd sections end at 7 and section 8
        // is added.
        if (i % 2 == 1 || i == n - 1) {
            // Compares the section's distance from the top end: with Zaicho 4000, n = 10 and
            // MagariZ 2000, section 3 at 1200 is yellow, section 5 at exactly 2000 already aqua.
            const TJwColor colour = log.Zaicho / n * i < log.MagariZ ? YELLOW_ : AQUA_;
            DrawSection(image, log.Danmen.at(static_cast<std::size_t>(i)), colour, 0.4);
        }
    }
    DrawSection(image, log.Danmen[0], GREEN_, 0.8);
    DrawSection(image, log.Danmen.at(static_cast<std::size_t>(n)), BLUE_, 0.8);
    DrawSection(image, log.Danmen.at(static_cast<std::size_t>(n + 1)), BLACK_, 1.2);
}

ResultTexts DrawResult(TXYImage& image, int ptnNo, const TLog& log, const TZaishu& zaishu, TPatterns& patterns)
{
    ResultTexts texts = ResultTextsFor(ptnNo, log, zaishu, patterns);
    ptnNo = patterns.Selected;
    const bool hasPattern = ptnNo >= 0 && ptnNo < PatternCount;

    const Real cx = log.NaisetsuEn.x, cy = log.NaisetsuEn.y;
    const Real rn = log.KeiV / 2;
    // Half the window's side, a multiple of 50 mm: a radius of 180 gives 4.6, rounded to 5, so
    // 250; 175 gives 4.5, which goes to the even 4, so 200.
    const Real w = 50 * RoundHalfEven(log.MotoKeiR / 50 + 1);
    const Real a = ShortAxisAngle(log);

    image.InitGraph(A4_);
    image.OpenGraph(JWC_);
    image.ClearGraph();
    // Seen from the butt end the operator has the log's right on his left.
    if (log.Hanten) image.World(f(cx + w), f(cy - w), f(cx - w), f(cy + w));
    else image.World(f(cx - w), f(cy - w), f(cx + w), f(cy + w));

    auto pattern = [&] {
        if (hasPattern) DrawPattern(image, zaishu, patterns, ptnNo, cx, cy);
    };

    // Top end, upper right.
    image.Viewport(55, 0, 145, 90);
    pattern();
    DrawSection(image, log.Danmen[0], GREEN_, 0.8);
    drawCircle(image, RED_, 0.4f, log.SueCenter, log.SueKeiR);
    image.SetLineColor(BLACK_);
    image.SetLineWidth(0.4f);
    // The cross runs through the world origin while the window is centred on NaisetsuEn, so it may
    // sit off the middle.
    image.Line(f(-w), 0, f(w), 0);
    image.Line(0, f(-0.9 * w), 0, f(0.9 * w));

    // Butt end, lower right.
    image.Viewport(55, -90, 145, 0);
    pattern();
    DrawSection(image, log.Danmen.at(static_cast<std::size_t>(log.LNum)), BLUE_, 0.8);
    drawCircle(image, RED_, 0.4f, log.MotoCenter, log.MotoKeiR);
    image.SetLineColor(BLACK_);
    image.SetLineWidth(0.4f);
    image.Line(f(-w), 0, f(w), 0);
    image.Line(0, f(-w), 0, f(w));

    // The whole log along its axis, on the left.
    image.Viewport(-135, -90, 45, 90);
    // This viewport is 180 units wide against 90 for the ends, under the same world window, so the
    // log appears at twice their scale.
    pattern();
    DrawSections(image, log);
    image.SetLineColor(RED_);
    image.SetLineWidth(0.6f);
    image.Point(f(cx), f(cy));
    // The generated pattern was fitted to the allowance outline, not to the envelope's circles.
    if (!hasPattern || ptnNo < WorkPattern) {
        image.Circle(f(cx), f(cy), f(rn), f(rn));
        drawCircle(image, RED_, 0.6f, log.GaisetsuEn, log.GaisetsuKei);
    }

    image.SetLineColor(BLUE_);
    image.SetLineWidth(0.4f);
    if (patterns.DrawTanjiku) {
        image.Line(f(1.05 * w * std::cos(a)), f(1.05 * w * std::sin(a)), f(-1.05 * w * std::cos(a)),
                   f(-1.05 * w * std::sin(a)));
    }
    if (patterns.DrawMagari) {
        image.SetLineColor(GREEN_);
        image.SetLineWidth(0.8f);
        // An arrow towards the bow, turned with the log.
        static const Real arrow[8][2] = {{-0.03, 0.92}, {0.03, 0.92}, {0.03, 0.97}, {0.06, 0.97},
                                         {0, 1.01},     {-0.06, 0.97}, {-0.03, 0.97}, {-0.03, 0.92}};
        for (int k = 0; k < 8; ++k) {
            // The points are fractions of w: with w = 250 the tip is at y = 252.5 before turning.
            // The eighth point repeats the first to close the outline.
            Real x = arrow[k][0] * w, y = arrow[k][1] * w;
            RotatePoint(x, y, log.Rotation);
            if (k == 0) image.Move(f(x), f(y));
            else image.Draw(f(x), f(y));
        }
    }

    if (!hasPattern) {
        image.SetSymbol(5.9f, 5.9f, 5.9f, 0);
        image.Move(0, 0);
        image.SymbolXY("最適木取りは存在しません.", MIDDLE_, 0, -2);
        image.SetSymbol(5, 5, 5, 0);
        image.Move(0, 0);
        image.SymbolXY("製材条件を変更してください.", MIDDLE_, 0, -4.5f);
        image.SetSymbol(4, 4, 4, 0);
        image.Move(0, 0);
        image.SymbolXY("　　あるいは「自動生成」をお試しください.", MIDDLE_, 0, -8.5f);
    }

    RecordDxfAnnotation(image, log, zaishu, patterns);
    image.CloseGraph();
    return texts;
}

void WriteResultDxf(const std::string& path, const TXYImage& shown, const TLog& log, const TZaishu& zaishu,
                    TPatterns& patterns)
{
    NullCanvas canvas(shown.Width(), shown.Height());
    TXYImage image(canvas);
    struct StopDxf {
        ~StopDxf() { TXYImage::SetDxfTarget(std::string()); }
    } stop;
    // The guard above already exists here, so the target is cleared on a normal return and also
    // when DrawResult throws; left set, it would still apply to later drawings.
    TXYImage::SetDxfTarget(path);
    DrawResult(image, -1, log, zaishu, patterns);
}

}  // namespace lumbrevia
