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

// A log of diameter class 48, 3,040 mm long with a bow of 7 mm at 1,389 mm, the butt end an
// oval: with rotating sawing allowed its search takes seconds of processor time, and its
// generated pattern (one square, two beams) leaves the production asking for squares.
inline std::string class48LogText()
{
    const std::array<double, 72> radii = {
        242.5, 245.2, 243.5, 243.7, 245.5, 245.6, 246, 244.7, 242.9, 243.3, 243.3, 243.7, 243.6, 242.9, 242.2,
        242.9, 245, 242.6, 244.5, 245, 245.6, 246.1, 243.4, 246.3, 246, 244.9, 244.7, 243.1, 242.7, 245.7,
        245.4, 245.1, 242.6, 243.3, 243.8, 245.8, 286.8, 286.1, 285.8, 286, 286.7, 287.7, 289, 290.3, 291.7,
        292.8, 293.6, 293.9, 293.7, 293, 291.9, 290.6, 289.2, 287.9, 286.8, 286.1, 285.8, 286, 286.7, 287.7,
        289, 290.3, 291.7, 292.8, 293.6, 293.9, 293.7, 293, 291.9, 290.6, 289.2, 287.9};
    return logText(7, 1389, 3040, radii);
}

}  // namespace lumbrevia::test
