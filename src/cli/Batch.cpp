#include "cli/Batch.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <sched.h>
#include <thread>
#include <vector>

namespace lumbrevia::cli {

int ProcessorCount()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

namespace {

struct Slot {
    std::optional<LogOutput> output;
    std::exception_ptr error;
    bool ready = false;
};

}  // namespace

void RunInOrder(std::size_t count, int jobs, const std::function<LogOutput(int, std::size_t)>& process,
                const std::function<void(const LogOutput&)>& write, std::size_t window)
{
    if (jobs < 1) jobs = 1;
    if (static_cast<std::size_t>(jobs) > count) jobs = count > 0 ? static_cast<int>(count) : 1;
    if (jobs == 1) {
        for (std::size_t i = 0; i < count; ++i) write(process(0, i));
        return;
    }
    if (window == 0) window = 4 * static_cast<std::size_t>(jobs);
    if (window < static_cast<std::size_t>(jobs)) window = static_cast<std::size_t>(jobs);

    // Log i waits in slot i % window from when a worker takes it until it is written.
    std::vector<Slot> slots(window);
    std::mutex mutex;
    std::condition_variable readyCv;  // a slot became ready: the writer waits on it
    std::condition_variable freeCv;   // a slot became free, or the run stops: the workers wait
    std::size_t next = 0;     // the next log to take
    std::size_t written = 0;  // logs written so far
    bool stop = false;
    int idle = 0;             // workers waiting for a free slot

    auto work = [&](int worker) {
        for (;;) {
            std::size_t i;
            {
                std::unique_lock lock(mutex);
                ++idle;
                freeCv.wait(lock, [&] { return stop || next >= count || next < written + window; });
                --idle;
                if (stop || next >= count) return;
                i = next++;
            }
            if (i + 1 == count) freeCv.notify_all();  // the others need take nothing more
            Slot result;
            try {
                result.output = process(worker, i);
            } catch (...) {
                result.error = std::current_exception();
            }
            bool awaited;
            {
                std::lock_guard lock(mutex);
                Slot& slot = slots[i % window];
                slot.output = std::move(result.output);
                slot.error = result.error;
                slot.ready = true;
                awaited = i == written;  // the writer waits for no other log
            }
            if (awaited) readyCv.notify_one();
        }
    };

    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(jobs));
    for (int w = 0; w < jobs; ++w) threads.emplace_back(work, w);

    std::exception_ptr failure;
    for (std::size_t i = 0; i < count && !failure; ++i) {
        Slot taken;
        {
            std::unique_lock lock(mutex);
            Slot& slot = slots[i % window];
            readyCv.wait(lock, [&] { return slot.ready; });
            taken.output = std::move(slot.output);
            taken.error = slot.error;
            slot = Slot{};
        }
        failure = taken.error;
        if (!failure) {
            try {
                write(*taken.output);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        bool wake;
        {
            // The log counts as in flight until it is written.
            std::lock_guard lock(mutex);
            ++written;
            if (failure) stop = true;
            wake = idle > 0;
        }
        if (failure) freeCv.notify_all();
        else if (wake) freeCv.notify_one();
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    freeCv.notify_all();
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace lumbrevia::cli
