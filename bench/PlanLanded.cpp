#include "PlanLanded.h"

#include <algorithm>
#include <cmath>
#include <glpk.h>
#include <memory>
#include <stdexcept>

namespace lumbrevia::landed {

TPlanFigures PlanFigures(const std::vector<std::vector<TPlanOption>>& options, const std::vector<int>& chosen,
                         const TPlanTargets& targets)
{
    TPlanFigures f;
    for (std::size_t l = 0; l < options.size() && l < chosen.size(); ++l) {
        if (chosen[l] < 0) continue;
        const TPlanOption& o = options[l].at(static_cast<std::size_t>(chosen[l]));
        for (int k = 0; k < PlanKinds; ++k) f.Counts[static_cast<std::size_t>(k)] += o.Members[static_cast<std::size_t>(k)];
        f.Volume += o.Volume;
    }
    for (int k = 0; k < PlanKinds; ++k) {
        const int missing = targets[static_cast<std::size_t>(k)] - f.Counts[static_cast<std::size_t>(k)];
        if (missing > 0) f.Shortfall += missing;
    }
    return f;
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

struct ProblemDeleter {
    void operator()(glp_prob* p) const { glp_delete_prob(p); }
};

// Branch and bound stops after this many nodes, so that a hard batch ends the same way on every
// machine; the plan then is the best found and not proved optimal.
constexpr int NodeLimit = 200000;

void limitNodes(glp_tree* tree, void*)
{
    if (glp_ios_reason(tree) != GLP_ISELECT) return;
    int active = 0, current = 0, total = 0;
    glp_ios_tree_size(tree, &active, &current, &total);
    if (total > NodeLimit) glp_ios_terminate(tree);
}

// Solves the problem as it stands; true when the solution is proved optimal. found tells
// whether an integer solution exists at all.
bool solve(glp_prob* p, bool& found, int secondsLimit)
{
    glp_iocp parm;
    glp_init_iocp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    parm.presolve = GLP_ON;
    parm.mip_gap = 0.0;
    parm.tol_obj = 1e-10;
    parm.cb_func = limitNodes;
    // Gomory cuts close the gap the few fractional logs of a relaxation leave, on a day's batch
    // in a fraction of the nodes.
    parm.gmi_cuts = GLP_ON;
    if (secondsLimit > 0) parm.tm_lim = secondsLimit * 1000;
    const int rc = glp_intopt(p, &parm);
    const int status = glp_mip_status(p);
    found = status == GLP_OPT || status == GLP_FEAS;
    return rc == 0 && status == GLP_OPT;
}

void readChoice(glp_prob* p, const std::vector<std::pair<std::size_t, int>>& colOption, std::vector<int>& chosen)
{
    for (std::size_t c = 1; c < colOption.size(); ++c)
        if (glp_mip_col_val(p, static_cast<int>(c)) > 0.5) chosen[colOption[c].first] = colOption[c].second;
}

}  // namespace

TPlan PlanBatch(const std::vector<std::vector<TPlanOption>>& options, const TPlanTargets& targets, int secondsLimit)
{
    TPlan plan;
    plan.Chosen.assign(options.size(), -1);

    // The columns: one binary per kept option of each log, then one shortfall per kind.
    std::vector<std::vector<int>> kept(options.size());
    std::size_t columns = 0;
    for (std::size_t l = 0; l < options.size(); ++l) {
        kept[l] = undominated(options[l], targets);
        columns += kept[l].size();
    }

    // Each log by its largest volume: when that meets every target it is the plan.
    for (std::size_t l = 0; l < options.size(); ++l) {
        int best = -1;
        for (int i : kept[l])
            if (best < 0 || options[l][static_cast<std::size_t>(i)].Volume > options[l][static_cast<std::size_t>(best)].Volume)
                best = i;
        plan.Chosen[l] = best;
    }
    plan.Figures = PlanFigures(options, plan.Chosen, targets);
    if (plan.Figures.Shortfall == 0) {
        plan.Optimal = true;
        return plan;
    }

    std::unique_ptr<glp_prob, ProblemDeleter> prob(glp_create_prob());
    glp_prob* p = prob.get();
    glp_term_out(GLP_OFF);

    int logRows = 0;
    for (const auto& k : kept)
        if (!k.empty()) ++logRows;
    const int kindRow0 = logRows + 1;
    glp_add_rows(p, logRows + PlanKinds + 1);
    glp_add_cols(p, static_cast<int>(columns) + PlanKinds);
    const int shortCol0 = static_cast<int>(columns) + 1;

    // Sparse matrix, 1-based as GLPK takes it.
    std::vector<int> ia{0}, ja{0};
    std::vector<double> ar{0.0};
    std::vector<std::pair<std::size_t, int>> colOption(columns + 1);
    int col = 0, row = 0;
    for (std::size_t l = 0; l < options.size(); ++l) {
        if (kept[l].empty()) continue;
        ++row;
        glp_set_row_bnds(p, row, GLP_FX, 1.0, 1.0);  // exactly one option per log
        for (int i : kept[l]) {
            ++col;
            colOption[static_cast<std::size_t>(col)] = {l, i};
            glp_set_col_kind(p, col, GLP_BV);
            ia.push_back(row);
            ja.push_back(col);
            ar.push_back(1.0);
            const TPlanOption& o = options[l][static_cast<std::size_t>(i)];
            for (int k = 0; k < PlanKinds; ++k) {
                const int m = o.Members[static_cast<std::size_t>(k)];
                if (m == 0) continue;
                ia.push_back(kindRow0 + k);
                ja.push_back(col);
                ar.push_back(m);
            }
        }
    }
    // Pieces of kind k plus its shortfall reach the target; the shortfall is never negative.
    for (int k = 0; k < PlanKinds; ++k) {
        const int t = std::max(targets[static_cast<std::size_t>(k)], 0);
        glp_set_row_bnds(p, kindRow0 + k, GLP_LO, t, 0.0);
        glp_set_col_kind(p, shortCol0 + k, GLP_IV);
        glp_set_col_bnds(p, shortCol0 + k, t > 0 ? GLP_DB : GLP_FX, 0.0, t);
        ia.push_back(kindRow0 + k);
        ja.push_back(shortCol0 + k);
        ar.push_back(1.0);
    }
    // The total shortfall, bounded in the second round.
    const int totalRow = kindRow0 + PlanKinds;
    glp_set_row_bnds(p, totalRow, GLP_FR, 0.0, 0.0);
    for (int k = 0; k < PlanKinds; ++k) {
        ia.push_back(totalRow);
        ja.push_back(shortCol0 + k);
        ar.push_back(1.0);
    }
    glp_load_matrix(p, static_cast<int>(ia.size()) - 1, ia.data(), ja.data(), ar.data());

    // First round: the least total shortfall.
    glp_set_obj_dir(p, GLP_MIN);
    for (int k = 0; k < PlanKinds; ++k) glp_set_obj_coef(p, shortCol0 + k, 1.0);
    bool found = false;
    bool optimal = solve(p, found, secondsLimit);
    if (!found) return plan;  // cannot happen with at least one option per log; keep the volume plan
    const double least = std::round(glp_mip_obj_val(p));
    readChoice(p, colOption, plan.Chosen);

    // Second round: the most timber at that shortfall.
    glp_set_row_bnds(p, totalRow, GLP_UP, 0.0, least);
    glp_set_obj_dir(p, GLP_MAX);
    for (int k = 0; k < PlanKinds; ++k) glp_set_obj_coef(p, shortCol0 + k, 0.0);
    for (int c = 1; c <= static_cast<int>(columns); ++c) {
        const auto [l, i] = colOption[static_cast<std::size_t>(c)];
        glp_set_obj_coef(p, c, options[l][static_cast<std::size_t>(i)].Volume);
    }
    bool found2 = false;
    optimal = solve(p, found2, secondsLimit) && optimal;
    plan.Optimal = optimal && found2;
    if (found2) readChoice(p, colOption, plan.Chosen);
    plan.Figures = PlanFigures(options, plan.Chosen, targets);
    return plan;
}

}  // namespace lumbrevia::landed
