// Builds the default-pattern table Lumbrevia.ptn with the column optimiser, and the pages that
// let a mill engineer look it over: the yield table (patterns.md) and the contact sheet of all
// patterns (patterns.png).
//
//   lumbrevia-make-patterns --data DIR --docs DIR [--jobs N]
//
// Every cell of the table (diameter class K 24..60 and every combination of conditions a
// pattern can carry) gets the optimiser's best layout in the circle of the class; the table
// then takes, one by one, the cell that most improves what the mills get: for every class and
// every combination the settings panel allows, the pattern that selection finds on an ideal
// round log of that class, with the shipped settings and relaxation order.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "core/Arith.h"
#include "core/Format.h"
#include "files/PatternFile.h"
#include "files/Settings.h"
#include "generation/Common.h"
#include "generation/SawingRule.h"
#include "optimisation/ColumnOptimiser.h"
#include "optimisation/LogOptimiser.h"
#include "pipeline/Generate.h"
#include "pipeline/StartUp.h"
#include "plot/Canvas.h"
#include "plot/XYImage.h"
#include "render/QtCanvas.h"
#include "selection/SelectPattern.h"

using namespace lumbrevia;

namespace {

constexpr int MinK = 24, MaxK = 60;
constexpr int MinRotatingK = 43;  // the settings panel offers rotating sawing from 43 cm on
constexpr int TableSize = 255;    // entry 255 is the generator's
const char* const KanwaNames[5] = {"平角", "回し挽き", "心持ち", "正角込み", "径級(-1cm)"};

// The lumber the table is made for: sawn 130 mm wide, 2.5 mm kerf, finished 120 mm.
TZaishu lumberSizes()
{
    // The first pair of each row is the second pair plus the 2.5 mm kerf: 130 + 2.5 = 132.5 and
    // 255 + 2.5 = 257.5. A change of kerf or sawn size must be made in both pairs.
    // DeriveComposites is called last, when the three sizes and the spacing are in place.
    TZaishu z;
    z[0] = {132.5, 132.5, 130.0, 130.0, 120.0, 120.0, 0.0};
    z[1] = {132.5, 257.5, 130.0, 255.0, 120.0, 240.0, 0.0};
    z[2] = {132.5, 287.5, 130.0, 285.0, 120.0, 270.0, 0.0};
    z[-2].spc = 12.5;
    DeriveComposites(z);
    return z;
}

// Codes shared by cells and users: Yusen is 0 for squares, 1 for the 240 mm beam, 2 for the 270 mm
// beam; Komi and Maw are switches; Shin is 0 for no member on the pith, 1 for a square, 2 for a
// beam. Shin 3, either of them, occurs only in what a user asks for. The ordering lets the
// conditions serve as part of a map key.
struct Conditions {
    int Yusen = 0, Komi = 0, Shin = 0, Maw = 0;
    auto tie() const { return std::tie(Yusen, Komi, Shin, Maw); }
    bool operator<(const Conditions& o) const { return tie() < o.tie(); }
};

// The conditions a pattern can carry: squares only with square priority; a flat-beam pattern
// holds its beam and, with 正角込み, squares; the pith in a square needs squares in it.
std::vector<Conditions> patternConditions(int K)
{
    // Each value of m adds 2 + 2 × 5 = 12 combinations, so a class below 43 has 12 cells and a
    // class from 43 on has 24.
    std::vector<Conditions> out;
    for (int m = 0; m <= (K >= MinRotatingK ? 1 : 0); ++m) {
        out.push_back({0, 0, 0, m});
        out.push_back({0, 0, 1, m});
        for (int y = 1; y <= 2; ++y) {
            out.push_back({y, 0, 0, m});
            out.push_back({y, 0, 2, m});
            out.push_back({y, 1, 0, m});
            out.push_back({y, 1, 1, m});
            out.push_back({y, 1, 2, m});
        }
    }
    return out;
}

// What the settings panel allows the user to ask for.
std::vector<Conditions> userConditions()
{
    // Gives 2 + 2 × 6 = 14 combinations for each value of m, 28 in all, whatever the class. A beam
    // user without mixed squares has no choice of a square on the pith, so Shin 1 and 3 come up
    // only with Komi 1.
    std::vector<Conditions> out;
    for (int m = 0; m <= 1; ++m) {
        out.push_back({0, 0, 0, m});
        out.push_back({0, 0, 1, m});
        for (int y = 1; y <= 2; ++y) {
            out.push_back({y, 0, 0, m});
            out.push_back({y, 0, 2, m});
            for (int s = 0; s <= 3; ++s) out.push_back({y, 1, s, m});
        }
    }
    return out;
}

// A pattern that keeps the pith free suits every user. Otherwise the kinds must agree, or the user
// must have asked for 3: user 3 takes patterns 0, 1 and 2, user 1 takes only 0 and 1.
bool pithAllowed(int user, int pattern) { return pattern == 0 || user == pattern || (user == 3 && pattern > 0); }

// One class with one set of conditions, and the best layout found for it. Where layout.Found is
// false, bound, yield and share stay 0 and ptn stays empty, so readers test Found first. The table
// is later a list of pointers to cells, so the vector that holds them must not grow or be
// reordered after the choice.
struct Cell {
    int K = 0;
    Conditions c;
    LayoutResult layout;
    Real bound = 0.0;
    Real yield = 0.0;  // % of the class circle
    Real share = 0.0;  // % of the bound
    TPtn ptn;
};

// K is in centimetres and the result in mm², hence the factor 100: K = 40 gives 1256.6 cm², or
// about 125,664 mm².
Real circleArea(int K) { return static_cast<Real>(K) * K * Pi / 4 * 100; }

TPtn toPattern(const Cell& cell, const TZaishu& z)
{
    TPtn p;
    p.Keikyu = cell.K;
    p.Joken.YusenZaishu = cell.c.Yusen;
    p.Joken.Komi = cell.c.Komi;
    p.Joken.Shinmochi = cell.c.Shin;
    p.Joken.Mawashi = cell.c.Maw;
    p.BuzaiNum = static_cast<int>(cell.layout.Members.size());
    for (std::size_t i = 0; i < cell.layout.Members.size(); ++i) {
        p.Buzai[i] = cell.layout.Members[i];
        ++p.ZaishuNum[static_cast<std::size_t>(p.Buzai[i].Zaishu)];
    }
    p.ShinDir = PithDirection(cell.layout.Members, z, {0.0, 0.0}, PithMargin);
    return p;
}

// A member's enlarged rectangle holds the class centre: it stands where the pith rule asks its
// kind to be allowed to hold the pith.
bool holdsCentre(const TZaishu& z, const TBuzai& m)
{
    return !ClearOfPiths(BoxOf(z, m.Zaishu, m.Muki, m.X, m.Y), {{0.0, 0.0}});
}

// A measured log's pith never lies exactly where the drawing centres a pattern: the inscribed
// centre is found to a fraction of a millimetre (even a round log's lies some thousandths off its
// pith), and a member standing exactly at the margin from the class centre would be passed over
// on every real log. The table's members that may not hold the pith keep off the whole square of
// PatternPithSpread either side of the centre: off its four corners, which for rectangles as
// large as a member's enlarged one is off the square.
constexpr Real PatternPithSpread = 0.5;
const std::vector<TAxis>& patternPiths()
{
    static const std::vector<TAxis> piths = {{-PatternPithSpread, -PatternPithSpread},
                                             {PatternPithSpread, -PatternPithSpread},
                                             {-PatternPithSpread, PatternPithSpread},
                                             {PatternPithSpread, PatternPithSpread}};
    return piths;
}

// Whether the layout, shifted by (dx, dy), still lies in the circle and keeps the pith rule.
bool shiftKeepsRules(const std::vector<TBuzai>& members, const TZaishu& z, Real radius, int shin, Real dx, Real dy)
{
    for (const TBuzai& m : members) {
        const MemberBox b = BoxOf(z, m.Zaishu, m.Muki, m.X + dx, m.Y + dy);
        for (Real x : {b.X0, b.X1})
            for (Real y : {b.Y0, b.Y1})
                if (x * x + y * y > radius * radius) return false;
        if (!PithAllowed(b, m.Zaishu, shin, patternPiths())) return false;
    }
    return true;
}

// Of the shifts of a 心持ち layout on the grid that keep its rules, the one that brings the
// centre of the holder nearest the pith closest to it, along x and then along y: the pith as
// far inside a member as the layout allows.
void centreHolder(std::vector<TBuzai>& members, const TZaishu& z, Real radius, int shin, Real grid)
{
    const TBuzai* holder = nullptr;
    for (const TBuzai& m : members)
        if (KindMayHoldPith(m.Zaishu, shin) && holdsCentre(z, m) &&
            (!holder || std::hypot(m.X, m.Y) < std::hypot(holder->X, holder->Y)))
            holder = &m;
    if (!holder) return;
    Real dx = 0, dy = 0;
    for (int axis = 0; axis < 2; ++axis) {
        const Real want = -(axis == 0 ? holder->X : holder->Y);
        const int steps = static_cast<int>(std::fabs(want) / grid + 0.5);
        const int dir = want < 0 ? -1 : 1;
        int best = 0;
        for (int k = 1; k <= steps; ++k) {
            const Real d = dir * k * grid;
            if (!shiftKeepsRules(members, z, radius, shin, axis == 0 ? d : dx, axis == 0 ? 0.0 : d)) break;
            best = k;
        }
        (axis == 0 ? dx : dy) = dir * best * grid;
    }
    for (TBuzai& m : members) {
        m.X += dx;
        m.Y += dy;
    }
}

void optimiseCells(std::vector<Cell>& cells, const TZaishu& z, int jobs)
{
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < cells.size();) {
            Cell& cell = cells[i];
            LayoutRules rules;
            rules.Yusen = cell.c.Yusen;
            rules.Komi = cell.c.Komi;
            rules.Mawashi = cell.c.Maw;
            // The program's pith rule at the class centre: 心去り keeps every member's enlarged
            // rectangle off it; 心持ち lets the kind it names (squares, or the priority beam)
            // stand anywhere, as many as fit, and keeps the other kind off.
            rules.Pith = {0.0, 0.0};
            ApplyPithRule(rules, cell.c.Shin, patternPiths());
            const CircleRegion circle(5.0 * cell.K);
            cell.layout = OptimiseLayout(circle, z, rules);
            if (!cell.layout.Found) continue;
            if (cell.layout.Members.size() > static_cast<std::size_t>(MaxBuzai))
                throw std::runtime_error("a layout of more than 20 members");
            if (cell.c.Shin > 0) {
                // A 心持ち pattern is one whose member of the named kind holds the centre; a best
                // layout that holds it with none is a 心去り one, which that cell has already.
                bool holds = false;
                for (const TBuzai& m : cell.layout.Members) holds = holds || (KindMayHoldPith(m.Zaishu, cell.c.Shin) && holdsCentre(z, m));
                if (!holds) {
                    cell.layout.Found = false;
                    continue;
                }
                centreHolder(cell.layout.Members, z, 5.0 * cell.K, cell.c.Shin, rules.Grid);
            }
            // Every bound holds for every position; a finer grid gives a tighter one. Where the
            // layout stays below it, try the finer ones and keep the lowest. A 心持ち cell's
            // members of the named kind may stand across the centre, which the bound does not
            // follow: it is bounded by the layouts without any pith rule.
            if (rules.ClearExempt >= 0) rules.ClearOf = std::vector<TAxis>{};
            cell.bound = LayoutBound(circle, z, rules, cell.layout.HasPriority);
            for (Real grid : {0.125, 0.0625}) {
                if (cell.layout.Area >= cell.bound * 0.9995) break;
                LayoutRules finer = rules;
                finer.Grid = grid;
                cell.bound = std::min(cell.bound, LayoutBound(circle, z, finer, cell.layout.HasPriority));
            }
            cell.yield = cell.layout.Area / circleArea(cell.K) * 100;
            cell.share = cell.bound > 0 ? cell.layout.Area / cell.bound * 100 : 0.0;
            cell.ptn = toPattern(cell, z);
        }
    };
    std::vector<std::thread> threads;
    for (int j = 0; j < jobs; ++j) threads.emplace_back(work);
    for (auto& t : threads) t.join();
}

// An ideal round log whose selection diameter is K: effective diameter with the wane allowance
// exactly 10·K mm, both ends the circle of the class.
TLog idealLog(int K)
{
    // With LNum 1 the log has just the sections 0 and 1, its two ends.
    TLog log;
    log.LNum = 1;
    const Real r = 5.0 * K;
    for (int s = 0; s <= 1; ++s) {
        TDanmen& d = log.Danmen[static_cast<std::size_t>(s)];
        // Points 1 to 36 stand at steps of 10° from the +x axis, and point 37 repeats point 1 so
        // that the outline closes.
        for (int i = 1; i <= 36; ++i) {
            const Real a = (i - 1) * 10.0 / 180.0 * Pi;
            d[static_cast<std::size_t>(i)] = {r * std::cos(a), r * std::sin(a)};
        }
        d[37] = d[1];
    }
    // KeiV is the same diameter with a 5 % allowance taken off: for K = 40, KeiVAlw is 400 and
    // KeiV about 380.95. The 5 % is fixed here and does not follow the settings that Selector
    // reads.
    log.KeiVAlw = 10.0 * K;
    log.KeiV = log.KeiVAlw / 1.05;
    log.Keikyu = K;
    return log;
}

// What selection gives a user on an ideal log.
struct Outcome {
    int pattern = -1;  // index into the table given
    Real yield = 0.0;
    std::string relaxed;  // the relaxations applied, as the field shows them
    int severe = 0;       // pith, mixed squares or the smaller class given up
    bool otherKind = false;  // the pattern's priority kind is not the user's
};

class Selector {
public:
    Selector(const TZaishu& z, const TSettingsFile& settings) : z_(z), patterns_(std::make_unique<TPatterns>())
    {
        patterns_->Kanwa = settings.Kanwa;
        patterns_->SelectedNo = 1;
        byYield_ = settings.Panel[6] != 0;
        wane_ = settings.Panel[4];
    }

    // table: the patterns in file order.
    Outcome select(const std::vector<const TPtn*>& table, int K, const Conditions& u)
    {
        TPatterns& p = *patterns_;
        p.Num = static_cast<int>(table.size());
        for (std::size_t i = 0; i < table.size(); ++i) p.Pattern[i] = *table[i];
        const TLog log = idealLog(K);
        TJoken j;
        j.YusenZaishu = u.Yusen;
        j.Komi = u.Komi;
        j.Shinmochi = u.Shin;
        j.Mawashi = u.Maw;
        j.MarumiAlw = wane_;
        // The table's patterns keep the sawing rule on their class circle (checked above).
        const SelectionResult r = SelectPattern(log, p, z_, j, byYield_, EveryPatternFits);
        Outcome o;
        o.pattern = r.Selected;
        const std::string label = " 緩和条件：";
        o.relaxed = r.KanwaEdt.substr(std::min(r.KanwaEdt.size(), label.size()));
        if (o.relaxed == " なし") o.relaxed.clear();
        for (const char* s : {"心持", "込み", "径級"}) o.severe += o.relaxed.find(s) != std::string::npos ? 1 : 0;
        if (r.Selected >= 0) {
            const TPtn& chosen = *table[static_cast<std::size_t>(r.Selected)];
            o.yield = PatternYield(log, z_, chosen).ofClass;
            o.otherKind = chosen.Joken.YusenZaishu != u.Yusen;
        }
        return o;
    }

private:
    const TZaishu& z_;
    std::unique_ptr<TPatterns> patterns_;
    bool byYield_ = true;
    int wane_ = 5;
};

// The weights rank the outcomes in steps. Any pattern beats none, since even three severe
// relaxations and the wrong kind leave 6950. One severe relaxation outweighs kind and yield
// together, and the wrong kind costs as much as 50 points of yield. A 70 % pattern of the user's
// own kind scores 10,070, a 75 % one of another kind 10,025, and an 80 % one after a severe
// relaxation 9,080.
Real score(const Outcome& o)
{
    if (o.pattern < 0) return 0.0;
    return 10000.0 - 1000.0 * o.severe - (o.otherKind ? 50.0 : 0.0) + o.yield;
}

// File order: by class; within a class square priority, then 平角27, then 平角24. Selection shows,
// of candidates of equal yield, the one further down the file: a user of the default priority
// 平角24 whom a relaxation lets see 平角27 patterns too gets his own kind where both are alike.
bool fileOrder(const Cell* a, const Cell* b)
{
    // No two cells share class and conditions, so no two keys are equal and the sorted order is
    // the same on every run.
    auto key = [](const Cell* c) {
        const int kind = c->c.Yusen == 0 ? 0 : (c->c.Yusen == 2 ? 1 : 2);
        return std::make_tuple(c->K, kind, c->c.Komi, c->c.Shin, c->c.Maw);
    };
    return key(a) < key(b);
}

// The cells chosen so far, at the classes a user of class K can reach (K and K − 1).
std::vector<const TPtn*> tableFor(const std::vector<const Cell*>& chosen, int K, const Cell* extra)
{
    // Class K − 1 belongs in because the relaxation of the diameter class steps down by 1 cm.
    // Leaving the other classes out keeps each trial selection small.
    std::vector<const Cell*> c;
    for (const Cell* x : chosen)
        if (x->K == K || x->K == K - 1) c.push_back(x);
    // The extra cell is only tried: it joins this table but not the chosen ones. Sorting after it
    // is added puts it where it would stand in the file, so that ties fall as they will in the
    // finished table.
    if (extra && (extra->K == K || extra->K == K - 1)) c.push_back(extra);
    std::sort(c.begin(), c.end(), fileOrder);
    std::vector<const TPtn*> out;
    for (const Cell* x : c) out.push_back(&x->ptn);
    return out;
}

// Sums the scores of all 28 user combinations at one class, each combination with the same weight.
// Classes above MaxK count 0, so a cell of class 60 is judged by the users of class 60 alone.
Real classScore(Selector& sel, const std::vector<const Cell*>& chosen, int K, const Cell* extra)
{
    if (K > MaxK) return 0.0;
    const auto table = tableFor(chosen, K, extra);
    Real s = 0.0;
    for (const Conditions& u : userConditions()) s += score(sel.select(table, K, u));
    return s;
}

// Greedy: add the cell that raises the mills' outcome most, until the table is full or no
// cell helps. A cell of class K changes what users of K and K + 1 get.
std::vector<const Cell*> chooseTable(const std::vector<Cell>& cells, Selector& sel)
{
    std::vector<const Cell*> chosen;
    std::vector<const Cell*> open;
    for (const Cell& c : cells)
        if (c.layout.Found) open.push_back(&c);
    std::map<int, Real> base;
    // base holds the score of each class with the table chosen so far. It runs one class past MaxK
    // because gainOf also looks up K + 1, which is 61 for the last class and stays 0.
    for (int K = MinK; K <= MaxK + 1; ++K) base[K] = classScore(sel, chosen, K, nullptr);
    std::map<const Cell*, Real> gain;
    // The gain is the rise in score at the two classes the cell can reach. A cell that gives one
    // user of class K a first pattern of 70 %, of his own kind and with nothing severe relaxed,
    // and alters nothing else, gains 10,070. Filling such gaps therefore comes well before
    // improving yields.
    auto gainOf = [&](const Cell* c) {
        return classScore(sel, chosen, c->K, c) - base[c->K] + classScore(sel, chosen, c->K + 1, c) - base[c->K + 1];
    };
    for (const Cell* c : open) gain[c] = gainOf(c);
    while (static_cast<int>(chosen.size()) < TableSize && !open.empty()) {
        // Equal gains go to the cell earlier in file order, so the choice does not hang on the
        // order of the open list.
        auto best = open.begin();
        for (auto it = open.begin(); it != open.end(); ++it)
            if (gain[*it] > gain[*best] || (gain[*it] == gain[*best] && fileOrder(*it, *best))) best = it;
        // No remaining cell improves the total, so the table may end with fewer than TableSize
        // patterns.
        if (gain[*best] <= 0.0) break;
        // The pointer is saved first because erase makes the iterator invalid.
        const Cell* pick = *best;
        open.erase(best);
        chosen.push_back(pick);
        // base must be brought up to date before the gains below are worked out, since gainOf
        // subtracts it.
        for (int K : {pick->K, pick->K + 1}) base[K] = classScore(sel, chosen, K, nullptr);
        // A cell of class K touches K and K + 1, so two cells share a class only when their own
        // classes differ by at most 1. After a pick of class 40 the cells of 39, 40 and 41 are
        // scored again, and all other gains still hold.
        for (const Cell* c : open)
            if (std::abs(c->K - pick->K) <= 1) gain[c] = gainOf(c);
    }
    // The cells were added in order of gain. From here on a pattern's place in this list is its
    // number in the file, the tables and the contact sheet.
    std::sort(chosen.begin(), chosen.end(), fileOrder);
    return chosen;
}

// For pattern conditions only: shin has three names, and a user's Shin of 3 would read past them.
// userName has the fourth.
std::string conditionName(const Conditions& c)
{
    static const char* yusen[] = {"正角", "平角24", "平角27"};
    static const char* shin[] = {"心去り", "正角心持ち", "平角心持ち"};
    std::string s = std::string(yusen[c.Yusen]) + "優先";
    if (c.Komi) s += " 正角込み";
    s += std::string(" ") + shin[c.Shin];
    if (c.Maw) s += " 回し挽き";
    return s;
}

// The column heads of the yield table and the captions of the contact sheet. Conditions {1, 1, 2,
// 1} give 平24込平心回.
std::string shortName(const Conditions& c)
{
    static const char* yusen[] = {"正", "平24", "平27"};
    std::string s = yusen[c.Yusen];
    if (c.Komi) s += "込";
    s += c.Shin == 0 ? "去" : c.Shin == 1 ? "正心" : "平心";
    if (c.Maw) s += "回";
    return s;
}

std::string userName(const Conditions& c)
{
    static const char* yusen[] = {"正角", "平角24", "平角27"};
    static const char* shin[] = {"不可", "正角", "平角", "両方"};
    return std::string(yusen[c.Yusen]) + (c.Komi ? " 込み" : "") + " 心持ち" + shin[c.Shin] + (c.Maw ? " 回し" : "");
}

PatternFileText fileText(const std::vector<const Cell*>& table)
{
    PatternFileText t;
    t.Head = {
        "Lumbrevia 既定の木取りパターン (カラマツ大径材, 径級 24～60cm)",
        "lumbrevia-make-patterns (make patterns) が列配置の最適化で作成. 作り直すと上書きされます.",
        "1～12行目と16～29行目は説明で, 読み込み時には読み飛ばします.",
        "[ 材種の寸法 ] 13～15行目, 1行に1材種, 数値はmm:",
        "  1列目  材種番号 (0:正角, 1:平角24cm, 2:平角27cm)",
        "  2列目  ts  x方向のピッチ (製材幅 t + 鋸幅 2.5)",
        "  3列目  bs  y方向のピッチ (製材長 b + 鋸幅 2.5)",
        "  4列目  t   製材寸法の幅 (向き0でx方向)",
        "  5列目  b   製材寸法の長さ (向き0でy方向)",
        "  6列目  t1  仕上げ寸法の幅",
        "  7列目  b1  仕上げ寸法の長さ",
        "材種  ts  bs  t  b  t1  b1",
    };
    t.Middle = {
        "",
        "[ 既定の木取りパターン ] 30行目からファイルの終わりまで. 1パターンは見出し1行と部材の行:",
        "  見出し行: 径級  心方向  優先材種  正角込み  心持ち  回し挽き  部材数",
        "    径級     有効径(丸身許容を含む)のcm値と照合する径級 (cm); 部材は径級の円の中",
        "    心方向   原木の髄心を置きたい方向 (度, +xから反時計回り); 原木回転でこの向きへ回す",
        "    優先材種 0:正角, 1:平角24cm, 2:平角27cm      正角込み 0:なし, 1:正角を含む",
        "    心持ち   0:心去り (四方に12.5mm広げた部材が中心を含まない), 1:正角心持ち, 2:平角心持ち",
        "    回し挽き 0:通常挽き, 1:回し挽き (最初の列と, 90度回した部材の行)",
        "  部材の行: 材種  向き  X  Y  (部材数だけ, 1行に1部材, 5列目以降は注釈)",
        "    X, Y 部材中心の位置 (mm, 有効径の内接円中心から, xは右, yは上)",
        "  部材は鋸断の順: 通常挽きは右の列から左へ, 列の中は上から下へ;",
        "  回し挽きは最初(右端)の列の後, 上の行から下へ, 行の中は右から左へ.",
        "  注釈: 歩留り = 径級の円に対する製材面積; 上限比 = 同じ配置族の上限に対する割合.",
        "径級 心方向 優先 込み 心持 回し 部材数",
    };
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Cell& c = *table[i];
        t.Notes.push_back("No." + std::to_string(i) + " 径級" + std::to_string(c.K) + "cm " + conditionName(c.c) + " 歩留り" +
                          Format("%.1f", c.yield) + "% 上限比" + Format("%.1f", c.share) + "%");
    }
    return t;
}

// What the generator makes for the same ideal log and conditions, beside what selection gives,
// both as the program computes them (the yield of the class circle of the log).
struct Comparison {
    // A yield of 0 means that side gave no pattern.
    Real selected = 0.0;
    Real generated = 0.0;
    bool generatedOk = false;
    std::string reason;  // why a generated pattern that beats the table is not one the table may hold
};

std::string idealLogText(int K, Real wane)
{
    // A round log, alike at both ends and without bow, whose effective diameter with the wane
    // allowance lies 2 mm above K whole centimetres.
    const Real r = (10.0 * K + 2) / (1 + wane / 100) / 2;
    // The third line holds bow, position of the bow and length, followed by two blocks of 36
    // radii, six to a line. For K = 40 and an allowance of 5 % the radius is 402 / 1.05 / 2 =
    // 191.43 mm, which the allowance widens back to a diameter of 402 mm. The 2 mm to spare keep
    // rounding from dropping the log into class 39.
    std::string s = "ideal round log\r\n\r\n0 1700 3650\r\ntop end\r\n";
    for (int end = 0; end < 2; ++end) {
        for (int i = 0; i < 36; ++i) s += ExactNumber(r) + ((i + 1) % 6 == 0 ? "\r\n" : " ");
        if (end == 0) s += "butt end\r\n";
    }
    return s;
}

// The rules of the table that a generated pattern breaks, if any.
std::string brokenRules(const TPtn& p, const TZaishu& z, int K, const Conditions& u)
{
    std::vector<std::string> broken;
    const Real r = 5.0 * K;
    bool outside = false, nearPith = false;
    for (int i = 0; i < p.BuzaiNum; ++i) {
        const TBuzai& m = p.Buzai[static_cast<std::size_t>(i)];
        Real w = z[m.Zaishu].t, h = z[m.Zaishu].b;
        if (m.Muki == 1) std::swap(w, h);
        const Real x0 = m.X - w / 2, x1 = m.X + w / 2, y0 = m.Y - h / 2, y1 = m.Y + h / 2;
        for (Real x : {x0, x1})
            for (Real y : {y0, y1}) outside = outside || x * x + y * y > r * r;
        const Real dx = std::max({x0, 0.0, -x1}), dy = std::max({y0, 0.0, -y1});
        const Real depth = std::min({-x0, x1, -y0, y1});
        const bool allowed = KindMayHoldPith(m.Zaishu, u.Shin);
        if (std::hypot(dx, dy) < PithMargin && !(allowed && depth >= PithMargin)) nearPith = true;
    }
    if (outside) broken.push_back("members beyond the class circle (the generator's outline is the log widened by the wane allowance)");
    if (nearPith) broken.push_back("a member within 12.5 mm of the pith that may not hold it");
    std::string s;
    for (const std::string& b : broken) s += (s.empty() ? "" : "; ") + b;
    return s.empty() ? "none of the table's rules broken" : s;
}

std::map<std::pair<int, Conditions>, Comparison> compareWithGenerator(const std::filesystem::path& data, const TZaishu& z)
{
    // Runs the program's whole pipeline for every class and user combination, 37 × 28 = 1036 runs,
    // on log files written for the purpose. StartUp is given the pattern file in the data folder,
    // so the new table has to be written there before this is called. Any failure is thrown and
    // ends the tool.
    std::map<std::pair<int, Conditions>, Comparison> out;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "lumbrevia-make-patterns";
    std::filesystem::create_directories(dir);
    auto records = std::make_unique<TKidoriRecords>();
    TKidoriView view;
    TKidoriControls controls;
    // The file names are simply appended to this string below, so it needs its trailing separator.
    const std::string execDir = WithSeparator(std::filesystem::absolute(data).string());
    {
        SettingsHandler handler(controls.Panel, records->SetJoken, &records->Log);
        const StartUpResult started = StartUp(*records, handler, execDir, execDir + SettingsFileName, execDir + PatternFileName);
        if (!started.ok) throw std::runtime_error(started.message);
    }
    // Kept as a clean copy and put back before each run, so that nothing a run or an earlier
    // combination changed in the panel carries over.
    const TSettingPanel shipped = controls.Panel;
    const Real wane = std::stod(shipped.MarumiEdt);
    NullCanvas canvas(494, 417);
    TXYImage image(canvas);
    for (int K = MinK; K <= MaxK; ++K) {
        const std::filesystem::path file = dir / ("ideal" + std::to_string(K) + ".dat");
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // RunGeneration opens it.
        std::ofstream(file, std::ios::binary) << idealLogText(K, wane);
        for (const Conditions& u : userConditions()) {
            controls.Panel = shipped;
            controls.Panel.YusenZRG = u.Yusen;
            controls.Panel.KomiCB = u.Komi == 1;
            controls.Panel.ShinmochiRG = u.Shin;
            controls.Panel.MawashiCB = u.Maw == 1;
            // The same starting choice as in Selector, so that both ask for the first candidate.
            records->Patterns.SelectedNo = 1;
            records->Log.FilePath = file.string();
            const GenerationRun run = RunGeneration(*records, view, controls, nullptr, image);
            Comparison c;
            // A log that landed in another class would set yields of different circles side by
            // side, so the run stops here.
            if (run.Display.Selection && run.Display.Selection->K != K)
                throw std::runtime_error("the ideal log of class " + std::to_string(K) + " is of another class");
            const int sel = run.Display.Selection ? run.Display.Selection->Selected : -1;
            if (sel >= 0) c.selected = PatternYield(records->Log, z, records->Patterns.Pattern[static_cast<std::size_t>(sel)]).ofClass;
            // The generator leaves its result in the work entry, apart from the table's patterns.
            // An empty one counts as no pattern even when the run reports success.
            const TPtn& work = records->Patterns.Pattern[WorkPattern];
            c.generatedOk = run.Generation && run.Generation->Ok && work.BuzaiNum > 0;
            if (c.generatedOk) c.generated = PatternYield(records->Log, z, work).ofClass;
            // The small margin keeps a rounding difference between equal yields from counting as a
            // win.
            if (c.generatedOk && c.generated > c.selected + 1e-9) c.reason = brokenRules(work, z, K, u);
            out[{K, u}] = c;
        }
        std::filesystem::remove(file);
    }
    // This call removes only an empty folder, which is why each log file is deleted at the end of
    // its class.
    std::filesystem::remove(dir);
    return out;
}

std::string percent(Real v) { return Format("%.1f", v); }

void writeDocs(const std::filesystem::path& docs, const std::vector<Cell>& cells, const std::vector<const Cell*>& table,
               Selector& sel, const TSettingsFile& settings,
               const std::map<std::pair<int, Conditions>, Comparison>& generator)
{
    std::map<std::pair<int, Conditions>, const Cell*> byCell;
    for (const Cell& c : cells) byCell[{c.K, c.c}] = &c;
    std::map<const Cell*, int> index;
    for (std::size_t i = 0; i < table.size(); ++i) index[table[i]] = static_cast<int>(i);

    std::ostringstream md;
    md << "# The default-pattern table\n\n";
    md << "`data/Lumbrevia.ptn` is made by `lumbrevia-make-patterns` (`make patterns`); the rules it follows\n"
          "and how to run it again are in [tools/README.md](../tools/README.md). This page is written by the\n"
          "same run. Yields are the members' sawn area in percent of the circle of the diameter class\n"
          "(diameter 10·K mm); the share is the shipped layout's area in percent of the upper bound that no\n"
          "layout of the same family reaches, with column and row positions anywhere (for a 心持ち cell, whose\n"
          "named kind may stand across the centre, the bound of the layouts without a pith rule).\n\n";

    // Summary.
    Real minShare = 1e9, sumShare = 0;
    int n = 0;
    for (const Cell* c : table) {
        minShare = std::min(minShare, c->share);
        sumShare += c->share;
        ++n;
    }
    int found = 0, total = 0;
    Real minAll = 1e9, sumAll = 0;
    for (const Cell& c : cells) {
        ++total;
        if (!c.layout.Found) continue;
        ++found;
        minAll = std::min(minAll, c.share);
        sumAll += c.share;
    }
    md << "## Summary\n\n";
    md << "- Cells (class × pattern conditions): " << total << ", of which " << found << " have a layout; "
       << table.size() << " are shipped (the limit is " << TableSize << ").\n";
    md << "- Share of the bound, shipped patterns: lowest " << percent(minShare) << " %, mean "
       << percent(sumShare / std::max(n, 1)) << " %.\n";
    md << "- Share of the bound, every cell with a layout: lowest " << percent(minAll) << " %, mean "
       << percent(sumAll / std::max(found, 1)) << " %.\n";
    std::ostringstream low;
    for (const Cell& c : cells)
        if (c.layout.Found && c.share < 99.95)
            low << "  - K " << c.K << ", " << conditionName(c.c) << ": " << percent(c.share) << " %"
                << (index.count(&c) ? " (shipped)" : " (not shipped)") << "\n";
    if (!low.str().empty())
        md << "- Cells below 99.95 % of their bound:\n" << low.str()
           << "  The bound credits every column and row with the most it could hold anywhere within its grid\n"
              "  step, each on its own, and rows one pitch apart cannot all take the far end of their steps;\n"
              "  here, rotating layouts with the pith in a row, the rows that would need it are pinned by the\n"
              "  member holding the pith, and the bound counts a member that no layout found holds, even on\n"
              "  the 0.0625 mm grid (where the search finds no more either).\n";
    md << "\n";

    // The cells.
    auto cellTable = [&](int maw) {
        std::vector<Conditions> cols;
        for (const Conditions& c : patternConditions(MaxK))
            if (c.Maw == maw) cols.push_back(c);
        md << "| K |";
        for (const Conditions& c : cols) md << " " << shortName(c) << " |";
        md << "\n|---|";
        for (std::size_t i = 0; i < cols.size(); ++i) md << "---|";
        md << "\n";
        for (int K = maw ? MinRotatingK : MinK; K <= MaxK; ++K) {
            md << "| " << K << " |";
            for (const Conditions& c : cols) {
                const Cell* cell = byCell.at({K, c});
                if (!cell->layout.Found) md << " — |";
                else if (index.count(cell)) md << " **" << percent(cell->yield) << "** " << percent(cell->share) << " |";
                else md << " (" << percent(cell->yield) << ") |";
            }
            md << "\n";
        }
        md << "\n";
    };
    md << "## Yield per cell\n\n";
    md << "Columns: priority kind (正 正角, 平24, 平27), 込 squares mixed in, pith rule (去 心去り, 正心 a square\n"
          "holds the pith, 平心 the flat beam holds it), 回 rotating sawing. **Bold**: shipped, yield % then\n"
          "share of the bound %. (In brackets): the optimum of a cell that is not shipped, because the table\n"
          "reaches it otherwise (a 心去り pattern of the same class serves a user who allows the pith, an\n"
          "ordinary one a user who allows rotating sawing) or because the 255 entries are used up. —: no\n"
          "layout of the family exists.\n\n";
    md << "### Ordinary sawing\n\n";
    cellTable(0);
    md << "### Rotating sawing (K ≥ " << MinRotatingK << ")\n\n";
    cellTable(1);

    // What users get.
    md << "## What selection gives on an ideal round log\n\n";
    md << "With the shipped settings (relaxation order";
    for (int r = 0; r < 5; ++r)
        for (int j = 0; j < 5; ++j)
            if (settings.Kanwa[static_cast<std::size_t>(j)].Rank == r)
                md << (r ? ", " : " ") << KanwaNames[j]
                   << (settings.Kanwa[static_cast<std::size_t>(j)].Enabled ? "" : " (off)");
    md << "; candidates ranked by yield), for each class and each combination the settings panel allows:\n"
          "the yield of the pattern selection shows first, and the relaxations it needed (平 平角, 回 回し挽き,\n"
          "心 心持ち, 込 正角込み, 径 径級). The best the user's own conditions allow (the optimum over the cells\n"
          "that match them exactly, rotating or not) is in brackets where the shipped table gives less.\n"
          "On a measured log a pattern is also passed over where, laid on that log, it would break the\n"
          "sawing rule: the log's pith, bow and shape decide.\n\n";
    const auto users = userConditions();
    int uncovered = 0, relaxedCells = 0, severeCells = 0, otherKind = 0;
    Real lossSum = 0, lossMax = 0;
    std::ostringstream lossList;
    for (int maw = 0; maw <= 1; ++maw) {
        md << "### " << (maw ? "回し挽き allowed" : "回し挽き not allowed") << "\n\n| K |";
        std::vector<Conditions> cols;
        for (const Conditions& u : users)
            if (u.Maw == maw) cols.push_back(u);
        for (const Conditions& u : cols) md << " " << userName(u) << " |";
        md << "\n|---|";
        for (std::size_t i = 0; i < cols.size(); ++i) md << "---|";
        md << "\n";
        for (int K = MinK; K <= MaxK; ++K) {
            md << "| " << K << " |";
            std::vector<const TPtn*> t;
            for (const Cell* c : table) t.push_back(&c->ptn);
            for (const Conditions& u : cols) {
                const Outcome o = sel.select(t, K, u);
                Real best = 0;
                for (const Cell& c : cells) {
                    if (c.K != K || !c.layout.Found || c.c.Yusen != u.Yusen || c.c.Komi != u.Komi) continue;
                    if (!pithAllowed(u.Shin, c.c.Shin) || c.c.Maw > u.Maw) continue;
                    best = std::max(best, c.yield);
                }
                if (o.pattern < 0) {
                    ++uncovered;
                    md << " none |";
                    continue;
                }
                std::string marks;
                if (o.relaxed.find("平角") != std::string::npos) marks += "平";
                if (o.relaxed.find("回し") != std::string::npos) marks += "回";
                if (o.relaxed.find("心持") != std::string::npos) marks += "心";
                if (o.relaxed.find("込み") != std::string::npos) marks += "込";
                if (o.relaxed.find("径級") != std::string::npos) marks += "径";
                if (!marks.empty()) ++relaxedCells;
                if (o.severe) ++severeCells;
                if (o.otherKind) ++otherKind;
                md << " " << percent(o.yield);
                if (!marks.empty()) md << " " << marks;
                const Comparison& g = generator.at({K, u});
                md << " / " << (g.generatedOk ? percent(g.generated) : std::string("×"));
                if (best > o.yield + 0.05) {
                    md << " (" << percent(best) << ")";
                    lossSum += best - o.yield;
                    lossMax = std::max(lossMax, best - o.yield);
                    lossList << "- K " << K << ", " << userName(u) << ": " << percent(o.yield) << " % instead of "
                             << percent(best) << " %" << (marks.empty() ? "" : " (relaxed: " + marks + ")") << "\n";
                }
                md << " |";
            }
            md << "\n";
        }
        md << "\n";
    }
    md << "Every combination finds a pattern: " << (uncovered == 0 ? "yes" : "no, " + std::to_string(uncovered) + " do not")
       << ". Combinations that need a relaxation: " << relaxedCells << " of " << users.size() * (MaxK - MinK + 1)
       << ", of which " << severeCells
       << " give up the pith rule, the mixed squares or the class (where no layout meets the user's own conditions,\n"
          "or to stay within 255 patterns). Combinations shown a pattern of the other flat-beam size (through\n"
          "the relaxation 平角, where it yields more than the user's own size or where the user's own has no\n"
          "pattern): " << otherKind << ".\n\n";
    md << "### Where the table gives less than the user's own optimum\n\n";
    md << "Total " << percent(lossSum) << " points over all combinations, at most " << percent(lossMax) << " points.\n\n";
    md << lossList.str() << "\n";
    md << "## The generator on the same logs\n\n";
    int wins = 0, failed = 0, compared = 0;
    std::ostringstream winList;
    for (const auto& [key, g] : generator) {
        ++compared;
        if (!g.generatedOk) ++failed;
        if (g.reason.empty()) continue;
        ++wins;
        winList << "- K " << key.first << ", " << userName(key.second) << ": table " << percent(g.selected)
                << " %, generator " << percent(g.generated) << " %: " << g.reason << "\n";
    }
    md << "The tables above give after the slash the yield of the pattern 自動生成 makes for the same\n"
          "log and conditions (× where it makes none), both in percent of the log's class circle as the\n"
          "program shows them. Of " << compared << " cases the generator makes no pattern in " << failed
       << ", and beats the table in " << wins << (wins ? ":" : ".") << "\n\n" << winList.str() << "\n";
    md << "## Contact sheet\n\n![All patterns](patterns.png)\n\n"
          "Each pattern is drawn by the program's own pattern drawing (the circle of its class, the members\n"
          "hatched by kind, the red line beside the first column) with its number, class and conditions; the\n"
          "four small blue circles show the pith direction.\n";
    std::ofstream(docs / "patterns.md", std::ios::binary) << md.str();
}

// Each pattern drawn on a small sheet of its own by the program's pattern drawing, the sheets
// laid out in rows with the pattern's number, class and conditions below each.
void drawSheet(const std::filesystem::path& file, const std::vector<const Cell*>& table, const TZaishu& z)
{
    auto patterns = std::make_unique<TPatterns>();
    patterns->Num = static_cast<int>(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) patterns->Pattern[i] = table[i]->ptn;
    const int cols = 16, cell = 220, label = 26;
    // Rounds up to whole rows: 255 patterns in 16 columns need (255 + 15) / 16 = 16 rows, and 256
    // would still fit.
    const int rows = (static_cast<int>(table.size()) + cols - 1) / cols;
    QImage sheet(cols * cell, rows * (cell + label), QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setFont(DrawingFont(9));
    painter.setPen(Qt::black);
    for (std::size_t i = 0; i < table.size(); ++i) {
        // An A4 sheet whose middle square holds the pattern.
        QtCanvas canvas(cell * 297 / 210, cell);
        TXYImage image(canvas);
        image.InitGraph(A4_);
        image.OpenGraph(CRT_);
        image.ClearGraph();
        // The window reaches 310 mm each way, and class 60 has a radius of 300, so the largest
        // circle fits with 10 mm to spare. It is the same for every pattern, so sizes on the sheet
        // can be compared. Window and viewport are both square, which keeps circles round.
        image.World(-310, -310, 310, 310);
        image.Viewport(-105, -105, 105, 105);
        DrawPattern(image, z, *patterns, static_cast<int>(i), 0, 0);
        const TPtn& p = table[i]->ptn;
        image.SetLineColor(BLUE_);
        image.SetLineWidth(0.4f);
        // The circles stand 0, 20, 40 and 60 mm from the centre, so the row starts at the pith and
        // points along ShinDir, which is in radians here.
        for (int k = 0; k < 4; ++k)
            image.Circle(static_cast<float>(20 * k * std::cos(p.ShinDir)), static_cast<float>(20 * k * std::sin(p.ShinDir)),
                         3, 3);
        image.CloseGraph();
        const QImage& drawn = canvas.Image();
        const int c = static_cast<int>(i) % cols, r = static_cast<int>(i) / cols;
        // Cuts the middle square out of the wide drawing. The canvas is 220 × 297 / 210 = 311
        // pixels wide, so 45 are left off on the left and 46 on the right.
        const QRect source((drawn.width() - cell) / 2, 0, cell, cell);
        painter.drawImage(QPoint(c * cell, r * (cell + label)), drawn, source);
        const QString text = QString::fromStdString(std::to_string(i) + "  K" + std::to_string(p.Keikyu) + "  " +
                                                    shortName(table[i]->c));
        painter.drawText(QRect(c * cell, r * (cell + label) + cell, cell, label), Qt::AlignHCenter | Qt::AlignTop, text);
    }
    // Painting has to end before the image is saved.
    painter.end();
    if (!sheet.save(QString::fromStdString(file.string()), "PNG")) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

// The steps depend on each other: settings, cells, optimisation, choice, pattern file, comparison,
// documents. Exit code 2 stands for a wrong command line and 1 for a failure caught along the way,
// with its message on the error stream.
int main(int argc, char** argv)
{
    std::filesystem::path data = "data", docs = "docs";
    // The system may report 0 threads when it does not know the number, hence the minimum of 1.
    // --jobs has the same floor, so a value that is no number, read as 0, gives one thread.
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option given last, without its value, fails this test and ends at the usage text.
        if (a == "--data" && i + 1 < argc) data = argv[++i];
        else if (a == "--docs" && i + 1 < argc) docs = argv[++i];
        else if (a == "--jobs" && i + 1 < argc) jobs = std::max(1, std::atoi(argv[++i]));
        else {
            std::cerr << "usage: lumbrevia-make-patterns [--data DIR] [--docs DIR] [--jobs N]\n";
            return 2;
        }
    }
    // Must come before the application object, which picks its platform when it is made. With
    // offscreen the contact sheet can be drawn on a machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    try {
        TSettingsFile settings;
        const ReadResult read = ReadSettings((data / SettingsFileName).string(), settings);
        if (!read.ok) throw std::runtime_error(read.message);
        const TZaishu z = lumberSizes();

        // Holds 19 classes × 12 + 18 classes × 24 = 660 cells. It is filled completely before the
        // threads start and before the table takes pointers into it, and must not change size
        // afterwards.
        std::vector<Cell> cells;
        for (int K = MinK; K <= MaxK; ++K)
            for (const Conditions& c : patternConditions(K)) {
                Cell cell;
                cell.K = K;
                cell.c = c;
                cells.push_back(cell);
            }
        std::cerr << "optimising " << cells.size() << " cells on " << jobs << " threads\n";
        optimiseCells(cells, z, jobs);
        for (const Cell& c : cells)
            if (c.layout.Found && c.share < 99.95)
                std::cerr << "K " << c.K << " " << conditionName(c.c) << ": " << percent(c.share) << " % of the bound\n";

        Selector sel(z, settings);
        const std::vector<const Cell*> table = chooseTable(cells, sel);
        std::cerr << "table: " << table.size() << " patterns\n";

        auto patterns = std::make_unique<TPatterns>();
        patterns->Num = static_cast<int>(table.size());
        for (std::size_t i = 0; i < table.size(); ++i) patterns->Pattern[i] = table[i]->ptn;
        // Written before the comparison, whose start-up loads the pattern file from this same
        // folder; in the other order the generator would be measured beside an older table.
        if (!WritePatterns((data / PatternFileName).string(), z, *patterns, fileText(table)))
            throw std::runtime_error("cannot write the pattern file");
        std::filesystem::create_directories(docs);
        const auto generator = compareWithGenerator(data, z);
        writeDocs(docs, cells, table, sel, settings, generator);
        drawSheet(docs / "patterns.png", table, z);
    } catch (const std::exception& e) {
        std::cerr << "lumbrevia-make-patterns: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
