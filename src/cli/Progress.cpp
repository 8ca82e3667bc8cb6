#include "cli/Progress.h"

#include <unistd.h>

#include "core/Format.h"

namespace lumbrevia::cli {

namespace {

// A second of quiet before the line appears, and a tenth between two drawings of it.
constexpr double Delay = 1.0;
constexpr double Interval = 0.1;

std::string duration(double seconds)
{
    const long s = static_cast<long>(seconds + 0.5);
    if (s < 60) return std::to_string(s) + " 秒";
    if (s < 3600) return std::to_string(s / 60) + " 分 " + std::to_string(s % 60) + " 秒";
    return std::to_string(s / 3600) + " 時間 " + std::to_string(s % 3600 / 60) + " 分";
}

}  // namespace

std::string ProgressLine(std::size_t done, std::size_t total, double elapsed)
{
    const double part = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    std::string line = Format("処理中 %zu/%zu 本 (%.0f%%)", done, total, part * 100);
    if (done > 0 && done < total) line += "  残り 約 " + duration(elapsed / static_cast<double>(done) * static_cast<double>(total - done));
    return line;
}

Progress::Progress(std::size_t total, std::FILE* out) : Progress(total, out, out && ::isatty(::fileno(out)) == 1) {}

Progress::Progress(std::size_t total, std::FILE* out, bool shown) : total_(total), out_(out), shown_(shown) {}

void Progress::Step()
{
    ++done_;
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    if (elapsed < Delay || (drawn_ && std::chrono::duration<double>(now - last_).count() < Interval)) return;
    last_ = now;
    drawn_ = true;
    // Back to the line's start, the line, and the rest of the old one erased.
    std::fprintf(out_, "\r%s\x1b[K", ProgressLine(done_, total_, elapsed).c_str());
    std::fflush(out_);
}

void Progress::Finish()
{
    if (!drawn_) return;
    drawn_ = false;
    std::fprintf(out_, "\r\x1b[K");
    std::fflush(out_);
}

}  // namespace lumbrevia::cli
