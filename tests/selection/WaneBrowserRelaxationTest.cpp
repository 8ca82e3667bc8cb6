// The wane of a member along the log, the default-pattern browser's walk and texts, and the
// relaxation order as the dialog edits it.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Arith.h"
#include "plot/Canvas.h"
#include "plot/XYImage.h"
#include "selection/DispPtn.h"
#include "selection/Kanwa.h"
#include "selection/Marumi.h"

using namespace lumbrevia;

namespace {

TDanmen circle(double r, double cx = 0, double cy = 0)
{
    TDanmen s{};
    s[0] = {cx, cy};
    for (int k = 1; k <= 37; ++k) {
        const double a = (k - 1) * 10 * Pi / 180;
        s[k] = {cx + r * std::cos(a), cy + r * std::sin(a)};
    }
    return s;
}

TZaishu sizes()
{
    TZaishu z;
    z[0] = {5, 5, 120, 120, 105, 105, 0};
    z[1] = {5, 5, 120, 240, 105, 225, 0};
    return z;
}

// Two members 100 mm apart shown around an inscribed centre at (10, −20).
struct Shown {
    TLog log;
    TPatterns patterns;
    Shown()
    {
        log.NaisetsuEn = {10, -20};
        log.LNum = 4;
        patterns.Selected = 3;
        TPtn& p = patterns.Pattern[3];
        p.BuzaiNum = 2;
        p.Buzai[0] = {0, 0, -50, 0};
        p.Buzai[1] = {1, 1, 50, 0};
    }
};

void markWane(TLog& log, int section) { log.Marumi[static_cast<std::size_t>(section)][1][0] = {12.5, 3.0}; }

void clearWane(TLog& log)
{
    for (auto& s : log.Marumi)
        for (auto& e : s)
            for (auto& p : e) p = {Absent, Absent};
}

}  // namespace

TEST(MemberNear, StrictlyWithinSixtyMillimetresOfTheCentreFirstListedWinning)
{
    Shown s;
    const double cx = -50 + 10, cy = -20;  // member 0 in log coordinates
    EXPECT_EQ(MemberNear(s.log, s.patterns, cx + 59.9, cy), 0);
    EXPECT_EQ(MemberNear(s.log, s.patterns, cx - 60.0, cy), -1);
    EXPECT_EQ(MemberNear(s.log, s.patterns, cx, cy + 60.0), -1);
    // Halfway between the two centres lies 50 mm from each: the first in the pattern wins.
    EXPECT_EQ(MemberNear(s.log, s.patterns, cx + 50, cy), 0);
    EXPECT_EQ(MemberNear(s.log, s.patterns, cx + 100 + 30, cy), 1);
    s.patterns.Selected = NoPattern;
    EXPECT_EQ(MemberNear(s.log, s.patterns, cx, cy), -1);
}

TEST(PrepareWane, CrossingsOfEverySectionAndEmptySlotsElsewhere)
{
    Shown s;
    const TZaishu z = sizes();
    // Sections shrinking along the log around the member 0 centre at (−40, −20): the 120 mm
    // square's corners reach 84.9 mm from its centre, the finished 105 mm square's 74.2 mm;
    // the smallest section lies wholly inside the member and meets no edge.
    const double radii[] = {200, 90, 80, 70, 40};
    for (int i = 0; i <= 4; ++i) s.log.Danmen[static_cast<std::size_t>(i)] = circle(radii[i], -40, -20);
    for (auto& sec : s.log.Marumi)
        for (auto& e : sec)
            for (auto& p : e) p = {1, 1};  // stale points of an earlier member
    ASSERT_TRUE(PrepareWane(0, s.patterns, z, s.log));
    const WaneSummary w = SummariseWane(s.log);
    EXPECT_EQ(w.Sections, (std::vector<bool>{false, false, true, true, false}));
    for (const auto& e : s.log.Marumi[0])
        for (const TAxis& p : e) EXPECT_TRUE(p.x == Absent && p.y == Absent);
    // On the 80 mm circle the right edge x = 20 is met at y = −20 ± √(80² − 60²).
    const double h = std::sqrt(80.0 * 80 - 60.0 * 60);
    std::vector<double> ys;
    for (const TAxis& p : s.log.Marumi[2][0])
        if (p.x < Absent) {
            EXPECT_NEAR(p.x, 20.0, 1e-9);
            ys.push_back(p.y);
        }
    ASSERT_EQ(ys.size(), 2u);
    EXPECT_NEAR(std::fabs(ys[0] + 20), h, 1.5);  // the outline is a 36-gon, not a circle
    EXPECT_NEAR(std::fabs(ys[1] + 20), h, 1.5);

    s.log.MarumiEdge = 1;
    ASSERT_TRUE(PrepareWane(0, s.patterns, z, s.log));
    EXPECT_EQ(SummariseWane(s.log).Sections, (std::vector<bool>{false, false, false, true, false}));

    EXPECT_FALSE(PrepareWane(2, s.patterns, z, s.log));  // no such member
    s.patterns.Selected = NoPattern;
    EXPECT_FALSE(PrepareWane(0, s.patterns, z, s.log));
}

TEST(SummariseWane, WaneFreeLengthAndSectionKind)
{
    TLog log;
    log.LNum = 37;
    clearWane(log);
    EXPECT_EQ(SummariseWane(log).Status, " 対象断面: 製材........  丸身はありません.");
    for (int i : {0, 1, 37}) markWane(log, i);
    EXPECT_EQ(SummariseWane(log).Status, " 対象断面: 製材........  丸身のない材長は，3.4mです.");
    log.MarumiEdge = 1;
    EXPECT_EQ(SummariseWane(log).Status, " 対象断面: 仕上げ.....  丸身のない材長は，3.4mです.");
    // Wane in every one of the 38 sections: no length free of wane, never a negative one.
    for (int i = 0; i <= 37; ++i) markWane(log, i);
    EXPECT_EQ(SummariseWane(log).Status, " 対象断面: 仕上げ.....  丸身のない材長は，0.0mです.");
}

TEST(DrawMarumi, RectanglesOfEveryOtherSectionAndTheLastWithRedWanePoints)
{
    Shown s;
    const TZaishu z = sizes();
    s.log.MotoKeiR = 200;
    clearWane(s.log);
    markWane(s.log, 0);  // counted, never drawn: section 0 is even and not the last
    markWane(s.log, 3);
    RecordingCanvas canvas(900, 600);
    TXYImage image(canvas);
    const WaneSummary w = DrawMarumi(image, s.log, s.patterns, z);
    EXPECT_EQ(w.Status, " 対象断面: 製材........  丸身のない材長は，0.2mです.");
    int sawn = 0, finished = 0, redRings = 0;
    for (const auto& c : canvas.calls) {
        if (c.op == RecordingCanvas::Op::Rectangle && c.pen.colour == ScreenColour(BLACK_)) ++sawn;
        if (c.op == RecordingCanvas::Op::Rectangle && c.pen.colour == ScreenColour(BLUE_)) ++finished;
        if (c.op == RecordingCanvas::Op::Arc && c.pen.colour == ScreenColour(RED_)) ++redRings;
    }
    EXPECT_EQ(sawn, 3);  // sections 1, 3 and 4 (the last)
    EXPECT_EQ(finished, 3);
    EXPECT_EQ(redRings, 2);        // the one point of section 3, drawn as two rings
}

TEST(DefaultPatternBrowser, StatusTextAndTheWalkThroughTheTable)
{
    TPatterns t;
    t.Num = 120;
    t.YusenStr = {"正角", "平角24", "平角27"};
    t.ShinmochiStr = {"心去り", "正角心持ち", "平角心持ち"};
    t.NoYesStr = {"なし", "あり"};
    TPtn& p = t.Pattern[0];
    p.Keikyu = 36;
    p.Joken = {1, 1, 2, 0, 0, {}};
    p.BuzaiNum = 5;
    p.ZaishuNum = {3, 2, 0};
    EXPECT_EQ(DefaultPatternStatus(0, t),
              "  表示パターン(0/120): 径級 36cm，平角24優先，込みあり，平角心持ち，回し挽きなし  [ 5=3+2+0 ]");

    struct Step {
        int k, result, next;
    } steps[] = {
        {0, BrowsePrevious, 0}, {5, BrowsePrevious, 4}, {0, BrowseNext, 1},  {118, BrowseNext, 119},
        {119, BrowseNext, -1},  {89, BrowsePlus30, 119}, {90, BrowsePlus30, -1}, {7, BrowseEnd, -1},
    };
    for (const Step& s : steps) EXPECT_EQ(NextBrowsedPattern(s.k, s.result, t), s.next) << s.k << " " << s.result;

    std::vector<int> shown;
    const int script[] = {BrowseNext, BrowsePrevious, BrowsePrevious, BrowsePlus30, BrowseEnd};
    BrowseDefaultPatterns(t, [&](int k) {
        shown.push_back(k);
        return script[shown.size() - 1];
    });
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 0, 0, 30}));
}

TEST(RelaxationOrder, MovesFollowTheSelectionAndChecksFollowTheRows)
{
    TPatterns t;
    for (int j = 0; j < 5; ++j) t.Kanwa[static_cast<std::size_t>(j)] = {1, j};
    auto names = [&] {
        std::vector<std::string> n;
        for (const RelaxationRow& r : RelaxationRows(t)) n.push_back(r.Name);
        return n;
    };
    EXPECT_EQ(MoveRelaxation(false, 2, t), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"平角", "心持ち", "回し挽き", "正角込み", "径級(-1cm)"}));
    EXPECT_EQ(MoveRelaxation(false, 1, t), 0);  // repeated 上へ carries it to the top
    EXPECT_EQ(MoveRelaxation(false, 0, t), 0);
    EXPECT_EQ(MoveRelaxation(true, 4, t), 4);
    EXPECT_EQ(MoveRelaxation(true, -1, t), -1);
    EXPECT_EQ(names(), (std::vector<std::string>{"心持ち", "平角", "回し挽き", "正角込み", "径級(-1cm)"}));
    EXPECT_EQ(MoveRelaxation(true, 3, t), 4);
    EXPECT_EQ(names(), (std::vector<std::string>{"心持ち", "平角", "回し挽き", "径級(-1cm)", "正角込み"}));

    // 心持ち now stands in row 0: unchecking that row switches it off, and only it.
    CheckRelaxations({false, true, true, true, true}, t);
    for (int j = 0; j < 5; ++j) EXPECT_EQ(t.Kanwa[static_cast<std::size_t>(j)].Enabled, j == 2 ? 0 : 1) << j;
    EXPECT_FALSE(RelaxationRows(t)[0].Checked);
    EXPECT_TRUE(RelaxationRows(t)[1].Checked);
}
