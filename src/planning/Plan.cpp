#include "planning/Plan.h"

#include <Cbc_C_Interface.h>
#include <Clp_C_Interface.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <tuple>
#include <limits>
#include <map>
#include <unordered_map>
#include <memory>

namespace lumbrevia {

TPlanFigures PlanFigures(const std::vector<std::vector<TPlanOption>>& options, const std::vector<int>& chosen,
                         const TPlanTargets& targets)
{
    TPlanFigures f;
    for (std::size_t l = 0; l < options.size() && l < chosen.size(); ++l) {
        if (chosen[l] < 0) continue;
        const TPlanOption& o = options[l].at(static_cast<std::size_t>(chosen[l]));
        for (int k = 0; k < PlanKinds; ++k) f.Counts[static_cast<std::size_t>(k)] += o.Members[static_cast<std::size_t>(k)];
        f.Volume += o.Volume;
        f.Value += o.Value;
    }
    for (int k = 0; k < PlanKinds; ++k) {
        const int missing = targets[static_cast<std::size_t>(k)] - f.Counts[static_cast<std::size_t>(k)];
        if (missing > 0) f.Shortfall += missing;
    }
    return f;
}

namespace {

int missing(const TPlanFigures& f, const TPlanTargets& targets, std::size_t k)
{
    return std::max(0, targets[k] - f.Counts[k]);
}

// The shares of the targets missing, as fractions missing / target, the largest first (0 / 1
// for a kind whose target is 0).
std::array<std::pair<std::int64_t, std::int64_t>, PlanKinds> sharesShort(const TPlanFigures& f, const TPlanTargets& targets)
{
    std::array<std::pair<std::int64_t, std::int64_t>, PlanKinds> shares{};
    for (std::size_t k = 0; k < PlanKinds; ++k)
        shares[k] = targets[k] > 0 ? std::pair<std::int64_t, std::int64_t>{missing(f, targets, k), targets[k]}
                                   : std::pair<std::int64_t, std::int64_t>{0, 1};
    std::sort(shares.begin(), shares.end(),
              [](const auto& a, const auto& b) { return a.first * b.second > b.first * a.second; });
    return shares;
}

}  // namespace

Real ShortShare(const TPlanFigures& figures, const TPlanTargets& targets, int k)
{
    const std::size_t i = static_cast<std::size_t>(k);
    if (targets[i] <= 0) return 0.0;
    return static_cast<Real>(missing(figures, targets, i)) / targets[i];
}

bool PlanPrecedes(const TPlanFigures& a, const TPlanFigures& b, const TPlanTargets& targets, PlanAim aim)
{
    const auto sa = sharesShort(a, targets), sb = sharesShort(b, targets);
    for (std::size_t i = 0; i < PlanKinds; ++i) {
        const std::int64_t lhs = sa[i].first * sb[i].second, rhs = sb[i].first * sa[i].second;
        if (lhs != rhs) return lhs < rhs;
    }
    return aim == PlanAim::Value ? a.Value > b.Value : a.Volume > b.Volume;
}

namespace {

// An option that gives at least as many pieces of every kind, counted up to the target, and at
// least as much timber, can replace another in any plan without making it worse: the other
// need not be offered to the solver. Of equal options the first stays.
bool dominates(const TPlanOption& a, const TPlanOption& b, const TPlanTargets& targets)
{
    for (std::size_t k = 0; k < PlanKinds; ++k) {
        const int t = std::max(targets[k], 0);
        if (std::min(a.Members[k], t) < std::min(b.Members[k], t)) return false;
    }
    return a.Volume >= b.Volume;
}

std::vector<int> undominated(const std::vector<TPlanOption>& options, const TPlanTargets& targets)
{
    std::vector<int> kept;
    for (std::size_t i = 0; i < options.size(); ++i) {
        bool beaten = false;
        for (std::size_t j = 0; j < options.size() && !beaten; ++j) {
            if (i == j || !dominates(options[j], options[i], targets)) continue;
            // Of two options that dominate each other the earlier one stays.
            beaten = !dominates(options[i], options[j], targets) || j < i;
        }
        if (!beaten) kept.push_back(static_cast<int>(i));
    }
    return kept;
}

// What an option is to the plan: its pieces up to the targets and its volume.
struct OptionValue {
    std::array<int, PlanKinds> Pieces{};
    Real Volume = 0.0;
    auto operator<=>(const OptionValue&) const = default;
};

// Logs whose kept options have the same values in the same order: the solver asks only how
// many of them take each option.
struct Group {
    std::vector<OptionValue> Values;
    std::vector<std::size_t> Logs;
};

// The columns of the program: one per option of each group (integer, from 0 to the group's
// logs), then the pieces short of each kind (integer, from 0 to the target), then the largest
// share short (continuous, 0 to 1). The rows: one per group (its logs take one option each),
// per kind (pieces plus pieces short reach the target), per kind (pieces short are at most the
// largest share of the target), and the total pieces short.
class Program {
public:
    Program(const std::vector<Group>& groups, const TPlanTargets& targets)
    {
        for (const Group& g : groups) options_ += g.Values.size();
        start_.push_back(0);
        int row = 0;
        for (const Group& g : groups) {
            for (const OptionValue& v : g.Values) {
                add(row, 1.0);
                for (int k = 0; k < PlanKinds; ++k)
                    if (v.Pieces[static_cast<std::size_t>(k)] != 0)
                        add(kindRow(groups.size(), k), v.Pieces[static_cast<std::size_t>(k)]);
                start_.push_back(static_cast<int>(index_.size()));
                lower_.push_back(0.0);
                upper_.push_back(static_cast<double>(g.Logs.size()));
                volume_.push_back(volumeCoefficient(v.Volume));
            }
            rowLower_.push_back(static_cast<double>(g.Logs.size()));
            rowUpper_.push_back(static_cast<double>(g.Logs.size()));
            ++row;
        }
        for (int k = 0; k < PlanKinds; ++k) {
            add(kindRow(groups.size(), k), 1.0);
            add(shareRow(groups.size(), k), 1.0);
            add(totalRow(groups.size()), 1.0);
            start_.push_back(static_cast<int>(index_.size()));
            lower_.push_back(0.0);
            upper_.push_back(std::max(0, targets[static_cast<std::size_t>(k)]));
            volume_.push_back(0.0);
        }
        for (int k = 0; k < PlanKinds; ++k)
            if (targets[static_cast<std::size_t>(k)] > 0) add(shareRow(groups.size(), k), -targets[static_cast<std::size_t>(k)]);
        start_.push_back(static_cast<int>(index_.size()));
        lower_.push_back(0.0);
        upper_.push_back(1.0);
        volume_.push_back(0.0);
        for (int k = 0; k < PlanKinds; ++k) {
            rowLower_.push_back(std::max(0, targets[static_cast<std::size_t>(k)]));
            rowUpper_.push_back(Infinity);
        }
        for (int k = 0; k < PlanKinds; ++k) {
            rowLower_.push_back(-Infinity);
            rowUpper_.push_back(0.0);
        }
        rowLower_.push_back(-Infinity);
        rowUpper_.push_back(Infinity);
    }

    int columns() const { return static_cast<int>(options_) + PlanKinds + 1; }
    int shortColumn(int k) const { return static_cast<int>(options_) + k; }
    int shareColumn() const { return static_cast<int>(options_) + PlanKinds; }

    // Feasible: any solution within the caps, or the proof that there is none.
    enum class Aim { WorstShare, Volume, Feasible };

    struct Outcome {
        bool Found = false;
        bool Proved = false;
        bool None = false;  // proved to have no solution
        std::vector<double> Solution;
        double Bound = 0.0;  // in the aim's own units (volume: m³)
    };

    // One round: the aim with the pieces short of each kind at most shortCap and in all at
    // most totalCap, starting from start (a solution of the program as it stands). The largest
    // share short is taken over the kinds of shared only.
    Outcome solve(Aim aim, const std::array<int, PlanKinds>& shortCap, std::int64_t totalCap, const std::vector<double>& start,
                  const TPlanLimits& limits, const std::array<bool, PlanKinds>& shared = {true, true, true}) const
    {
        std::vector<double> upper = upper_, objective(static_cast<std::size_t>(columns()), 0.0);
        std::vector<double> rowUpper = rowUpper_;
        const std::size_t shareRow0 = rowLower_.size() - PlanKinds - 1;
        for (std::size_t k = 0; k < PlanKinds; ++k)
            if (!shared[k]) rowUpper[shareRow0 + k] = Infinity;
        for (int k = 0; k < PlanKinds; ++k)
            upper[static_cast<std::size_t>(shortColumn(k))] =
                std::min(upper[static_cast<std::size_t>(shortColumn(k))], static_cast<double>(shortCap[static_cast<std::size_t>(k)]));
        rowUpper.back() = static_cast<double>(totalCap);
        double sense = 1.0;
        switch (aim) {
        case Aim::WorstShare: objective[static_cast<std::size_t>(shareColumn())] = 1.0; break;
        case Aim::Feasible: break;
        case Aim::Volume:
            std::copy(volume_.begin(), volume_.end(), objective.begin());
            sense = -1.0;
            break;
        }
        std::unique_ptr<Cbc_Model, void (*)(Cbc_Model*)> model(Cbc_newModel(), Cbc_deleteModel);
        Cbc_Model* m = model.get();
        Cbc_loadProblem(m, columns(), static_cast<int>(rowLower_.size()), start_.data(), index_.data(), value_.data(),
                        lower_.data(), upper.data(), objective.data(), rowLower_.data(), rowUpper.data());
        Cbc_setObjSense(m, sense);
        for (int c = 0; c < shareColumn(); ++c) Cbc_setInteger(m, c);
        Cbc_setLogLevel(m, 0);
        Cbc_setMaximumNodes(m, limits.Nodes);
        Cbc_setMaximumSeconds(m, limits.Seconds);
        Cbc_setAllowableGap(m, aim == Aim::WorstShare ? 1e-12 : 0.5);
        Cbc_setAllowableFractionGap(m, 0.0);
        Cbc_setParameter(m, "threads", "1");
        std::vector<int> startColumns(static_cast<std::size_t>(columns()));
        for (int c = 0; c < columns(); ++c) startColumns[static_cast<std::size_t>(c)] = c;
        Cbc_setMIPStartI(m, columns(), startColumns.data(), start.data());
        Cbc_solve(m);

        Outcome out;
        const double* x = Cbc_bestSolution(m);
        if (!x) {
            out.None = Cbc_isProvenInfeasible(m) != 0;
            return out;
        }
        out.Found = true;
        out.Proved = Cbc_isProvenOptimal(m) != 0;
        out.Solution.assign(x, x + columns());
        out.Bound = Cbc_getBestPossibleObjValue(m);
        if (aim == Aim::Volume) out.Bound = std::abs(out.Bound) / VolumeScale;
        return out;
    }

    // The prices of the relaxation of the volume round (options taken in fractions): per kind
    // of a piece towards its target, and of a piece short in all. Any prices from 0 up bound the
    // volume; these bound it best.
    std::array<double, PlanKinds + 1> volumePrices(const std::array<int, PlanKinds>& shortCap, std::int64_t totalCap) const
    {
        std::vector<double> upper = upper_, rowUpper = rowUpper_;
        for (int k = 0; k < PlanKinds; ++k)
            upper[static_cast<std::size_t>(shortColumn(k))] =
                std::min(upper[static_cast<std::size_t>(shortColumn(k))], static_cast<double>(shortCap[static_cast<std::size_t>(k)]));
        rowUpper.back() = static_cast<double>(totalCap);
        std::vector<double> objective(static_cast<std::size_t>(columns()), 0.0);
        std::copy(volume_.begin(), volume_.end(), objective.begin());
        std::unique_ptr<Clp_Simplex, void (*)(Clp_Simplex*)> model(Clp_newModel(), Clp_deleteModel);
        Clp_Simplex* m = model.get();
        Clp_setLogLevel(m, 0);
        Clp_loadProblem(m, columns(), static_cast<int>(rowLower_.size()), start_.data(), index_.data(), value_.data(),
                        lower_.data(), upper.data(), objective.data(), rowLower_.data(), rowUpper.data());
        Clp_setObjSense(m, -1.0);
        Clp_initialSolve(m);
        std::array<double, PlanKinds + 1> prices{};
        if (Clp_isProvenOptimal(m) == 0) return prices;
        const double* dual = Clp_getRowPrice(m);
        const int groups = static_cast<int>(rowLower_.size()) - 2 * PlanKinds - 1;
        for (int k = 0; k < PlanKinds; ++k) prices[static_cast<std::size_t>(k)] = std::abs(dual[groups + k]);
        prices[PlanKinds] = std::abs(dual[groups + 2 * PlanKinds]);
        return prices;
    }

    static double volumeUnits(Real volume) { return volumeCoefficient(volume); }

    // Volumes enter the program in mm³, whole numbers for sizes and lengths in whole
    // millimetres, so that plans whose volumes differ at all differ by at least 1 and the
    // search can prove its best exactly.
    static constexpr double VolumeScale = 1e9;

private:
    static constexpr double Infinity = std::numeric_limits<double>::infinity();

    static double volumeCoefficient(Real volume)
    {
        const double scaled = volume * VolumeScale;
        const double whole = std::round(scaled);
        return std::abs(scaled - whole) < 1e-3 ? whole : scaled;
    }

    int kindRow(std::size_t groups, int k) const { return static_cast<int>(groups) + k; }
    int shareRow(std::size_t groups, int k) const { return static_cast<int>(groups) + PlanKinds + k; }
    int totalRow(std::size_t groups) const { return static_cast<int>(groups) + 2 * PlanKinds; }

    void add(int row, double value)
    {
        index_.push_back(row);
        value_.push_back(value);
    }

    std::size_t options_ = 0;
    std::vector<int> start_, index_;
    std::vector<double> value_, lower_, upper_, volume_, rowLower_, rowUpper_;
};

// The volume round proved by counts. Priced by the relaxation, each option of a log costs what
// it falls behind the log's best priced option; a plan's volume is at most the bound less the
// costs of its options, so a plan with more volume than the best found takes only options that
// cost less than the gap between the two, and all of them together cost less than the gap. The
// plans within the gap are searched exhaustively, log by log, keeping for each count of pieces
// the most volume: what is left is the best plan, proved.
struct CountSearch {
    bool Proved = false;
    std::vector<double> Solution;  // the better solution when one was found, else empty
    double Bound = 0.0;            // volume units
};

// At most limit counts are held over the whole search; past it the gap is left open.
CountSearch searchCounts(const Program& program, const std::vector<Group>& groups, const std::vector<double>& incumbent,
                         const TPlanTargets& targets, const std::array<int, PlanKinds>& caps, std::int64_t totalCap,
                         std::size_t limit)
{
    CountSearch out;
    const std::array<double, PlanKinds + 1> price = program.volumePrices(caps, totalCap);
    const double mu = price[PlanKinds];

    // Each group's best priced option, the bound, and the incumbent's volume.
    double bound = 0.0, best = 0.0;
    std::vector<std::size_t> base(groups.size());
    std::vector<std::vector<double>> cost(groups.size());
    std::array<std::int64_t, PlanKinds> basePieces{};
    double baseVolume = 0.0;
    std::size_t c = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const Group& group = groups[g];
        std::vector<double> priced;
        for (std::size_t j = 0; j < group.Values.size(); ++j, ++c) {
            const OptionValue& v = group.Values[j];
            double a = Program::volumeUnits(v.Volume);
            for (std::size_t k = 0; k < PlanKinds; ++k) a += price[k] * v.Pieces[k];
            priced.push_back(a);
            best += std::llround(incumbent[c]) * Program::volumeUnits(v.Volume);
        }
        base[g] = static_cast<std::size_t>(std::max_element(priced.begin(), priced.end()) - priced.begin());
        const double top = priced[base[g]];
        for (double a : priced) cost[g].push_back(top - a);
        const double m = static_cast<double>(group.Logs.size());
        bound += m * top;
        baseVolume += m * Program::volumeUnits(group.Values[base[g]].Volume);
        for (std::size_t k = 0; k < PlanKinds; ++k)
            basePieces[k] += static_cast<std::int64_t>(group.Logs.size()) * group.Values[base[g]].Pieces[k];
    }
    for (std::size_t k = 0; k < PlanKinds; ++k)
        bound += std::max(0.0, price[k] - mu) * caps[k] - price[k] * std::max(0, targets[k]);
    bound += mu * static_cast<double>(totalCap);
    // The rounding of the sums above, with room to spare.
    const double slack = 1e-9 * (std::abs(bound) + std::abs(best)) + 1e-6;
    out.Bound = std::floor(bound + slack);
    const double gap = bound + slack - best;
    if (gap < 1.0) {  // volumes are whole units: nothing better can exist
        out.Proved = true;
        out.Bound = best;
        return out;
    }

    // The logs that can leave their best priced option: one step each.
    struct Step {
        std::size_t Group;
        std::vector<std::size_t> Options;  // the base first
    };
    std::vector<Step> steps;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        Step step{g, {base[g]}};
        for (std::size_t j = 0; j < groups[g].Values.size(); ++j)
            if (j != base[g] && cost[g][j] < gap) step.Options.push_back(j);
        if (step.Options.size() < 2) continue;
        for (std::size_t i = 0; i < groups[g].Logs.size(); ++i) steps.push_back(step);
    }
    // What the steps still to come can add at most, per kind, and what the plan must reach.
    std::vector<std::array<std::int64_t, PlanKinds>> canAdd(steps.size() + 1);
    for (std::size_t s = steps.size(); s-- > 0;) {
        canAdd[s] = canAdd[s + 1];
        const Group& group = groups[steps[s].Group];
        for (std::size_t k = 0; k < PlanKinds; ++k) {
            int most = 0;
            for (std::size_t j : steps[s].Options) most = std::max(most, group.Values[j].Pieces[k] - group.Values[base[steps[s].Group]].Pieces[k]);
            canAdd[s][k] += most;
        }
    }
    std::array<std::int64_t, PlanKinds> need{};
    for (std::size_t k = 0; k < PlanKinds; ++k) need[k] = std::max(0, targets[k]) - caps[k] - basePieces[k];

    struct State {
        std::array<std::int32_t, PlanKinds> Shift;  // pieces beyond the base
        double Gain;                                // volume units beyond the base
        double Cost;
        std::int32_t From;
        std::int32_t Option;
    };
    // A count of pieces beyond the base as one number: 21 bits a kind, offset to be positive.
    constexpr std::int32_t Reach = 1 << 20;
    auto key = [](const std::array<std::int32_t, PlanKinds>& d) {
        std::uint64_t h = 0;
        for (std::int32_t v : d) h = (h << 21) | static_cast<std::uint64_t>(v + Reach);
        return h;
    };
    std::vector<std::vector<State>> layers(1);
    layers[0].push_back(State{{0, 0, 0}, 0.0, 0.0, -1, -1});
    std::size_t held = 1;
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const Group& group = groups[steps[s].Group];
        const OptionValue& b = group.Values[base[steps[s].Group]];
        std::vector<State> next;
        std::unordered_map<std::uint64_t, std::int32_t> at;
        const std::vector<State>& now = layers.back();
        for (std::size_t i = 0; i < now.size(); ++i) {
            for (std::size_t j : steps[s].Options) {
                const double c2 = now[i].Cost + cost[steps[s].Group][j];
                if (c2 >= gap) continue;
                State t{now[i].Shift, now[i].Gain, c2, static_cast<std::int32_t>(i), static_cast<std::int32_t>(j)};
                bool reachable = true;
                for (std::size_t k = 0; k < PlanKinds; ++k) {
                    t.Shift[k] += group.Values[j].Pieces[k] - b.Pieces[k];
                    if (t.Shift[k] + canAdd[s + 1][k] < need[k]) reachable = false;
                    if (t.Shift[k] <= -Reach || t.Shift[k] >= Reach) return out;
                }
                if (!reachable) continue;
                t.Gain += Program::volumeUnits(group.Values[j].Volume) - Program::volumeUnits(b.Volume);
                const auto [where, added] = at.try_emplace(key(t.Shift), static_cast<std::int32_t>(next.size()));
                if (added) next.push_back(t);
                else if (t.Gain > next[static_cast<std::size_t>(where->second)].Gain) next[static_cast<std::size_t>(where->second)] = t;
            }
        }
        held += next.size();
        if (held > limit) return out;
        layers.push_back(std::move(next));
    }

    // The best plan within the gap that keeps to the round's shortfall.
    std::int32_t top = -1;
    double topGain = best - baseVolume;
    const std::vector<State>& last = layers.back();
    for (std::size_t i = 0; i < last.size(); ++i) {
        std::int64_t total = 0;
        bool ok = true;
        for (std::size_t k = 0; k < PlanKinds; ++k) {
            const std::int64_t shortBy = std::max<std::int64_t>(0, std::max(0, targets[k]) - basePieces[k] - last[i].Shift[k]);
            if (shortBy > caps[k]) ok = false;
            total += shortBy;
        }
        if (ok && total <= totalCap && last[i].Gain > topGain) {
            topGain = last[i].Gain;
            top = static_cast<std::int32_t>(i);
        }
    }
    out.Proved = true;
    out.Bound = baseVolume + topGain;
    if (top < 0) return out;

    // The better plan, from the base and the steps that led to it.
    std::vector<std::size_t> first(groups.size() + 1, 0);
    for (std::size_t g = 0; g < groups.size(); ++g) first[g + 1] = first[g] + groups[g].Values.size();
    out.Solution.assign(incumbent.size(), 0.0);
    for (std::size_t g = 0; g < groups.size(); ++g) out.Solution[first[g] + base[g]] = static_cast<double>(groups[g].Logs.size());
    std::int32_t i = top;
    for (std::size_t s = steps.size(); s > 0; --s) {
        const State& st = layers[s][static_cast<std::size_t>(i)];
        const std::size_t g = steps[s - 1].Group;
        out.Solution[first[g] + base[g]] -= 1.0;
        out.Solution[first[g] + static_cast<std::size_t>(st.Option)] += 1.0;
        i = st.From;
    }
    return out;
}

}  // namespace

TPlan PlanBatch(const std::vector<std::vector<TPlanOption>>& options, const TPlanTargets& targets,
                const TPlanLimits& limits, PlanAim aim)
{
    if (aim == PlanAim::Value) {
        // The value takes the volume's place in every round: whole yen enter the program as the
        // whole units the volume's mm³ are, so the search proves its best as exactly.
        std::vector<std::vector<TPlanOption>> byValue = options;
        for (std::vector<TPlanOption>& log : byValue)
            for (TPlanOption& o : log) o.Volume = static_cast<Real>(o.Value) / Program::VolumeScale;
        TPlan plan = PlanBatch(byValue, targets, limits, PlanAim::Volume);
        byValue = {};
        plan.Figures = PlanFigures(options, plan.Chosen, targets);
        plan.Bound = plan.Optimal ? static_cast<Real>(plan.Figures.Value)
                                  : std::max(std::floor(plan.Bound * Program::VolumeScale + 1e-6), static_cast<Real>(plan.Figures.Value));
        return plan;
    }
    const auto began = std::chrono::steady_clock::now();
    TPlan plan;
    plan.Chosen.assign(options.size(), -1);
    auto finish = [&](bool optimal, Real bound) {
        plan.Figures = PlanFigures(options, plan.Chosen, targets);
        plan.Optimal = optimal;
        plan.Bound = optimal ? plan.Figures.Volume : std::max(bound, plan.Figures.Volume);
        plan.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        return plan;
    };

    // Each log's kept options, and the groups of logs alike.
    std::vector<std::vector<int>> kept(options.size());
    std::vector<Group> groups;
    {
        std::map<std::vector<OptionValue>, std::size_t> byValues;
        for (std::size_t l = 0; l < options.size(); ++l) {
            kept[l] = undominated(options[l], targets);
            if (kept[l].empty()) continue;
            std::vector<OptionValue> values;
            for (int i : kept[l]) {
                const TPlanOption& o = options[l][static_cast<std::size_t>(i)];
                OptionValue v;
                for (std::size_t k = 0; k < PlanKinds; ++k) v.Pieces[k] = std::min(o.Members[k], std::max(targets[k], 0));
                v.Volume = o.Volume;
                values.push_back(v);
            }
            const auto [at, added] = byValues.try_emplace(values, groups.size());
            if (added) groups.push_back(Group{std::move(values), {}});
            groups[at->second].Logs.push_back(l);
        }
    }

    // Each log by its largest volume: when that meets every target it is the plan.
    for (std::size_t l = 0; l < options.size(); ++l) {
        int best = -1;
        for (int i : kept[l])
            if (best < 0 || options[l][static_cast<std::size_t>(i)].Volume > options[l][static_cast<std::size_t>(best)].Volume)
                best = i;
        plan.Chosen[l] = best;
    }
    const TPlanFigures byVolume = PlanFigures(options, plan.Chosen, targets);
    if (byVolume.Shortfall == 0) return finish(true, byVolume.Volume);

    const Program program(groups, targets);
    // The pieces short of a solution, from its counts per option, written into its columns of
    // pieces short and largest share short, so that it starts the next round as it is.
    auto settle = [&](std::vector<double>& x) {
        std::array<std::int64_t, PlanKinds> pieces{};
        std::size_t c = 0;
        for (const Group& g : groups)
            for (const OptionValue& v : g.Values) {
                const std::int64_t n = std::llround(x[c++]);
                for (std::size_t k = 0; k < PlanKinds; ++k) pieces[k] += n * v.Pieces[k];
            }
        std::array<int, PlanKinds> shortBy{};
        double worst = 0.0;
        for (std::size_t k = 0; k < PlanKinds; ++k) {
            shortBy[k] = static_cast<int>(std::max<std::int64_t>(0, targets[k] - pieces[k]));
            x[static_cast<std::size_t>(program.shortColumn(static_cast<int>(k)))] = shortBy[k];
            if (shortBy[k] > 0) worst = std::max(worst, static_cast<double>(shortBy[k]) / targets[k]);
        }
        x[static_cast<std::size_t>(program.shareColumn())] = worst;
        return shortBy;
    };

    // The plan by volume as the program's first solution.
    std::vector<double> solution(static_cast<std::size_t>(program.columns()), 0.0);
    {
        std::size_t c = 0;
        for (const Group& g : groups) {
            std::size_t best = 0;
            for (std::size_t j = 1; j < g.Values.size(); ++j)
                if (g.Values[j].Volume > g.Values[best].Volume) best = j;
            solution[c + best] = static_cast<double>(g.Logs.size());
            c += g.Values.size();
        }
    }
    settle(solution);

    // The shares short, kind by kind from the furthest behind: the least largest share over the
    // kinds not yet placed, then for each of them in turn as the one at that share, the same
    // over the others. A share is set exactly by the pieces short of the kind at it, as whole
    // numbers, and every kind not yet placed is held to it. Each way of placing the kinds ends in
    // its caps of pieces short per kind and its shares in order; the least shares in order win.
    struct Leaf {
        std::vector<std::pair<std::int64_t, std::int64_t>> Shares;  // largest first, as fractions
        std::array<int, PlanKinds> Caps{};
        std::vector<double> Solution;
    };
    std::vector<Leaf> leaves;
    bool proved = true;
    auto lessShares = [](const std::vector<std::pair<std::int64_t, std::int64_t>>& a,
                         const std::vector<std::pair<std::int64_t, std::int64_t>>& b) {
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
            const std::int64_t l = a[i].first * b[i].second, r = b[i].first * a[i].second;
            if (l != r) return l < r;
        }
        return false;
    };
    auto sameShares = [&](const auto& a, const auto& b) { return !lessShares(a, b) && !lessShares(b, a); };
    std::function<void(std::array<int, PlanKinds>, std::array<bool, PlanKinds>, std::vector<std::pair<std::int64_t, std::int64_t>>,
                       const std::vector<double>&)>
        place = [&](std::array<int, PlanKinds> caps, std::array<bool, PlanKinds> open,
                    std::vector<std::pair<std::int64_t, std::int64_t>> shares, const std::vector<double>& start) {
            // A branch already behind the best found goes no further.
            if (!leaves.empty() && lessShares(leaves.front().Shares, shares)) return;
            const bool any = open[0] || open[1] || open[2];
            std::vector<double> x = start;
            std::array<int, PlanKinds> shortBy = settle(x);
            if (any) {
                const Program::Outcome round =
                    program.solve(Program::Aim::WorstShare, caps, std::int64_t{caps[0]} + caps[1] + caps[2], x, limits, open);
                if (!round.Found) return;
                x = round.Solution;
                shortBy = settle(x);
            }
            auto worstOf = [&](const std::array<int, PlanKinds>& by) {
                std::pair<std::int64_t, std::int64_t> w{0, 1};
                for (std::size_t k = 0; k < PlanKinds; ++k)
                    if (open[k] && by[k] * w.second > w.first * targets[k]) w = {by[k], targets[k]};
                return w;
            };
            auto [worstMissing, worstTarget] = worstOf(shortBy);
            // The search's own tolerance on the share (some 1e-5) is coarser than shares of
            // large targets lie apart: whether every open kind can be below the share found is
            // asked again in whole pieces, until it cannot.
            while (any && worstMissing > 0) {
                std::array<int, PlanKinds> below = caps;
                bool possible = true;
                for (std::size_t k = 0; k < PlanKinds; ++k) {
                    if (!open[k]) continue;
                    // Pieces short of kind k below worstMissing / worstTarget of its target.
                    const std::int64_t most = (worstMissing * targets[k] + worstTarget - 1) / worstTarget - 1;
                    if (most < 0) possible = false;
                    below[k] = static_cast<int>(std::min<std::int64_t>(below[k], most));
                }
                if (!possible) break;
                const Program::Outcome check =
                    program.solve(Program::Aim::Feasible, below, std::int64_t{below[0]} + below[1] + below[2], x, limits, open);
                if (!check.Found) {
                    proved = proved && check.None;
                    break;
                }
                x = check.Solution;
                shortBy = settle(x);
                std::tie(worstMissing, worstTarget) = worstOf(shortBy);
            }
            for (std::size_t k = 0; k < PlanKinds; ++k)
                if (open[k]) caps[k] = static_cast<int>(worstMissing * targets[k] / worstTarget);
            if (any) shares.emplace_back(worstMissing, worstTarget);
            // Every kind open meets its target: nothing is left to place.
            if (!any || worstMissing == 0) {
                while (shares.size() < static_cast<std::size_t>(PlanKinds)) shares.emplace_back(0, 1);
                if (!leaves.empty() && lessShares(shares, leaves.front().Shares)) leaves.clear();
                if (leaves.empty() || sameShares(shares, leaves.front().Shares)) leaves.push_back(Leaf{shares, caps, x});
                return;
            }
            for (std::size_t w = 0; w < PlanKinds; ++w) {
                if (!open[w]) continue;
                std::array<bool, PlanKinds> rest = open;
                rest[w] = false;
                place(caps, rest, shares, x);
            }
        };
    {
        std::array<int, PlanKinds> caps{};
        std::array<bool, PlanKinds> open{};
        for (std::size_t k = 0; k < PlanKinds; ++k) {
            caps[k] = std::max(0, targets[k]);
            open[k] = targets[k] > 0;
        }
        place(caps, open, {}, solution);
    }
    if (leaves.empty()) return finish(false, 0.0);  // cannot happen: the plan by volume is one

    // The most timber within the caps of each way the kinds can stand at those shares; the
    // ways that give the same caps are one.
    double bound = 0.0;
    bool first = true;
    Real bestVolume = 0.0;
    std::vector<std::array<int, PlanKinds>> tried;
    for (const Leaf& leaf : leaves) {
        if (std::find(tried.begin(), tried.end(), leaf.Caps) != tried.end()) continue;
        tried.push_back(leaf.Caps);
        const std::array<int, PlanKinds>& caps = leaf.Caps;
        const std::int64_t totalCap = std::int64_t{caps[0]} + caps[1] + caps[2];
        std::vector<double> x = leaf.Solution;
        double leafBound = std::numeric_limits<double>::infinity();
        bool volumeProved = false;
        // A short search first (none for FirstNodes 0): what it leaves open is most often
        // closed by counts in a moment.
        if (limits.FirstNodes > 0) {
            TPlanLimits brief = limits;
            brief.Nodes = std::min(limits.Nodes, limits.FirstNodes);
            const Program::Outcome round = program.solve(Program::Aim::Volume, caps, totalCap, x, brief);
            if (round.Found) {
                x = round.Solution;
                leafBound = round.Bound;
                volumeProved = round.Proved;
            }
        }
        if (!volumeProved) {
            settle(x);
            const CountSearch search = searchCounts(program, groups, x, targets, caps, totalCap, limits.Counts);
            if (search.Proved) {
                volumeProved = true;
                if (!search.Solution.empty()) x = search.Solution;
                leafBound = search.Bound / Program::VolumeScale;
            } else {
                leafBound = std::min(leafBound, search.Bound / Program::VolumeScale);
                const Program::Outcome round = program.solve(Program::Aim::Volume, caps, totalCap, x, limits);
                if (round.Found) {
                    x = round.Solution;
                    volumeProved = round.Proved;
                    leafBound = std::min(leafBound, round.Bound);
                }
            }
        }
        proved = proved && volumeProved;
        bound = std::max(bound, leafBound);
        Real volume = 0.0;
        {
            std::size_t c = 0;
            for (const Group& g : groups)
                for (const OptionValue& v : g.Values) volume += std::llround(x[c++]) * Program::volumeUnits(v.Volume);
        }
        if (first || volume > bestVolume) {
            first = false;
            bestVolume = volume;
            solution = x;
        }
    }

    // The counts per option of each group, handed out to its logs in their order.
    std::size_t c = 0;
    for (const Group& g : groups) {
        std::size_t next = 0;
        for (std::size_t j = 0; j < g.Values.size(); ++j, ++c) {
            const long n = std::lround(solution[c]);
            for (long i = 0; i < n && next < g.Logs.size(); ++i, ++next) {
                const std::size_t l = g.Logs[next];
                plan.Chosen[l] = kept[l][j];
            }
        }
    }
    return finish(proved, bound);
}

}  // namespace lumbrevia
