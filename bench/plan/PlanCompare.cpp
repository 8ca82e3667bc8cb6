// The day's plan on one batch and one set of targets, beside the plan as GLPK solves it in two
// rounds (least pieces short, then most volume; each round stopped after 60 s), each run once
// and timed; then, where the counts
// of pieces up to the targets are few enough, an exhaustive search by counts that owes nothing to
// either solver, and whether the objective values agree.
//
//     lumbrevia-plan-compare OPTIONS.jsonl LOGS N0,N1,N2 [--no-landed]
//
// OPTIONS.jsonl: the lines of `lumbrevia-cli --plan` (each log's "options"); the first LOGS of
// them are planned.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "PlanLanded.h"
#include "planning/Plan.h"

using namespace lumbrevia;

namespace {

using Batch = std::vector<std::vector<TPlanOption>>;

// The plan as it landed stops each of its rounds after 200,000 nodes; here also after this
// many seconds, so that the benchmark ends on a loaded machine.
constexpr int LandedSeconds = 60;

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Log by log, the most volume for each count of pieces up to the targets; the best count by the
// plan's order (largest share missing, then pieces missing, then volume). Empty when the counts
// times the logs would pass budget.
std::optional<TPlanFigures> byCounts(const Batch& batch, const TPlanTargets& targets, std::size_t budget)
{
    const std::size_t a = static_cast<std::size_t>(targets[0]) + 1, b = static_cast<std::size_t>(targets[1]) + 1,
                      c = static_cast<std::size_t>(targets[2]) + 1;
    if (a * b * c * std::max<std::size_t>(batch.size(), 1) > budget) return std::nullopt;
    std::vector<Real> best(a * b * c, -1.0), next;
    best[0] = 0.0;
    std::size_t reach0 = 0, reach1 = 0, reach2 = 0;  // the counts reached so far, to skip the rest
    for (const auto& log : batch) {
        if (log.empty()) continue;
        next.assign(best.size(), -1.0);
        int up0 = 0, up1 = 0, up2 = 0;
        for (const TPlanOption& o : log) up0 = std::max(up0, o.Members[0]), up1 = std::max(up1, o.Members[1]), up2 = std::max(up2, o.Members[2]);
        for (std::size_t i = 0; i <= reach0; ++i)
            for (std::size_t j = 0; j <= reach1; ++j)
                for (std::size_t k = 0; k <= reach2; ++k) {
                    const Real v = best[(i * b + j) * c + k];
                    if (v < 0) continue;
                    for (const TPlanOption& o : log) {
                        const std::size_t i2 = std::min(a - 1, i + static_cast<std::size_t>(o.Members[0]));
                        const std::size_t j2 = std::min(b - 1, j + static_cast<std::size_t>(o.Members[1]));
                        const std::size_t k2 = std::min(c - 1, k + static_cast<std::size_t>(o.Members[2]));
                        Real& to = next[(i2 * b + j2) * c + k2];
                        to = std::max(to, v + o.Volume);
                    }
                }
        reach0 = std::min(a - 1, reach0 + static_cast<std::size_t>(up0));
        reach1 = std::min(b - 1, reach1 + static_cast<std::size_t>(up1));
        reach2 = std::min(c - 1, reach2 + static_cast<std::size_t>(up2));
        best.swap(next);
    }
    std::optional<TPlanFigures> top;
    for (std::size_t i = 0; i < a; ++i)
        for (std::size_t j = 0; j < b; ++j)
            for (std::size_t k = 0; k < c; ++k) {
                const Real v = best[(i * b + j) * c + k];
                if (v < 0) continue;
                TPlanFigures f;
                f.Counts = {static_cast<int>(i), static_cast<int>(j), static_cast<int>(k)};
                f.Shortfall = static_cast<int>((a - 1 - i) + (b - 1 - j) + (c - 1 - k));
                f.Volume = v;
                if (!top || PlanPrecedes(f, *top, targets)) top = f;
            }
    return top;
}

std::string shares(const TPlanFigures& f, const TPlanTargets& targets)
{
    std::string s;
    Real lo = 1.0, hi = 0.0;
    for (int k = 0; k < PlanKinds; ++k) {
        const Real got = 1.0 - ShortShare(f, targets, k);
        char text[32];
        std::snprintf(text, sizeof text, "%s%.1f%%", k ? " " : "", 100.0 * got);
        s += text;
        if (targets[static_cast<std::size_t>(k)] > 0) lo = std::min(lo, got), hi = std::max(hi, got);
    }
    char spread[48];
    std::snprintf(spread, sizeof spread, " (spread %.1f points)", 100.0 * (hi - lo));
    return s + spread;
}

void print(const char* who, const TPlanFigures& f, const TPlanTargets& targets, double time, const char* proof)
{
    std::printf("  %-28s %8.3f s  %-22s counts %d,%d,%d  short %lld  of targets %s  volume %.9f m³\n", who, time, proof,
                f.Counts[0], f.Counts[1], f.Counts[2], static_cast<long long>(f.Shortfall), shares(f, targets).c_str(), f.Volume);
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 4) {
        std::fprintf(stderr, "usage: lumbrevia-plan-compare OPTIONS.jsonl LOGS N0,N1,N2 [--no-landed]\n");
        return 2;
    }
    const std::size_t logs = std::stoul(argv[2]);
    TPlanTargets targets{};
    if (std::sscanf(argv[3], "%d,%d,%d", &targets[0], &targets[1], &targets[2]) != 3) return 2;
    const bool landed = !(argc > 4 && std::string(argv[4]) == "--no-landed");

    Batch batch;
    std::ifstream in(argv[1]);
    for (std::string line; batch.size() < logs && std::getline(in, line);) {
        const nlohmann::json j = nlohmann::json::parse(line);
        if (!j.contains("options")) break;
        std::vector<TPlanOption> options;
        for (const auto& o : j["options"]) {
            TPlanOption t;
            t.Members = {o["members"][0].get<int>(), o["members"][1].get<int>(), o["members"][2].get<int>()};
            t.Volume = o["volume"].get<Real>();
            options.push_back(t);
        }
        batch.push_back(std::move(options));
    }
    std::printf("%zu logs, targets %d,%d,%d\n", batch.size(), targets[0], targets[1], targets[2]);

    auto began = std::chrono::steady_clock::now();
    const TPlan plan = PlanBatch(batch, targets);
    const double planTime = seconds(began);
    char proof[64];
    if (plan.Optimal) std::snprintf(proof, sizeof proof, "optimal (gap 0)");
    else std::snprintf(proof, sizeof proof, "gap %.6f m³", plan.Bound - plan.Figures.Volume);
    print("plan", plan.Figures, targets, planTime, proof);

    if (landed) {
        began = std::chrono::steady_clock::now();
        const landed::TPlan old = landed::PlanBatch(batch, targets, LandedSeconds);
        const double oldTime = seconds(began);
        const TPlanFigures f = PlanFigures(batch, old.Chosen, targets);
        print("plan as landed (GLPK)", f, targets, oldTime, old.Optimal ? "optimal" : "optimal: false (limit)");
        // Where every target is met both orders are one: least pieces short, then most volume.
        if (plan.Figures.Shortfall == 0 && f.Shortfall == 0)
            std::printf("  both meet the targets; volume %s (%+.9f m³)\n",
                        std::abs(f.Volume - plan.Figures.Volume) <= 1e-9 * plan.Figures.Volume ? "the same" : "differs",
                        f.Volume - plan.Figures.Volume);
    }

    began = std::chrono::steady_clock::now();
    const std::optional<TPlanFigures> counted = byCounts(batch, targets, 1000000000);
    if (counted) {
        print("exhaustive search by counts", *counted, targets, seconds(began), "exact");
        // The same counts' order, and the same volume but for the rounding of sums in another order.
        TPlanFigures even = *counted;
        even.Volume = plan.Figures.Volume;
        const bool same = !PlanPrecedes(even, plan.Figures, targets) && !PlanPrecedes(plan.Figures, even, targets) &&
                          std::abs(counted->Volume - plan.Figures.Volume) <= 1e-9 * std::max(1.0, plan.Figures.Volume);
        std::printf("  the plan %s the exhaustive search\n", same ? "agrees with" : "DISAGREES with");
        if (!same) return 1;
    } else {
        std::printf("  too many counts for the exhaustive search\n");
    }
    return 0;
}
