#include "optimisation/LayoutRegion.h"

#include <algorithm>
#include <cmath>

namespace lumbrevia {

std::vector<Interval> CircleRegion::band(Real a0, Real a1) const
{
    const Real far = std::max(std::fabs(a0), std::fabs(a1));
    const Real rest = r_ * r_ - far * far;
    if (!(rest >= 0)) return {};
    Real h = std::sqrt(rest);
    // The rounded root may stand a hair outside: step down until the corner test holds.
    while (h > 0 && h * h + far * far > r_ * r_) h = std::nextafter(h, 0.0);
    return {{-h, h}};
}

}  // namespace lumbrevia
