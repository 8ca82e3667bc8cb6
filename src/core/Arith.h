#pragma once
// Rounding as the system uses it: Round goes to the nearest integer with an exact half to the
// even neighbour; Trunc cuts towards zero.

#include <cmath>
#include <cstdint>

namespace lumbrevia {

inline double RoundHalfEven(double v) { return std::nearbyint(v); }  // default FE_TONEAREST

inline std::int64_t Round(double v) { return static_cast<std::int64_t>(std::nearbyint(v)); }

inline std::int64_t Trunc(double v) { return static_cast<std::int64_t>(std::trunc(v)); }

constexpr double Pi = 3.14159265358979323846;

}  // namespace lumbrevia
