#pragma once
// Texts shown to the user are formatted with printf-style patterns ("%4.1f", "%2d", "%0.0f").
// A negative zero is shown as zero.

#include <cstdio>
#include <string>
#include <type_traits>

namespace lumbrevia {

namespace detail {
template <typename T>
auto formatArg(T v)
{
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<double>(v) + 0.0;
    } else {
        return v;
    }
}
}  // namespace detail

template <typename... Args>
std::string Format(const char* pattern, Args... args)
{
    char small[256];
    int n = std::snprintf(small, sizeof small, pattern, detail::formatArg(args)...);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), pattern, detail::formatArg(args)...);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

}  // namespace lumbrevia
