#pragma once
// Measured log files made in the test, in the file layout mills use.

#include <array>
#include <cmath>
#include <sstream>
#include <string>

namespace lumbrevia::test {

// radii: 36 top-end radii, then 36 butt-end radii. perLine: how many numbers stand on a line.
inline std::string logText(double magariR, double magariZ, double zaicho, const std::array<double, 72>& radii,
                           int perLine = 6)
{
    std::ostringstream s;
    s.precision(17);
    s << "test log\r\nfree line\r\n" << magariR << " " << magariZ << " " << zaicho << "   bow, position, length\r\n";
    s << "top end\r\n";
    for (int i = 0; i < 36; ++i) s << radii[static_cast<std::size_t>(i)] << (((i + 1) % perLine == 0 || i == 35) ? "\r\n" : " ");
    s << "butt end\r\n";
    for (int i = 36; i < 72; ++i) s << radii[static_cast<std::size_t>(i)] << (((i - 35) % perLine == 0 || i == 71) ? "\r\n" : " ");
    return s.str();
}

inline std::array<double, 72> circleRadii(double top, double butt)
{
    std::array<double, 72> r{};
    for (int i = 0; i < 36; ++i) {
        r[static_cast<std::size_t>(i)] = top;
        r[static_cast<std::size_t>(i + 36)] = butt;
    }
    return r;
}

}  // namespace lumbrevia::test
