#include "analysis/SectionGeometry.h"

#include <array>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "core/Arith.h"

namespace lumbrevia {

namespace {

// The hill climb moves the centre by 1/500 of the distance to the extreme point in each pass,
// so over a few passes it stays close to where it was, and a point whose distance lay well
// short of the extreme cannot have become the extreme. A full pass over all 36 points fixes a
// reference centre and the band of points whose distance lies within 2 × window of the extreme
// there, each with its gap to the extreme. While the centre has moved by ρ ≤ window from the
// reference, a point whose gap exceeds 2ρ is farther from the extreme than the reference's own
// extreme point (triangle inequality), so it can neither be the extreme nor tie with it: the
// passes test only the band's points of smaller gap, and find the same point with the same
// distance as a pass over all 36 would, the lowest index of equal ones. The margin lies far
// above the rounding of the distances.
template <bool Inscribed>
class ExtremeSearch {
public:
    explicit ExtremeSearch(const TDanmen& s) : s_(s) {}

    // The extreme squared distance from (cx, cy) and the index 0..35 of its point, the first
    // in index order of equal ones; k is left as it was when no point qualifies.
    Real Pass(Real cx, Real cy, int& k)
    {
        const Real dx = cx - refX_, dy = cy - refY_;
        const Real moved2 = dx * dx + dy * dy;
        if (!(moved2 <= window2_)) return fullPass(cx, cy, k);
        Real best = Inscribed ? 1e20 : -1e20;
        int at = 36;
        for (int n = 0; n < bandSize_ && reach_[static_cast<std::size_t>(n)] <= moved2; ++n) {
            const Real px = bandX_[static_cast<std::size_t>(n)], py = bandY_[static_cast<std::size_t>(n)];
            const Real d = (px - cx) * (px - cx) + (py - cy) * (py - cy);
            const int i = band_[static_cast<std::size_t>(n)];
            if (Inscribed ? d < best : d > best) {
                best = d;
                at = i;
            } else if (d == best && i < at) {
                at = i;
            }
        }
        if (at < 36) k = at;
        return best;
    }

private:
    Real distance2(int i, Real cx, Real cy) const
    {
        const TAxis& p = s_[static_cast<std::size_t>(i + 1)];
        return (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy);
    }

    Real fullPass(Real cx, Real cy, int& k)
    {
        std::array<Real, 36> d;
        for (int i = 0; i < 36; ++i) d[static_cast<std::size_t>(i)] = distance2(i, cx, cy);
        // The first point, never a start value, begins the search, so that the extreme is always
        // the distance of a point however far the points lie (or NaN when they are none); for
        // points within 1e10 of the centre the result is the same.
        Real best = d[0];
        k = 0;
        for (int i = 1; i < 36; ++i) {
            if (Inscribed ? d[static_cast<std::size_t>(i)] < best : d[static_cast<std::size_t>(i)] > best) {
                best = d[static_cast<std::size_t>(i)];
                k = i;
            }
        }
        window2_ = -1.0;  // no band unless every distance is a number: the next pass is full too
        bandSize_ = 0;
        if (!(best < 1e20 && best > -1e20)) return best;
        for (const Real di : d)
            if (!std::isfinite(di)) return best;
        const Real r = std::sqrt(best);
        const Real window = r / 160;
        const Real margin = 1e-7 * (1 + r + std::fabs(cx) + std::fabs(cy));
        if (!(window > 2 * margin)) return best;
        Real edge = Inscribed ? r + 2 * window + margin : r - 2 * window - margin;
        if (edge < 0) edge = 0;
        const Real edge2 = edge * edge;
        // The band by increasing gap, each with the squared distance the centre must have moved
        // before the point can compete: half its gap less the margin.
        for (int i = 0; i < 36; ++i) {
            const Real di = d[static_cast<std::size_t>(i)];
            if (!(Inscribed ? di <= edge2 : di >= edge2)) continue;
            const Real gap = Inscribed ? std::sqrt(di) - r : r - std::sqrt(di);
            const Real half = gap > margin ? (gap - margin) / 2 : 0.0;
            std::size_t n = static_cast<std::size_t>(bandSize_++);
            for (; n > 0 && reach_[n - 1] > half * half; --n) {
                reach_[n] = reach_[n - 1];
                band_[n] = band_[n - 1];
                bandX_[n] = bandX_[n - 1];
                bandY_[n] = bandY_[n - 1];
            }
            reach_[n] = half * half;
            band_[n] = i;
            bandX_[n] = s_[static_cast<std::size_t>(i + 1)].x;
            bandY_[n] = s_[static_cast<std::size_t>(i + 1)].y;
        }
        refX_ = cx;
        refY_ = cy;
        window2_ = (window - margin) * (window - margin);
        return best;
    }

    const TDanmen& s_;
    Real refX_ = 0.0, refY_ = 0.0;
    Real window2_ = -1.0;  // how far, squared, the centre may move from the reference
    // The points of the band: index, squared reach and coordinates, by increasing gap.
    std::array<int, 36> band_{};
    std::array<Real, 36> reach_{};
    std::array<Real, 36> bandX_{};
    std::array<Real, 36> bandY_{};
    int bandSize_ = 0;
};

template <bool Inscribed>
CircleFit fitCircle(const TDanmen& s, FitTrace* trace)
{
    const Real big = Inscribed ? 1e20 : -1e20;
    Real cx = 0.0, cy = 0.0;
    Real best = big, prev = big;
    int passes = 0;
    int k = 0;
    ExtremeSearch<Inscribed> search(s);
    for (;;) {
        prev = best;
        best = search.Pass(cx, cy, k);
        const TAxis& q = s[static_cast<std::size_t>(k + 1)];
        if (Inscribed) {
            cx = cx - (q.x - cx) / 500;
            cy = cy - (q.y - cy) / 500;
        } else {
            cx = cx + (q.x - cx) / 500;
            cy = cy + (q.y - cy) / 500;
        }
        ++passes;
        // Equal extremes have converged; testing that first keeps a section whose points all
        // sit on the centre (0 / 0) from running on with an undefined ratio.
        if (best == prev || std::fabs(1 - best / prev) < 0.0001 || passes > 1000) break;
    }
    CircleFit fit;
    fit.cx = cx;
    fit.cy = cy;
    // The extreme of the pass before the last; after a single pass there is none before it.
    fit.r = std::sqrt(passes > 1 ? prev : best);

    Real far = 0.0;
    k = 0;
    for (int i = 0; i < 36; ++i) {
        const TAxis& p = s[static_cast<std::size_t>(i + 1)];
        const Real d = (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy);
        if (d > far) {
            far = d;
            k = i;
        }
    }
    Real dir = k * Pi / 18 + Pi / 2;
    if (dir > 2 * Pi) dir = dir - Pi;
    fit.dir = dir;
    if (trace) trace->passes = passes;
    return fit;
}

}  // namespace

CircleFit FitCircle(const TDanmen& s, bool inscribed, FitTrace* trace)
{
    return inscribed ? fitCircle<true>(s, trace) : fitCircle<false>(s, trace);
}

CircleFit CentreSection(TDanmen& section, bool axisAtPith)
{
    CircleFit fit = FitCircle(section, true);
    fit.dir = 0.0;
    if (axisAtPith) return fit;
    for (int k = 0; k <= 36; ++k) {
        section[static_cast<std::size_t>(k)].x -= fit.cx;
        section[static_cast<std::size_t>(k)].y -= fit.cy;
    }
    fit.cx = 0.0;
    fit.cy = 0.0;
    return fit;
}

Real BowOffset(Real h, Real L, Real x)
{
    if (h == 0) return 0.0;
    if (h < 0) return -BowOffset(-h, L, x);
    const Real R = (L * L + h * h) / 2 / h;
    const Real under = R * R - x * x;
    // A bow so slight that the square of its radius leaves the range of a real: the arc is
    // then a parabola to within far less than the real's precision.
    if (!std::isfinite(under) && L != 0) return h * (1 - (x / L) * (x / L));
    return std::sqrt(under > 0 ? under : 0.0) - (R - h);
}

void InterpolateSections(TLog& log)
{
    const int n = log.LNum;
    const TDanmen& top = log.Danmen[0];
    const TDanmen& butt = log.Danmen[static_cast<std::size_t>(n)];
    for (int i = 1; i <= n - 1; ++i) {
        const Real z = log.Zaicho / n * i;
        const Real off = z < log.MagariZ ? BowOffset(log.MagariR, log.MagariZ, log.MagariZ - z)
                                         : BowOffset(log.MagariR, log.Zaicho - log.MagariZ, z - log.MagariZ);
        TDanmen& s = log.Danmen[static_cast<std::size_t>(i)];
        for (int k = 0; k <= 36; ++k) {
            const TAxis& a = top[static_cast<std::size_t>(k)];
            const TAxis& b = butt[static_cast<std::size_t>(k)];
            s[static_cast<std::size_t>(k)].x = a.x + (b.x - a.x) * z / log.Zaicho;
            s[static_cast<std::size_t>(k)].y = a.y + (b.y - a.y) * z / log.Zaicho + off;
        }
    }
    for (int j = 0; j <= n; ++j) log.Danmen[static_cast<std::size_t>(j)][37] = log.Danmen[static_cast<std::size_t>(j)][1];
}

void BuildEnvelope(TLog& log)
{
    const std::size_t n = static_cast<std::size_t>(log.LNum) + 1;
    TDanmen& env = log.Danmen[n];
    for (int k = 0; k <= 36; ++k) {
        TAxis& e = env[static_cast<std::size_t>(k)];
        e = {1e10, 1e10};
        Real nearest = e.x * e.x + e.y * e.y;  // squared, of the point kept so far
        for (std::size_t j = 0; j < n; ++j) {
            const TAxis& p = log.Danmen[j][static_cast<std::size_t>(k)];
            const Real d = p.x * p.x + p.y * p.y;
            if (nearest > d) {
                e = p;
                nearest = d;
            }
        }
    }
    env[37] = env[1];
    env[0].x = Absent;
}

namespace {

void pithOffset(const TAxis& pith, const TAxis& centre, Real& distance, Real& direction)
{
    const Real dx = pith.x - centre.x;
    const Real dy = pith.y - centre.y;
    distance = std::sqrt(dx * dx + dy * dy);
    direction = distance == 0 ? 0.0 : std::atan2(dy, dx);
    // atan2 gives [−π, π]; the direction lies in (−π, π].
    if (direction == -Pi) direction = Pi;
}

}  // namespace

void MeasurePithOffset(TLog& log)
{
    pithOffset(log.Danmen[0][0], log.SueCenter, log.Shinzure.Sue, log.Shinzure.DirSue);
    pithOffset(log.Danmen[static_cast<std::size_t>(log.LNum)][0], log.MotoCenter, log.Shinzure.Moto,
               log.Shinzure.DirMoto);
}

int DiameterClass(Real sueKeiR)
{
    const Real half = std::trunc(sueKeiR / 10 * 1.005);
    const Real cls = 2 * half;
    if (!(cls >= INT_MIN && cls <= INT_MAX)) throw std::range_error("径級が整数の範囲を超えています.");
    return static_cast<int>(cls);
}

namespace {

bool within(Real v, Real limit) { return std::fabs(v) <= limit; }  // false for NaN too

bool within(const TAxis& p, Real limit) { return within(p.x, limit) && within(p.y, limit); }

bool measuredPartSound(const TLog& log)
{
    if (log.LNum < 1 || log.LNum > MaxLNum) return false;
    if (!within(log.Zaicho, MaxExtent) || !within(log.MagariR, MaxExtent) || !within(log.MagariZ, MaxExtent))
        return false;
    for (const std::size_t s : {std::size_t{0}, static_cast<std::size_t>(log.LNum)})
        for (std::size_t k = 0; k <= 36; ++k)
            if (!within(log.Danmen[s][k], MaxExtent)) return false;
    return true;
}

bool derivedPartSound(const TLog& log)
{
    const Real limit = 10 * MaxExtent;
    const std::size_t n = static_cast<std::size_t>(log.LNum);
    for (std::size_t s = 0; s <= n + 1; ++s)
        for (std::size_t k = 0; k <= 37; ++k) {
            const TAxis& p = log.Danmen[s][k];
            if (s == n + 1 && k == 0 ? !within(p.y, limit) : !within(p, limit)) return false;
        }
    const Real lengths[] = {log.SueKeiR, log.MotoKeiR, log.KeiV, log.GaisetsuKei, log.Shinzure.Sue, log.Shinzure.Moto};
    for (const Real v : lengths)
        if (!within(v, limit)) return false;
    for (const TAxis& p : {log.SueCenter, log.MotoCenter, log.NaisetsuEn, log.GaisetsuEn})
        if (!within(p, limit)) return false;
    return std::isfinite(log.HenpeiDir) && std::isfinite(log.Shinzure.DirSue) && std::isfinite(log.Shinzure.DirMoto);
}

}  // namespace

bool AnalyseLog(TLog& log, bool axisAtPith)
{
    // Inside these bounds no squared distance comes near the circle fit's start extreme of
    // 1e20, so a fit always returns a distance to a real point.
    if (!measuredPartSound(log)) return false;
    const std::size_t n = static_cast<std::size_t>(log.LNum);
    CircleFit sue = CentreSection(log.Danmen[0], axisAtPith);
    log.SueCenter = {sue.cx, sue.cy};
    log.SueKeiR = sue.r;
    log.Keikyu = DiameterClass(log.SueKeiR);
    CircleFit moto = CentreSection(log.Danmen[n], axisAtPith);
    log.MotoCenter = {moto.cx, moto.cy};
    log.MotoKeiR = moto.r;
    InterpolateSections(log);
    BuildEnvelope(log);
    CircleFit in = FitCircle(log.Danmen[n + 1], true);
    log.NaisetsuEn = {in.cx, in.cy};
    log.KeiV = 2 * in.r;
    log.HenpeiDir = in.dir < 0 ? in.dir + Pi : in.dir;
    CircleFit out = FitCircle(log.Danmen[n + 1], false);
    log.GaisetsuEn = {out.cx, out.cy};
    log.GaisetsuKei = out.r;
    MeasurePithOffset(log);
    return derivedPartSound(log);
}

}  // namespace lumbrevia
