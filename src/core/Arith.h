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

// A 32-bit sum that wraps around as two's complement instead of overflowing, as the production
// counts and targets do.
inline std::int32_t Add32(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr double Pi = 3.14159265358979323846;

}  // namespace lumbrevia
