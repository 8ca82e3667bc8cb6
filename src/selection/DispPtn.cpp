/*
 * Draws a single pattern of the table, describes it in a status line and steps through the table.
 * BrowseDefaultPatterns hands a pattern number to its callback, which returns a close code, and
 * NextBrowsedPattern turns that code into the next number or -1 to stop. DrawDefaultPattern and
 * DefaultPatternStatus index the table directly, so the number they are given must lie inside it.
 */
#include "selection/DispPtn.h"

#include <cmath>

#include "core/Format.h"
#include "generation/Common.h"
#include "plot/XYImage.h"

namespace lumbrevia {

namespace {

const std::string& name(const std::string* table, int size, int i)
{
    // Static, because the function returns a reference that must outlive the call. An index
    // outside the table thus reads as an empty name.
    static const std::string none;
    return i >= 0 && i < size ? table[i] : none;
}

}  // namespace

std::string DefaultPatternStatus(int ptnNo, const TPatterns& patterns)
{
    const TPtn& p = patterns.Pattern[static_cast<std::size_t>(ptnNo)];
    return "  表示パターン" + Format("(%d/%d)", ptnNo, patterns.Num) + ": 径級 " + Format("%2d", p.Keikyu) + "cm，" +
           name(patterns.YusenStr.data(), 3, p.Joken.YusenZaishu) + "優先，込み" +
           name(patterns.NoYesStr.data(), 2, p.Joken.Komi) + "，" +
           name(patterns.ShinmochiStr.data(), 3, p.Joken.Shinmochi) + "，回し挽き" +
           name(patterns.NoYesStr.data(), 2, p.Joken.Mawashi) +
           Format("  [ %0d=%0d+%0d+%0d ]", p.BuzaiNum, p.ZaishuNum[0], p.ZaishuNum[1], p.ZaishuNum[2]);
}

std::string DrawDefaultPattern(TXYImage& image, int ptnNo, const TLog& log, const TZaishu& zaishu,
                               const TPatterns& patterns)
{
    const TPtn& p = patterns.Pattern[static_cast<std::size_t>(ptnNo)];
    image.InitGraph(A4_);
    image.OpenGraph(CRT_);
    image.ClearGraph();
    // Swapping the left and right edges of the window mirrors the drawing without touching any
    // coordinates.
    if (log.Hanten)
        image.World(250, -250, -250, 250);
    else
        image.World(-250, -250, 250, 250);
    image.Viewport(-100, -100, 100, 100);
    image.ClearGraph();
    DrawPattern(image, zaishu, patterns, ptnNo, 0.0, 0.0);
    image.SetLineColor(BLUE_);
    image.SetLineWidth(0.4f);
    // The centres lie 0, 20, 40 and 60 units out along ShinDir; at an angle of π/2 they are (0,
    // 0), (0, 20), (0, 40) and (0, 60).
    for (int i = 0; i <= 3; ++i)
        image.Circle(static_cast<float>(20 * i * std::cos(p.ShinDir)), static_cast<float>(20 * i * std::sin(p.ShinDir)),
                     3, 3);
    const std::string status = DefaultPatternStatus(ptnNo, patterns);
    image.CloseGraph();
    return status;
}

int NextBrowsedPattern(int k, int result, const TPatterns& patterns)
{
    switch (result) {
    case BrowseNext: ++k; break;
    case BrowsePrevious:
        // On pattern 0 the number stays, so the same pattern is shown again.
        if (k > 0) --k;
        break;
    case BrowsePlus30: k += 30; break;
    default: return -1;
    }
    // A step past the end closes the browser rather than stopping at the last pattern: with Num
    // 100, +30 from 75 gives 105 and so -1.
    return k <= patterns.Num - 1 ? k : -1;
}

void BrowseDefaultPatterns(const TPatterns& patterns, const std::function<int(int k)>& show)
{
    // The table has at least one pattern once the pattern file has been read; the browser
    // opens on pattern 0 in any case, as the button always shows one.
    for (int k = 0; k >= 0;) k = NextBrowsedPattern(k, show(k), patterns);
}

}  // namespace lumbrevia
