/*
 * Turns a log's shape model about the origin and words the angle for display. TurnToPattern and
 * RotationForSetting work out an angle from the pith or the flattening; the former passes it to
 * RotateLog, the latter only returns it. The sections, centres and pith directions must have been
 * computed before either is called.
 */
#include "analysis/Rotation.h"

#include <cmath>

#include "core/Arith.h"
#include "core/Format.h"

namespace lumbrevia {

namespace {

// One turn by an angle whose cosine c and sine s are given.
void turn(Real& x, Real& y, Real c, Real s)
{
    // Both results are formed before x is overwritten, since ny still needs the old x. The point
    // (1, 0) turned by π/2 becomes (0, 1).
    const Real nx = c * x - s * y;
    const Real ny = s * x + c * y;
    x = nx;
    y = ny;
}

}  // namespace

void RotatePoint(Real& x, Real& y, Real a) { turn(x, y, std::cos(a), std::sin(a)); }

std::string RotationCaption(Real a, bool hanten)
{
    Real d = a / Pi * 180;
    if (hanten) d = -d;
    return "原木回転(" + Format("%0.f", d) + "度)";
}

std::string RotateLog(TLog& log, Real a)
{
    log.Rotation = a;
    const Real c = std::cos(a), sn = std::sin(a);
    // Index LNum is the butt section and LNum + 1 the envelope, so both are turned too.
    for (int i = 0; i <= log.LNum + 1; ++i) {
        TDanmen& s = log.Danmen[static_cast<std::size_t>(i)];
        for (std::size_t k = 0; k < s.size(); ++k) {
            if (k == 0 && s[0].x >= Absent) continue;  // the envelope keeps its no-pith mark
            turn(s[k].x, s[k].y, c, sn);
        }
    }
    turn(log.NaisetsuEn.x, log.NaisetsuEn.y, c, sn);
    turn(log.GaisetsuEn.x, log.GaisetsuEn.y, c, sn);
    turn(log.SueCenter.x, log.SueCenter.y, c, sn);
    turn(log.MotoCenter.x, log.MotoCenter.y, c, sn);
    return RotationCaption(a, log.Hanten);
}

std::string TurnToPattern(TLog& log, Real shinDir)
{
    Real mx = 0.0, my = 0.0;
    for (int i = 0; i < log.LNum; ++i) {
        mx += log.Danmen[static_cast<std::size_t>(i)][0].x;
        my += log.Danmen[static_cast<std::size_t>(i)][0].y;
    }
    mx /= log.LNum;
    my /= log.LNum;
    const Real dx = mx - log.NaisetsuEn.x;
    const Real dy = my - log.NaisetsuEn.y;
    const Real d = std::sqrt(dx * dx + dy * dy);
    if (d < 8.0) return {};
    Real a = shinDir - std::atan2(dy, dx);
    if (a < -Pi) a = a + 2 * Pi;
    // Rounds to whole 10° steps. With shinDir at −90° and the pith at 137°, a is −227°, becomes
    // 133° above and 130° here.
    a = RoundHalfEven(a / (Pi / 18)) * Pi / 18;
    if (a > Pi) a = a - 2 * Pi;
    return RotateLog(log, a);
}

Real RotationForSetting(const TLog& log, int setRotation)
{
    switch (setRotation) {
    case 1: {
        // An axis has two ends, so adding half a turn to a negative angle leaves it just as
        // vertical: a direction of 120° gives −30°, returned as 150°.
        Real a = Pi / 2 - log.HenpeiDir;
        return a < 0 ? a + Pi : a;
    }
    case 2: return Pi - log.Shinzure.DirSue;
    case 3: return -log.Shinzure.DirSue;
    case 4: return Pi / 2 - log.Shinzure.DirSue;
    default: return 0.0;
    }
}

}  // namespace lumbrevia
