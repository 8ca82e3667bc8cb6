/*
 * Finds the member under a click, collects the points where wane touches it in each section of the
 * log, and draws and sums them up. HitTestMember stores the member's number in the log and calls
 * PrepareWane, which fills log.Marumi, before the callback shows the window. DrawMarumi and
 * SummariseWane only read that table, so it must have been prepared for the current member and
 * edge. The value Absent marks an unused point, and a section has wane as soon as one point lies
 * below it.
 */
#include "selection/Marumi.h"

#include <utility>

#include "core/Format.h"
#include "generation/Common.h"
#include "plot/XYImage.h"

namespace lumbrevia {

namespace {

// Each section stands for 100 mm of the member.
constexpr Real SectionLength = 100.0;

// Guards the unchecked indexing in member: both the selected pattern and the member number must be
// in range before that is called.
bool shownMember(const TPatterns& patterns, int memberNo)
{
    const int s = patterns.Selected;
    if (s < 0 || s >= PatternCount) return false;
    return memberNo >= 0 && memberNo < patterns.Pattern[static_cast<std::size_t>(s)].BuzaiNum &&
           memberNo < MaxBuzai;
}

const TBuzai& member(const TPatterns& patterns, int memberNo)
{
    return patterns.Pattern[static_cast<std::size_t>(patterns.Selected)].Buzai[static_cast<std::size_t>(memberNo)];
}

bool sectionHasWane(const TMarumiSection& section)
{
    for (const auto& edge : section)
        for (const TAxis& p : edge)
            if (p.x < Absent) return true;
    return false;
}

}  // namespace

int MemberNear(const TLog& log, const TPatterns& patterns, Real wx, Real wy)
{
    const int s = patterns.Selected;
    if (s < 0 || s >= PatternCount) return -1;
    const TPtn& p = patterns.Pattern[static_cast<std::size_t>(s)];
    for (int j = 0; j < p.BuzaiNum && j < MaxBuzai; ++j) {
        const TBuzai& b = p.Buzai[static_cast<std::size_t>(j)];
        const Real dx = b.X + log.NaisetsuEn.x - wx;
        const Real dy = b.Y + log.NaisetsuEn.y - wy;
        // A hit lies less than 60 units from the member's centre (3600 is 60 squared): offsets of
        // 30 and 40 give 2500 and count, 36 and 48 give exactly 3600 and do not. The first member
        // in table order wins, not the nearest.
        if (dx * dx + dy * dy < 3600.0) return j;
    }
    return -1;
}

bool PrepareWane(int memberNo, const TPatterns& patterns, const TZaishu& zaishu, TLog& log)
{
    // The sections run from 0 to LNum inclusive, so LNum itself must be a valid index of the
    // table. On refusal the old points stay as they are.
    if (!shownMember(patterns, memberNo) || log.LNum < 0 || log.LNum >= MarumiSections) return false;
    // Clears the points of the member or edge shown before, so that a section without new
    // crossings counts as free of wane.
    for (int j = 0; j <= log.LNum; ++j)
        for (auto& edge : log.Marumi[static_cast<std::size_t>(j)])
            for (TAxis& p : edge) p = {Absent, Absent};
    const TBuzai& m = member(patterns, memberNo);
    const Real px = m.X + log.NaisetsuEn.x;
    const Real py = m.Y + log.NaisetsuEn.y;
    for (int j = 0; j <= log.LNum; ++j)
        MemberCrossings(log.Danmen[static_cast<std::size_t>(j)], zaishu, m.Zaishu, m.Muki, log.MarumiEdge, px, py,
                        log.Marumi[static_cast<std::size_t>(j)]);
    return true;
}

bool HitTestMember(TLog& log, const TPatterns& patterns, const TZaishu& zaishu, const TXYImage& image, int x, int y,
                   const std::function<int()>& showWane)
{
    if (patterns.Selected < 0) return false;
    const int j = MemberNear(log, patterns, image.GetX(x), image.GetY(y));
    if (j < 0) return false;
    log.MarumiNo = j;
    // A log whose sections do not fit the wane table is refused at load, so the points can
    // always be prepared here; should they not be, the window is not shown for stale points.
    while (PrepareWane(j, patterns, zaishu, log)) {
        if (showWane() != MarumiChangeEdge) break;
        // Switches between 0 and 1; the loop condition then computes the points afresh for the
        // other edge. The choice stays in the log, so the next member clicked opens with it.
        log.MarumiEdge = (log.MarumiEdge + 1) % 2;
    }
    // True means that a member was hit, even if its points could not be prepared and no window was
    // shown.
    return true;
}

WaneSummary SummariseWane(const TLog& log)
{
    WaneSummary w;
    Real withWane = 0.0;
    // Keeps the index inside the table for a log with more sections than it holds.
    const int last = log.LNum < MarumiSections ? log.LNum : MarumiSections - 1;
    for (int i = 0; i <= last; ++i) {
        const bool wane = sectionHasWane(log.Marumi[static_cast<std::size_t>(i)]);
        w.Sections.push_back(wane);
        if (wane) withWane += SectionLength;
    }
    w.Status = std::string(" 対象断面: ") + (log.MarumiEdge == 0 ? "製材........" : "仕上げ.....");
    if (withWane > 0.0) {
        // With wane in every section the count exceeds the member's length by one section;
        // no length is free of wane then, never a negative one.
        Real free = (log.LNum * SectionLength - withWane) / 1000.0;
        if (free < 0.0) free = 0.0;
        w.Status += "  丸身のない材長は，" + Format("%0.1fm", free) + "です.";
    } else {
        w.Status += "  丸身はありません.";
    }
    return w;
}

WaneSummary DrawMarumi(TXYImage& image, const TLog& log, const TPatterns& patterns, const TZaishu& zaishu)
{
    image.InitGraph(A4_);
    image.OpenGraph(CRT_);
    image.ClearGraph();
    // Leaves the cleared surface blank when there is no member to draw. The test on LNum also
    // keeps the divisions below from dividing by zero.
    if (!shownMember(patterns, log.MarumiNo) || log.LNum < 1) return SummariseWane(log);

    const Real a = 2.1 * log.MotoKeiR;
    // The sections are set off sideways and upwards to give an oblique view of the member. The
    // steps shrink as LNum grows, so the total offset stays 1.05 a by 0.6 a: MotoKeiR 200 and LNum
    // 40 give a = 420 and steps of 11.025 and 6.3.
    const Real dx = a / log.LNum * 1.05;
    Real dy = a / log.LNum * 0.6;
    if (log.Hanten) {
        dy = -dy;
        // Seen from behind, x runs the other way and the sections step downwards. Both windows are
        // 1.32 a square, so the scale is the same either way.
        image.World(static_cast<float>(1.32 * a), static_cast<float>(-0.94 * a), 0.0f, static_cast<float>(0.38 * a));
    } else {
        image.World(static_cast<float>(-0.32 * a), static_cast<float>(-0.32 * a), static_cast<float>(a),
                    static_cast<float>(a));
    }
    image.Viewport(-110, -60, 50, 100);
    image.SetLineWidth(0.5f);

    const TBuzai& m = member(patterns, log.MarumiNo);
    const TZaishuItem& z = zaishu[m.Zaishu];
    const Real cx = m.X + log.NaisetsuEn.x;
    const Real cy = m.Y + log.NaisetsuEn.y;
    auto rectangle = [&](Real w, Real h, Real ox, Real oy) {
        Real hw = w / 2, hh = h / 2;
        // Muki 1 turns the member by a quarter, so width and height change places.
        if (m.Muki == 1) std::swap(hw, hh);
        image.Rectangle(static_cast<float>(cx - hw + ox), static_cast<float>(cy - hh + oy),
                        static_cast<float>(cx + hw + ox), static_cast<float>(cy + hh + oy));
    };
    const int last = log.LNum < MarumiSections ? log.LNum : MarumiSections - 1;
    for (int i = 0; i <= last; ++i) {
        // Odd sections and the last one are drawn, for LNum 40 that is 1, 3 up to 39, and 40;
        // section 0 is left out.
        const bool shown = i % 2 == 1 || i == log.LNum;
        const Real ox = i * dx, oy = i * dy;
        if (shown) {
            image.SetLineColor(BLACK_);
            rectangle(z.t, z.b, ox, oy);
            image.SetLineColor(BLUE_);
            rectangle(z.t1, z.b1, ox, oy);
        }
        for (const auto& edge : log.Marumi[static_cast<std::size_t>(i)])
            for (const TAxis& p : edge)
                if (p.x < Absent && shown) {
                    image.SetLineColor(RED_);
                    // The points already include the member's position in the log, so only the
                    // section's offset is added.
                    image.Point(static_cast<float>(ox + p.x), static_cast<float>(oy + p.y));
                }
    }
    // The summary counts the sections that were not drawn as well, so it can report wane where no
    // red point is visible.
    return SummariseWane(log);
}

}  // namespace lumbrevia
