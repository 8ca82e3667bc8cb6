#pragma once
// The progress of a long batch on standard error: "処理中 120/2000 本 (6%)  残り 約 28 秒",
// rewritten in place, shown only when standard error is a terminal and only once the batch
// has run for a second (a short call stays as quiet as before), cleared at the end.

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace lumbrevia::cli {

// The line for done of total logs after elapsed seconds, the time left reckoned from the pace
// so far.
std::string ProgressLine(std::size_t done, std::size_t total, double elapsed);

class Progress {
public:
    // A terminal on out when shown is not given.
    Progress(std::size_t total, std::FILE* out = stderr);
    Progress(std::size_t total, std::FILE* out, bool shown);
    ~Progress() { Finish(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // One more log done.
    void Step();
    // The line cleared, once.
    void Finish();

private:
    using Clock = std::chrono::steady_clock;
    std::size_t total_, done_ = 0;
    std::FILE* out_;
    bool shown_;
    bool drawn_ = false;
    Clock::time_point start_ = Clock::now(), last_{};
};

}  // namespace lumbrevia::cli
