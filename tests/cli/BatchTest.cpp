/*
 * Checks that RunInOrder passes the results of parallel work to its writer in index order, keeps
 * few items under way, and stops at a failure. Work callbacks run on several threads and meet in
 * atomics; the writer appends to a plain vector, so its calls must not overlap. Uneven sleeps make
 * items finish out of order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "cli/Batch.h"

using namespace lumbrevia::cli;

namespace {

// Work that takes a varying while, so that later items often finish before earlier ones.
void busy(std::size_t i) { std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 400)); }

}  // namespace

TEST(RunInOrder, WritesInTheOrderGivenWithABoundedWindow)
{
    struct Case {
        std::size_t count;
        int jobs;
        std::size_t window;
    };
    // Covers no items, more jobs than items, one thread, and windows given or left at 0 for the
    // default.
    for (const Case c : {Case{0, 4, 0}, Case{1, 8, 0}, Case{300, 1, 0}, Case{300, 8, 0}, Case{257, 3, 5},
                         Case{40, 16, 16}}) {
        SCOPED_TRACE(std::to_string(c.count) + " items, " + std::to_string(c.jobs) + " jobs");
        std::atomic<int> inFlight{0}, most{0};
        std::vector<int> seenWorker(static_cast<std::size_t>(c.jobs), 0);
        std::vector<std::size_t> written;
        RunInOrder(
            c.count, c.jobs,
            [&](int worker, std::size_t i) {
                // Counted from the start of the work until the writing, so finished items still
                // waiting for their turn are included.
                const int now = ++inFlight;
                // Raises the maximum without a lock: a failed exchange reloads m, and the loop
                // ends once another thread has stored at least as much.
                for (int m = most; now > m && !most.compare_exchange_weak(m, now);) {}
                EXPECT_GE(worker, 0);
                EXPECT_LT(worker, c.jobs);
                busy(i);
                // Multiples of 3 are marked as not ok, which must reach the writer and not stop
                // the run.
                return LogOutput{std::to_string(i), "", i % 3 != 0};
            },
            [&](const LogOutput& out) {
                --inFlight;
                written.push_back(std::stoul(out.Out));
                EXPECT_EQ(out.Ok, written.back() % 3 != 0);
            },
            c.window);
        ASSERT_EQ(written.size(), c.count);
        for (std::size_t i = 0; i < written.size(); ++i) ASSERT_EQ(written[i], i);
        // A window of 0 stands for four items per job: 32 for 8 jobs.
        const std::size_t window = c.window ? c.window : 4 * static_cast<std::size_t>(c.jobs);
        EXPECT_LE(static_cast<std::size_t>(most.load()), window);
    }
}

TEST(RunInOrder, AFailureStopsTheRunAfterTheOutputsBeforeIt)
{
    for (int jobs : {1, 6}) {
        SCOPED_TRACE(std::to_string(jobs) + " jobs");
        std::atomic<std::size_t> highest{0};
        std::vector<std::size_t> written;
        EXPECT_THROW(RunInOrder(
                         1000, jobs,
                         [&](int, std::size_t i) {
                             for (std::size_t h = highest; i > h && !highest.compare_exchange_weak(h, i);) {}
                             busy(i);
                             if (i == 50) throw std::runtime_error("log 50");
                             return LogOutput{std::to_string(i), "", true};
                         },
                         [&](const LogOutput& out) { written.push_back(std::stoul(out.Out)); }, 12),
                     std::runtime_error);
        ASSERT_EQ(written.size(), 50u);
        EXPECT_EQ(written.back(), 49u);
        // Item 50 throws, so with a window of 12 and 6 jobs no index of 68 or above may have
        // started.
        EXPECT_LT(highest.load(), 50u + 12u + static_cast<std::size_t>(jobs));
    }
}

TEST(RunInOrder, ProcessorCountIsPositive) { EXPECT_GE(ProcessorCount(), 1); }
