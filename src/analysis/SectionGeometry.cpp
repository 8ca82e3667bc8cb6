#include "analysis/SectionGeometry.h"

#include <climits>
#include <cmath>
#include <stdexcept>

#include "core/Arith.h"

namespace lumbrevia {

CircleFit FitCircle(const TDanmen& s, bool inscribed, FitTrace* trace)
{
    const Real big = inscribed ? 1e20 : -1e20;
    Real cx = 0.0, cy = 0.0;
    Real best = big, prev = big;
    int passes = 0;
    int k = 0;
    auto squared = [&](int i) {
        const TAxis& p = s[static_cast<std::size_t>(i + 1)];
        return (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy);
    };
    for (;;) {
        prev = best;
        // Each pass starts from the first point rather than from ±1e20, so that the extreme is
        // always the distance of a point, however far the points lie (or NaN when they are not
        // numbers); for points within 1e10 of the centre the result is the same.
        best = squared(0);
        k = 0;
        for (int i = 1; i < 36; ++i) {
            const Real d = squared(i);
            if (inscribed ? d < best : d > best) {
                best = d;
                k = i;
            }
        }
        const TAxis& q = s[static_cast<std::size_t>(k + 1)];
        if (inscribed) {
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
    for (int k = 0; k <= 36; ++k) env[static_cast<std::size_t>(k)] = {1e10, 1e10};
    for (int k = 0; k <= 36; ++k) {
        TAxis& e = env[static_cast<std::size_t>(k)];
        for (std::size_t j = 0; j < n; ++j) {
            const TAxis& p = log.Danmen[j][static_cast<std::size_t>(k)];
            if (e.x * e.x + e.y * e.y > p.x * p.x + p.y * p.y) e = p;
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
