#include "generation/MakePtn.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Arith.h"
#include "generation/Common.h"

namespace lumbrevia {

namespace {

float f(Real v) { return static_cast<float>(v); }

const TDanmen& allowance(const TLog& log) { return log.Danmen.at(static_cast<std::size_t>(AllowanceSection(log))); }

// Whether the segment A→B meets any outline segment 1→2 .. 36→37; the first hit ends the scan.
bool edgeMeetsOutlineByFormula(const TDanmen& d, Real ax, Real ay, Real bx, Real by)
{
    for (std::size_t k = 1; k <= 36; ++k) {
        Real px, py;
        if (SegmentIntersection(px, py, ax, ay, bx, by, d[k].x, d[k].y, d[k + 1].x, d[k + 1].y)) return true;
    }
    return false;
}

}  // namespace

bool EdgeMeetsOutline(const TDanmen& d, Real ax, Real ay, Real bx, Real by)
{
    // Every edge the generator moves is vertical or horizontal. For a vertical edge at x the
    // intersection's parameter along the outline segment C→D is (x − Cx)·h / ((Dx − Cx)·h)
    // with h the edge's length: when x lies beyond [Cx, Dx] by more than the margin, the
    // rounded quotient is certainly below 0 or above 1 and the segment is not met. Skipping
    // those segments therefore answers exactly as trying every one (likewise in y for a
    // horizontal edge), and leaves only the two or three segments near the edge to try.
    constexpr Real margin = 1e-6;
    const bool vertical = ax == bx, horizontal = ay == by;
    // Both true is a single point, both false a slanted edge; the skip below is meant for neither,
    // so every segment is tried.
    if (vertical == horizontal) return edgeMeetsOutlineByFormula(d, ax, ay, bx, by);
    const Real c = vertical ? ax : ay;
    for (std::size_t k = 1; k <= 36; ++k) {
        const Real p = vertical ? d[k].x : d[k].y, q = vertical ? d[k + 1].x : d[k + 1].y;
        if (c < std::min(p, q) - margin || c > std::max(p, q) + margin) continue;
        Real px, py;
        if (SegmentIntersection(px, py, ax, ay, bx, by, d[k].x, d[k].y, d[k + 1].x, d[k + 1].y)) return true;
    }
    return false;
}

bool EdgeMeetsOutlineEverySegment(const TDanmen& d, Real ax, Real ay, Real bx, Real by)
{
    return edgeMeetsOutlineByFormula(d, ax, ay, bx, by);
}

namespace {

bool edgeMeetsOutline(const TDanmen& d, Real ax, Real ay, Real bx, Real by) { return EdgeMeetsOutline(d, ax, ay, bx, by); }

int crossings(const TLog& log, const TZaishu& zaishu, int kind, int muki, int finished, Real x, Real y)
{
    TMarumiSection points{};
    return MemberCrossings(allowance(log), zaishu, kind, muki, finished, x, y, points);
}

void sizeOf(const TZaishu& zaishu, int kind, int muki, Real& w, Real& h)
{
    w = zaishu[kind].t;
    h = zaishu[kind].b;
    if (muki != 0) std::swap(w, h);
}

// The priority kind may not hold the pith.
bool priorityKeepsClear(int kind, int sm)
{
    return (kind == 0 && !SquaresMayHoldPith(sm)) || (kind > 0 && !BeamsMayHoldPith(sm));
}

// Asks with the work pattern counted, so the answer can change between two calls as pieces are
// placed.
bool squaresWanted(const TGeneration& g) { return SquaresWanted(g.Joken, g.Patterns, false); }

// Moves a member down until it is clear of every pith.
void downClearOfPith(const TGeneration& g, int kind, int muki, Real x, Real& y)
{
    while (PithInMember(g.Log, g.Zaishu, kind, muki, x, y)) y = y - PithStep;
}

// The same, always moving at least one step.
void downAtLeastOnce(const TGeneration& g, int kind, int muki, Real x, Real& y)
{
    do {
        y = y - PithStep;
    } while (PithInMember(g.Log, g.Zaishu, kind, muki, x, y));
}

bool fits(const TGeneration& g, int kind, int muki, Real x, Real y)
{
    return MemberFits(g.Log, g.Zaishu, kind, muki, x, y);
}

bool pith(const TGeneration& g, int kind, int muki, Real x, Real y)
{
    return PithInMember(g.Log, g.Zaishu, kind, muki, x, y);
}

bool push(TGeneration& g, int kind, Real& x, Real& y)
{
    PushReport report;
    const bool met = PushRight(g.Log, g.Zaishu, kind, x, y, &report);
    g.DebugLbl = "初期交点数: " + std::to_string(report.InitialCrossings);
    if (report.StepLimitReached) g.StepLimitReached = true;
    return met;
}

}  // namespace

void BuildAllowanceOutline(TLog& log, const TJoken& joken)
{
    const TDanmen& e = log.Danmen.at(static_cast<std::size_t>(log.LNum + 1));
    TDanmen& a = log.Danmen.at(static_cast<std::size_t>(AllowanceSection(log)));
    for (std::size_t i = 1; i <= 37; ++i) {
        // Each point keeps its direction from the section's origin and its distance grows by
        // MarumiAlw percent; going up to 37 takes the closing point along.
        Real r = std::sqrt(e[i].x * e[i].x + e[i].y * e[i].y);
        const Real theta = std::atan2(e[i].y, e[i].x);
        r = r * (1 + joken.MarumiAlw / 100);
        a[i] = {r * std::cos(theta), r * std::sin(theta)};
    }
    a[0] = {Absent, 0.0};
}

void ClearWorkPattern(TPatterns& patterns)
{
    TPtn& w = patterns.Pattern[WorkPattern];
    // The Buzai entries stay in place; with the count at 0 they are out of reach, and AddMember
    // writes over them.
    w.BuzaiNum = 0;
    w.ZaishuNum = {0, 0, 0};
}

int PieceCount(int kind)
{
    switch (kind) {
    case -1:
    case -2:
    case -4:
    case -5:
        return 2;
    case -3:
        return 3;
    default:
        return 1;
    }
}

void WriteWorkHeader(const TLog& log, const TJoken& joken, int muki, TPatterns& patterns)
{
    TPtn& w = patterns.Pattern[WorkPattern];
    const int turnedBefore = w.BuzaiNum > 0 ? w.Joken.Mawashi : 0;
    w.Keikyu = static_cast<int>(Trunc(log.KeiVAlw / 10));
    w.ShinDir = 0;
    w.Budomari = 0;
    w.Joken = joken;
    // The saw-cut count takes the rotating scheme only for a pattern laid out in turned rows.
    w.Joken.Mawashi = (turnedBefore == 1 || muki == 1) ? 1 : 0;
}

bool AddMember(const TLog& log, const TZaishu& zaishu, const TJoken& joken, int kind, int muki, Real x, Real y,
               TPatterns& patterns)
{
    TPtn& w = patterns.Pattern[WorkPattern];
    if (w.BuzaiNum + PieceCount(kind) > MaxBuzai) return false;

    WriteWorkHeader(log, joken, muki, patterns);

    // A composite member is stored as its pieces, as the sawing rule lays them out.
    for (const TBuzai& piece : PiecesOf(zaishu, kind, muki, x - log.NaisetsuEn.x, y - log.NaisetsuEn.y)) {
        w.Buzai[static_cast<std::size_t>(w.BuzaiNum)] = piece;
        w.BuzaiNum = w.BuzaiNum + 1;
        w.ZaishuNum[static_cast<std::size_t>(piece.Zaishu)] += 1;
    }
    return true;
}

// Pushes an upright member right until the upper and the lower half of its right edge both meet
// the outline. If only one half meets it, the next step first moves the member away from that
// side, so it centres itself as it goes. x and y change even when the result is false.
bool PushRight(const TLog& log, const TZaishu& zaishu, int kind, Real& x, Real& y, PushReport* report)
{
    const TDanmen& d = allowance(log);
    const Real t = zaishu[kind].t, b = zaishu[kind].b;
    const int initial = crossings(log, zaishu, kind, 0, 0, x, y);
    if (report) *report = {initial, false};
    bool up = false, down = false;
    int steps = 0;
    do {
        if (up) y = y - SlideStep;
        else if (down) y = y + SlideStep;
        x = x + PushStep;
        const Real edge = x + t / 2;
        up = edgeMeetsOutline(d, edge, y, edge, y + b / 2);
        down = edgeMeetsOutline(d, edge, y - b / 2, edge, y);
        // Without a limit, a member that never meets the outline with both halves would run on;
        // meeting it on the last permitted step still counts.
        if (++steps >= MaxPushSteps && !(up && down)) {
            if (report) report->StepLimitReached = true;
            return false;
        }
    } while (!(up && down));
    // x and y stay at the touching position, without a step back; success needs at least four
    // crossings around the whole member.
    return crossings(log, zaishu, kind, 0, 0, x, y) > 3;
}

// Moves the member up (mode 0) or left until its leading edge meets the outline, then takes back
// the last step, so it rests just short of it. Contact on the fourth step leaves it three steps
// from the start; contact on the first leaves it where it was.
bool SlideToOutline(const TLog& log, const TZaishu& zaishu, int kind, int muki, int mode, Real& x, Real& y)
{
    const TDanmen& d = allowance(log);
    Real w, h;
    sizeOf(zaishu, kind, muki, w, h);
    bool hit = false;
    do {
        if (mode == 0) {
            y = y + SlideStep;
            hit = edgeMeetsOutline(d, x - w / 2, y + h / 2, x + w / 2, y + h / 2);
        } else {
            x = x - SlideStep;
            hit = edgeMeetsOutline(d, x - w / 2, y + h / 2, x - w / 2, y - h / 2);
        }
    } while (!(hit || y > 800 || x < -800));
    // Counted at the contact position, before the step back, and with the finished size if
    // MarumiEdge is not 0. Without a hit the loop ends at the bound of 800 and the result is
    // false.
    const bool result = hit && crossings(log, zaishu, kind, muki, log.MarumiEdge, x, y) >= 2;
    if (mode == 0) y = y - SlideStep;
    else x = x + SlideStep;
    return result;
}

// Stops at the first edge that meets the outline. A member wholly outside also gives false, which
// is why freeAt asks InsideOutline as well.
bool MemberMeetsOutline(const TDanmen& d, const TZaishu& zaishu, int kind, int muki, Real x, Real y)
{
    Real hx = zaishu[kind].t / 2, hy = zaishu[kind].b / 2;
    if (muki == 1) std::swap(hx, hy);
    // The edges as the crossing count takes them: right, top, left, bottom.
    return edgeMeetsOutline(d, x + hx, y - hy, x + hx, y + hy) || edgeMeetsOutline(d, x + hx, y + hy, x - hx, y + hy) ||
           edgeMeetsOutline(d, x - hx, y + hy, x - hx, y - hy) || edgeMeetsOutline(d, x - hx, y - hy, x + hx, y - hy);
}

namespace {

// Free: crossing the allowance outline nowhere, and inside it rather than beside it. Most
// places tried are not free, so the search stops at the first crossing instead of counting.
bool freeAt(const TLog& log, const TZaishu& zaishu, int kind, int muki, Real x, Real y)
{
    const TDanmen& d = allowance(log);
    return !MemberMeetsOutline(d, zaishu, kind, muki, x, y) && InsideOutline(d, x, y);
}

}  // namespace

// Searches in growing steps on both sides of y0, the lower place first: −1, +1, −2, +2 times
// FreeStep. y0 itself is not tried. When the search runs out, y is left more than 50 above y0, so
// a caller that needs the old value has to keep it.
bool SeekFreeY(const TLog& log, const TZaishu& zaishu, int kind, int muki, Real& x, Real& y)
{
    if (x < -log.KeiVAlw / 2) return false;
    const Real y0 = y;
    for (Real off = FreeStep;; off = off + FreeStep) {
        y = y0 - off;
        if (freeAt(log, zaishu, kind, muki, x, y)) return true;
        y = y0 + off;
        if (freeAt(log, zaishu, kind, muki, x, y)) return true;
        if (y > y0 + 50) return false;
    }
}

bool MemberFits(const TLog& log, const TZaishu& zaishu, int kind, int muki, Real x, Real y)
{
    return x >= -log.KeiVAlw / 2 && freeAt(log, zaishu, kind, muki, x, y);
}

// Checks the pith of every section from 0 to LNum, so a bent log is covered along its length;
// PithMargin widens the rectangle on all four sides.
bool PithInMember(const TLog& log, const TZaishu& zaishu, int kind, int muki, Real x, Real y)
{
    Real w, h;
    sizeOf(zaishu, kind, muki, w, h);
    const Real left = x - w / 2 - PithMargin, right = x + w / 2 + PithMargin;
    const Real bottom = y - h / 2 - PithMargin, top = y + h / 2 + PithMargin;
    for (int i = 0; i <= log.LNum; ++i) {
        const TAxis& p = log.Danmen[static_cast<std::size_t>(i)][0];
        if (p.x > left && p.x < right && p.y > bottom && p.y < top) return true;
    }
    return false;
}

// Returns an index into SizeOrder, not a kind. Each grade is tried from the same start and the
// last one that finds room wins, so a lower grade that fails does not end the search. With −1, x
// and y stay as they were.
int ChooseMember(const TLog& log, const TZaishu& zaishu, Real& x, Real& y)
{
    int result = -1;
    const Real x0 = x, y0 = y;
    for (int n = 0; n < 8; ++n) {
        Real xt = x0, yt = y0;
        if (SeekFreeY(log, zaishu, SizeOrder[static_cast<std::size_t>(n)], 0, xt, yt)) {
            result = n;
            x = xt;
            y = yt;
        }
    }
    return result;
}

int MemberForGrade(int yusen, int grade)
{
    int k = SizeOrder.at(static_cast<std::size_t>(grade));
    // Beams of the other width give way to the next smaller grade.
    if ((yusen == 1 && (grade == 4 || grade == 7)) || (yusen == 2 && (grade == 2 || grade == 6)))
        k = SizeOrder.at(static_cast<std::size_t>(grade - 1));
    if (k == -2) k = yusen == 1 ? 1 : -1;
    return k;
}

// With komi 1 the chain runs 2, 1, −1, 0; otherwise 2 ends at 1, while −1 still leads to 0. Since
// the chain is finite, the loops that step through it come to an end.
std::optional<int> NextSmallerMember(int kind, int komi)
{
    switch (kind) {
    case -1:
        return 0;
    case 2:
        return 1;
    case 1:
        if (komi == 1) return -1;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

bool PlacementSound(const TGeneration& g, int kind, int muki, Real x, Real y)
{
    const TDanmen& outline = allowance(g.Log);
    const Real kerf = KerfOf(g.Zaishu);
    const std::vector<TAxis> piths = PithsOf(g.Log);
    const TPtn& w = g.Patterns.Pattern[WorkPattern];
    std::vector<MemberBox> placed;
    for (int i = 0; i < w.BuzaiNum; ++i) {
        const TBuzai& b = w.Buzai[static_cast<std::size_t>(i)];
        placed.push_back(BoxOf(g.Zaishu, b.Zaishu, b.Muki, b.X + g.Log.NaisetsuEn.x, b.Y + g.Log.NaisetsuEn.y));
    }
    for (const TBuzai& p : PiecesOf(g.Zaishu, kind, muki, x, y)) {
        const MemberBox box = BoxOf(g.Zaishu, p.Zaishu, p.Muki, p.X, p.Y);
        if (!InsideAllowance(outline, box) || !KeepsPitch(box, placed, kerf) ||
            !PithAllowed(box, p.Zaishu, g.Joken.Shinmochi, piths))
            return false;
        placed.push_back(box);  // the member's own pieces keep the pitch from each other too
    }
    return true;
}

bool PlaceMember(TGeneration& g, int kind, int muki, Real x, Real y)
{
    if (g.Patterns.Pattern[WorkPattern].BuzaiNum + PieceCount(kind) > MaxBuzai) {
        g.PiecesRefused = true;
        return false;
    }
    if (!PlacementSound(g, kind, muki, x, y)) {
        // The header is the generation's, as if the member had been stored: only the members
        // and the rotating scheme they would have asked for are left out.
        WriteWorkHeader(g.Log, g.Joken, 0, g.Patterns);
        ++g.Unsound;
        return false;
    }
    DrawMember(g.Image, g.Zaishu, kind, muki, x, y);
    return AddMember(g.Log, g.Zaishu, g.Joken, kind, muki, x, y, g.Patterns);
}

bool PlaceFirstMember(TGeneration& g, int kind, Real& x, Real& y)
{
    const TLog& log = g.Log;
    const TZaishu& z = g.Zaishu;
    const int sm = g.Joken.Shinmochi;
    const bool sw = squaresWanted(g);
    const Real t = z[kind].t, b = z[kind].b;

    // The member of the priority kind, or two of them side by side, must find room in the log.
    bool ok;
    if (((kind == 0 || sw) && SquaresMayHoldPith(sm)) || (kind > 0 && BeamsMayHoldPith(sm))) {
        ok = std::sqrt(t * t + b * b) < log.KeiVAlw;
    } else {
        const Real w2 = 2 * t + z[-2].spc;
        ok = std::sqrt(w2 * w2 + b * b) < 2 * log.GaisetsuKei * log.KeiVAlw / log.KeiV;
    }

    int first = kind;
    if (ok) {
        if (log.KeiVAlw > 345) {
            if (kind == 0 || (sw && BeamsMayHoldPith(sm))) first = -1;
        } else if (log.KeiVAlw > 315) {
            if (sw) first = 0;
        } else {
            if (SquaresMayHoldPith(sm) && (kind == 0 || sw)) first = -1;
        }
    }

    const Real x0 = x, y0 = y;
    if (log.KeiVAlw > 308) {
        ok = ok && push(g, first, x, y);
        const bool keepClear = priorityKeepsClear(kind, sm);
        // A member that would break the sawing rule gives way like one that holds a pith it
        // may not (only where the push found the outline: otherwise the generation fails).
        while ((keepClear && pith(g, first, 0, x, y)) || (ok && !PlacementSound(g, first, 0, x, y))) {
            const std::optional<int> next = NextSmallerMember(first, g.Joken.Komi);
            if (!next) {
                ok = false;
                x = x0;
                y = y0;
                break;
            }
            first = *next;
            x = x0;
            y = y0;
            ok = ok && push(g, first, x, y);
        }
    } else {
        ok = ok && SlideToOutline(log, z, first, 0, 0, x, y);
        // Slid up against the outline it may still cross it lower down: then it is not placed
        // as required.
        if (ok && !PlacementSound(g, first, 0, x, y)) ok = false;
    }

    PlaceMember(g, first, 0, x, y);

    if (ok && first == 0) {
        // The next square directly below.
        y = y - z[0].bs;
        if (sm == 0) downAtLeastOnce(g, 0, 0, x, y);
        if (fits(g, 0, 0, x, y)) PlaceMember(g, 0, 0, x, y);
    }
    return ok;
}

// Fills one column with squares from the top down, none of them holding a pith, whatever Shinmochi
// says.
void FillSquareColumn(TGeneration& g, Real& x, Real& y)
{
    SlideToOutline(g.Log, g.Zaishu, 0, 0, 0, x, y);
    do {
        if (pith(g, 0, 0, x, y)) {
            downClearOfPith(g, 0, 0, x, y);
            if (!fits(g, 0, 0, x, y)) {
                // There is no room below the pith, so the column goes back to the centre height
                // and left until it is clear. x stays shifted for the caller.
                y = g.Log.NaisetsuEn.y;
                while (pith(g, 0, 0, x, y)) x = x - PithStep;
            }
        }
        if (fits(g, 0, 0, x, y)) {
            if (!PlaceMember(g, 0, 0, x, y)) return;
            y = y - g.Zaishu[0].bs;
        }
    } while (fits(g, 0, 0, x, y));
}

// Fills the column at x. The grade found by ChooseMember shows how much room there is, and Komi
// and Shinmochi decide what may use it. If nothing fits, x and y are unchanged.
void PlaceColumn(TGeneration& g, int kind, Real& x, Real& y)
{
    const TLog& log = g.Log;
    const TZaishu& z = g.Zaishu;
    const int sm = g.Joken.Shinmochi;

    int n = ChooseMember(log, z, x, y);
    if (n == -1) return;

    // Where the largest composite would hold a pith, the nearest x to its left clear of it.
    const bool p5 = pith(g, -5, 0, x, y);
    Real xp = x;
    if (p5) {
        xp = x - PithStep;
        while (pith(g, -5, 0, xp, y)) xp = xp - PithStep;
    }
    // A shift of less than 20 is accepted to get the column clear of the pith; with more, squares
    // dodge it vertically instead.
    const bool smallShift = p5 && x - xp < 20;

    if (kind == 0) {
        if (sm == 0 && smallShift) x = xp;
        SlideToOutline(log, z, 0, 0, 0, x, y);
        do {
            if (sm == 0 && pith(g, 0, 0, x, y)) downClearOfPith(g, 0, 0, x, y);
            if (fits(g, 0, 0, x, y)) {
                if (!PlaceMember(g, 0, 0, x, y)) return;
                y = y - z[0].bs;
            }
        } while (fits(g, 0, 0, x, y));
        return;
    }

    if (g.Joken.Komi == 0) {
        if (sm == 0) {
            if (n <= 2 * kind - 1) return;  // the priority beam does not fit
            downAtLeastOnce(g, kind, 0, x, y);
            if (!fits(g, kind, 0, x, y)) {
                // No room lower down, so one more place is tried: the centre height, at the first
                // x to the left that is clear of the pith.
                y = log.NaisetsuEn.y;
                do {
                    x = x - PithStep;
                } while (pith(g, kind, 0, x, y));
            }
            if (fits(g, kind, 0, x, y)) PlaceMember(g, kind, 0, x, y);
        } else {
            if (fits(g, kind, 0, x, y)) PlaceMember(g, kind, 0, x, y);
        }
        return;
    }

    if (sm == 0) {
        if (smallShift) {
            x = xp;
            n = ChooseMember(log, z, x, y);
            if (n >= 0) PlaceMember(g, MemberForGrade(kind, n), 0, x, y);
        } else {
            FillSquareColumn(g, x, y);
        }
        return;
    }
    int k;
    if (sm == 3) {
        k = MemberForGrade(kind, n);
    } else if (sm == 2) {
        // Kind 1 needs grade 2 or more, kind 2 grade 4 or more; below that, squares clear of the
        // pith fill the column.
        if (n > 2 * kind - 1) {
            k = kind;
        } else {
            FillSquareColumn(g, x, y);
            return;
        }
    } else {
        // Here only squares may hold the pith, so the room goes to three, two or one of them:
        // grade 5 gives −3, grade 3 gives −1, grade 0 gives 0.
        k = n > 4 ? -3 : n > 0 ? -1 : 0;
    }
    // The kind may differ from the one the place was found for, so the fit is tested again.
    if (fits(g, k, 0, x, y)) PlaceMember(g, k, 0, x, y);
}

void PlaceLastColumn(TGeneration& g, int kind, Real& x, Real& y)
{
    const int n = ChooseMember(g.Log, g.Zaishu, x, y);
    if (n == -1) return;
    const bool beamFits = (kind == 1 && n > 1) || (kind == 2 && n > 3);
    if (kind == 0 || g.Joken.Komi == 1) {
        if (n == 0) PlaceMember(g, 0, 0, x, y);
        else if (beamFits) PlaceMember(g, kind, 0, x, y);
        else PlaceMember(g, -1, 0, x, y);
    } else if (beamFits) {
        PlaceMember(g, kind, 0, x, y);
    }
}

// xs is the right-hand end shared by the rows, half a square's pitch left of the x handed in. Each
// row moves x, so it is set back every time, while y runs on downwards by the priority kind's
// pitch.
void PlaceRows(TGeneration& g, int kind, Real& x, Real& y)
{
    const Real ts0 = g.Zaishu[0].ts, tsK = g.Zaishu[kind].ts;
    const Real cy = g.Log.NaisetsuEn.y;
    const Real xs = x - ts0 / 2;
    x = xs;
    y = cy;
    PlaceFirstRow(g, kind, x, y);
    x = xs;
    y = y - tsK;
    PlaceMiddleRow(g, kind, x, y);
    // A second middle row follows only if y is still more than 50 above the centre after the
    // first.
    if (y > cy + 50) {
        x = xs;
        y = y - tsK;
        PlaceMiddleRow(g, kind, x, y);
    }
    x = xs;
    y = y - tsK;
    PlaceLastRow(g, kind, x, y);
}

void PlaceFirstRow(TGeneration& g, int kind, Real& x, Real& y)
{
    const TLog& log = g.Log;
    const TZaishu& z = g.Zaishu;
    const int sm = g.Joken.Shinmochi;
    const Real xs = x;
    int k = kind;
    if (kind == 0 || squaresWanted(g)) {
        if (log.KeiVAlw < 455) k = 0;
        else if (log.KeiVAlw < 475) k = -1;
        else k = kind == 0 ? -1 : kind;
    }
    for (;;) {
        x = xs - z[k].bs / 2;
        y = 0;  // from the section's origin, not the inscribed centre
        SlideToOutline(log, z, k, 1, 0, x, y);
        // A member that would break the sawing rule gives way like one holding a pith it may not.
        const bool sound = PlacementSound(g, k, 1, x, y);
        if ((!priorityKeepsClear(kind, sm) || !pith(g, k, 1, x, y)) && sound) break;
        const std::optional<int> next = NextSmallerMember(k, g.Joken.Komi);
        if (!next) break;
        k = *next;
    }
    PlaceMember(g, k, 1, x, y);
}

void PlaceMiddleRow(TGeneration& g, int kind, Real& x, Real& y)
{
    const TLog& log = g.Log;
    const TZaishu& z = g.Zaishu;
    const int sm = g.Joken.Shinmochi;
    const Real xs = x;
    int k = kind == 0 ? -3 : kind;

    if ((kind == 0 && SquaresMayHoldPith(sm)) || (kind > 0 && BeamsMayHoldPith(sm))) {
        x = xs - z[k].bs / 2;
        if (k == -3 && !fits(g, -3, 1, x, y)) {
            k = -1;
            x = xs - z[-1].bs / 2;
        }
        PlaceMember(g, k, 1, x, y);
        return;
    }

    SlideToOutline(log, z, k, 1, 1, x, y);
    if (!pith(g, k, 1, x, y)) {
        PlaceMember(g, k, 1, x, y);
        return;
    }
    if (kind == 0 || g.Joken.Komi == 1) {
        // Single squares, stacked downwards, each clear of the piths where they may not hold one.
        const bool clear = sm % 2 == 0;
        x = xs - z[0].bs / 2;
        if (clear) downClearOfPith(g, 0, 1, x, y);
        // The first is placed without a fit test; where it breaks the sawing rule it is left
        // out and the squares below are tried as before.
        if (!PlaceMember(g, 0, 1, x, y) && g.PiecesRefused) return;
        y = y - z[0].bs;
        if (clear) downClearOfPith(g, 0, 1, x, y);
        if (fits(g, 0, 1, x, y)) {
            if (!PlaceMember(g, 0, 1, x, y)) return;
            y = y - z[0].bs;
        }
        if (fits(g, 0, 1, x, y)) PlaceMember(g, 0, 1, x, y);
    }
}

void PlaceLastRow(TGeneration& g, int kind, Real& x, Real& y)
{
    const TZaishu& z = g.Zaishu;
    const int sm = g.Joken.Shinmochi;
    const Real xs = x, ys = y;
    int k = squaresWanted(g) ? -1 : kind;
    for (;;) {
        x = xs - z[k].bs / 2;
        y = ys;
        const bool keepClear = (sm % 2 == 0 && k < 1) || (sm <= 1 && k > 0);
        if (fits(g, k, 1, x, y) && keepClear) downClearOfPith(g, k, 1, x, y);
        if (fits(g, k, 1, x, y) && PlacementSound(g, k, 1, x, y)) break;
        const std::optional<int> next = NextSmallerMember(k, g.Joken.Komi);
        if (!next) return;
        k = *next;
    }
    PlaceMember(g, k, 1, x, y);
}

TRotateCaption UpdateRotateCaption(const TLog& log, const TPatterns& patterns)
{
    TRotateCaption c;
    c.Items = {"曲がりを上に", "短軸を鉛直に", "末口心を左に", "末口心を右に", "末口心を上に"};
    // Seen from behind, the top end's left is the viewer's right.
    if (log.Hanten) {
        c.Items[2] = "末口心を右に";
        c.Items[3] = "末口心を左に";
    }
    c.RotateBtn = "原木回転: ";
    if (patterns.SetRotation >= 0 && patterns.SetRotation < 5)
        c.RotateBtn += c.Items[static_cast<std::size_t>(patterns.SetRotation)];
    return c;
}

void DrawGenerationFrame(TXYImage& image, const TLog& log)
{
    image.InitGraph(A4_);
    image.OpenGraph(CRT_);
    image.ClearGraph();
    // The view reaches w to each side of the origin, in steps of 50: a MotoKeiR of 200 gives 250.
    const Real w = 50 * RoundHalfEven(log.MotoKeiR / 50 + 1);
    if (log.Hanten) image.World(f(w), f(-w), f(-w), f(w));
    else image.World(f(-w), f(-w), f(w), f(w));
    image.Viewport(-110, -120, 130, 120);

    image.SetLineColor(RED_);
    image.SetLineWidth(0.4f);
    image.Rectangle(image.GetMinX(), image.GetMinY(), image.GetMaxX(), image.GetMaxY());

    DrawSection(image, log.Danmen[static_cast<std::size_t>(log.LNum + 1)], BLACK_, 1.2);
    DrawSection(image, log.Danmen[static_cast<std::size_t>(AllowanceSection(log))], BLUE_, 1.2);

    image.SetLineColor(RED_);
    image.Point(0, 0);
    image.SetLineWidth(1.2f);
    // The piths: the measured ends blue, the sections before the bow's apex aqua, beyond it yellow.
    for (int i = 0; i <= log.LNum; ++i) {
        TJwColor colour;
        // The ends are tested first, so an LNum of 0 never divides. A section's distance along the
        // log is its share of Zaicho: with 4000 and LNum 4, section 3 lies at 3000.
        if (i == 0 || i == log.LNum) colour = BLUE_;
        else colour = log.Zaicho / log.LNum * i >= log.MagariZ ? YELLOW_ : AQUA_;
        image.SetLineColor(colour);
        const TAxis& p = log.Danmen[static_cast<std::size_t>(i)][0];
        image.Point(f(p.x), f(p.y));
    }

    // DrawMember leaves the pen to its caller, so the colour for the members is set here.
    image.SetLineColor(GREEN_);
    image.SetLineWidth(0.4f);
}

GenerationResult GeneratePattern(TXYImage& image, TLog& log, const TZaishu& zaishu, const TJoken& joken,
                                 TPatterns& patterns, bool mawashiChecked)
{
    GenerationResult result;
    const int kind = joken.YusenZaishu;
    const Real tsK = zaishu[kind].ts;

    BuildAllowanceOutline(log, joken);
    DrawGenerationFrame(image, log);

    ClearWorkPattern(patterns);
    TGeneration g{log, zaishu, joken, patterns, image, {}, false, false};
    const Real cx = log.NaisetsuEn.x, cy = log.NaisetsuEn.y;
    Real x = cx, y = cy;
    const bool ok = PlaceFirstMember(g, kind, x, y);

    if (ok && log.KeiVAlw >= 300) {
        if (RotatingSawingFor(log.KeiVAlw, mawashiChecked)) {
            PlaceRows(g, kind, x, y);
            result.RowsPlaced = true;
        } else {
            x = x - tsK;
            y = cy;
            PlaceColumn(g, kind, x, y);
            if (x > cx + 10) {
                x = x - tsK;
                y = cy;
                PlaceColumn(g, kind, x, y);
            }
            x = x - tsK;
            y = cy;
            if (log.KeiVAlw > 385) PlaceLastColumn(g, kind, x, y);
        }
        image.CloseGraph();
        result.Ok = true;
        result.Caption = UpdateRotateCaption(log, patterns);
    } else {
        // The message stands on the log alone: a first member placed before the generation gave
        // up is no part of any result.
        DrawGenerationFrame(image, log);
        image.Move(0, 0);
        image.SetSymbol(8.4f, 8.4f, 8.4f, 0);
        image.SymbolXY(FailureText1, MIDDLE_, 0, -2);
        result.Messages.push_back(FailureText1);
        image.Move(0, 0);
        image.SetSymbol(7, 7, 7, 0);
        image.SymbolXY(FailureText2, MIDDLE_, 0, -4.5f);
        result.Messages.push_back(FailureText2);
        if (log.KeiVAlw < 300) {
            image.Move(0, 0);
            image.SetSymbol(5.9f, 5.9f, 5.9f, 0);
            image.SymbolXY(FailureTextSmall, MIDDLE_, 0, -8);
            result.Messages.push_back(FailureTextSmall);
        }
        image.CloseGraph();
        ClearWorkPattern(patterns);
    }
    result.DebugLbl = g.DebugLbl;
    result.StepLimitReached = g.StepLimitReached;
    result.PiecesRefused = g.PiecesRefused;
    result.Unsound = g.Unsound;
    return result;
}

}  // namespace lumbrevia
