#pragma once
// Rounding as the system uses it: Round goes to the nearest integer with an exact half to the
// even neighbour; Trunc cuts towards zero.

#include <cmath>
#include <cstdint>

namespace lumbrevia {

inline double RoundHalfEven(double v) { return std::nearbyint(v); }  // default FE_TONEAREST

namespace detail {
// Out-of-range values saturate instead of being undefined; NaN gives 0.
inline std::int64_t toInt64(double v)
{
    if (!(v == v)) return 0;
    if (v >= 9.2e18) return INT64_MAX;
    if (v <= -9.2e18) return INT64_MIN;
    return static_cast<std::int64_t>(v);
}
}  // namespace detail

inline std::int64_t Round(double v) { return detail::toInt64(std::nearbyint(v)); }

inline std::int64_t Trunc(double v) { return detail::toInt64(std::trunc(v)); }

constexpr double Pi = 3.14159265358979323846;

}  // namespace lumbrevia
