#pragma once
// A day's logs on several threads: each log is processed by one of the workers, at most a
// bounded number of logs are in flight at once, and their outputs are written in the order of
// the logs given, so the output is the same bytes whatever the number of threads and memory
// stays flat however many logs are given.

#include <cstddef>
#include <functional>
#include <string>

namespace lumbrevia::cli {

// What one log gives: its text for standard output and for standard error, and whether the
// log was processed (false counts towards exit code 1).
struct LogOutput {
    std::string Out;
    std::string Err;
    bool Ok = true;
};

// The number of processors this process may run on; at least 1.
int ProcessorCount();

// Runs process(worker, i) for i = 0 .. count−1 on `jobs` threads (worker 0 .. jobs−1; with one
// job all on the calling thread) and hands each output to write, on the calling thread, in
// the order of i. At most `window` logs are taken before the earliest of them is written
// (4 × jobs when 0). An exception that process throws is thrown from here once the outputs
// before it are written; no further log is started then.
void RunInOrder(std::size_t count, int jobs, const std::function<LogOutput(int worker, std::size_t index)>& process,
                const std::function<void(const LogOutput&)>& write, std::size_t window = 0);

}  // namespace lumbrevia::cli
