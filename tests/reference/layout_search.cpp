// An exhaustive search of its own over the optimiser's families of layouts, to check what
// lumbrevia-cli --optimise finds. It shares nothing with the optimiser: it reads and analyses the
// log with the library's file readers and section geometry, turns it and builds the allowance
// outline, and then searches with geometry of its own.
//
//   lumbrevia-layout-search --dir PROGRAM_DIR --priority Y --mix K --pith S --rotating R
//       [--wane PERCENT] [--axis-at-pith A] [--step DEG] [--grid MM] [--fine MM] [--refine N]
//       [--also RAD]... [--squares-wanted 0|1] LOG.dat
//
// Families (as docs/optimiser.md defines them):
//   columns: vertical bands one member wide, at least one pitch apart, each holding standing
//     members (squares and one kind of flat beam) packed one kerf apart or more;
//   rotating (回し挽き checked and the log above 425 mm with allowance): one first column, and
//     to its left, a kerf or more away, rows of turned members (horizontal bands one member
//     high, at least one pitch apart); at least one member in the column and one in the rows.
// Every member stands strictly inside the allowance outline (no edge of it meets the
// rectangle), keeps a kerf from every other, and, where its kind may not hold the pith, keeps
// its rectangle enlarged by the pith margin clear of every section's pith.
//
// Every angle of a grid of --step degrees over the whole turn is searched with positions on a
// grid of --grid mm (anchored at the section's origin): every column position, every row
// position, every first-column position (one is passed over only where its column with the rows
// of a position to its right, which can only hold more, cannot beat what is found), and, within
// a band, every order of members placed as low (or as far left) as the outline, the other
// members and the piths let them. The --refine best angles (and every --also angle) are
// searched again with positions on --fine mm. The room of a pattern (20 members) is not imposed
// on a whole layout: the count of the layout found is printed.
//
// The kinds, in tiers as the optimiser ranks them: squares priority, squares; a flat beam first
// with squares mixed in and the production asking for squares: layouts holding squares;
// otherwise layouts holding the priority beam, then (27 cm first) the 24 cm beam, then squares
// alone where they may be mixed in. --squares-wanted says whether the production asks for
// squares (by default: the pattern file's counts with an empty work pattern). Prints one line
// of JSON: the best layout (tier, area, yield as the result texts compute it, angle, family,
// members in the turned log's coordinates) and what the sawing rule says of it, the best of the
// 5° angles alone, and the best at each --also angle on the --grid positions.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "analysis/Rotation.h"
#include "analysis/SectionGeometry.h"
#include "files/MeasuredLog.h"
#include "files/PatternFile.h"
#include "files/Settings.h"
#include "generation/Common.h"
#include "generation/MakePtn.h"
#include "generation/SawingRule.h"

using namespace lumbrevia;

namespace {

constexpr double Eps = 1e-7;
constexpr double Pi = 3.14159265358979323846;
constexpr int MaxMembers = 20;  // a pattern's room

struct Pt {
    double x, y;
};

// One kind of member in a run: its length along the band and whether it may hold the pith.
struct Kind {
    int zaishu = 0;  // 0 square, 1 or 2 flat beam
    double length = 0;
    bool free = false;
    int bit = 0;  // 1 square, 2 flat beam
};

// A band: the open stretches along it that lie inside the outline, and the piths (along the
// band) that a member of a kind that may not hold the pith must keep the margin from.
struct Band {
    std::vector<std::pair<double, double>> gaps;
    std::vector<double> piths;
};

struct Geometry {
    std::vector<Pt> poly;  // closed: 37 points, the last the first
    std::vector<Pt> piths;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

bool insidePoly(const std::vector<Pt>& p, double x, double y)
{
    bool in = false;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        const Pt& a = p[i];
        const Pt& b = p[i + 1];
        if ((a.y > y) != (b.y > y)) {
            const double xc = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (xc > x) in = !in;
        }
    }
    return in;
}

// The stretches of the band lo <= u <= hi across (u = x for a vertical band, y for a
// horizontal one) that no edge of the outline reaches and that lie inside it, along the band.
void bandGaps(const Geometry& g, bool vertical, double lo, double hi, Band& band, double margin, double width)
{
    band.gaps.clear();
    band.piths.clear();
    std::vector<std::pair<double, double>> blocked;
    for (std::size_t i = 0; i + 1 < g.poly.size(); ++i) {
        // a, b: the across coordinate; c, d: along.
        const double a = vertical ? g.poly[i].x : g.poly[i].y;
        const double b = vertical ? g.poly[i + 1].x : g.poly[i + 1].y;
        const double c = vertical ? g.poly[i].y : g.poly[i].x;
        const double d = vertical ? g.poly[i + 1].y : g.poly[i + 1].x;
        if (std::max(a, b) < lo || std::min(a, b) > hi) continue;
        double t0 = 0, t1 = 1;
        if (a != b) {
            const double ta = (lo - a) / (b - a), tb = (hi - a) / (b - a);
            t0 = std::max(0.0, std::min(ta, tb));
            t1 = std::min(1.0, std::max(ta, tb));
            if (t0 > t1) continue;
        }
        const double v0 = c + (d - c) * t0, v1 = c + (d - c) * t1;
        blocked.push_back({std::min(v0, v1), std::max(v0, v1)});
    }
    std::sort(blocked.begin(), blocked.end());
    std::vector<std::pair<double, double>> merged;
    for (const auto& iv : blocked) {
        if (!merged.empty() && iv.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, iv.second);
        else
            merged.push_back(iv);
    }
    const double mid = (lo + hi) / 2;
    for (std::size_t i = 0; i + 1 < merged.size(); ++i) {
        const double s = merged[i].second, e = merged[i + 1].first;
        if (e - s <= 1.0) continue;  // no member is that short
        const double m = (s + e) / 2;
        const bool in = vertical ? insidePoly(g.poly, mid, m) : insidePoly(g.poly, m, mid);
        if (in) band.gaps.push_back({s, e});
    }
    for (const Pt& p : g.piths) {
        const double across = vertical ? p.x : p.y;
        if (across > lo - margin + Eps && across < lo + width + margin - Eps) band.piths.push_back(vertical ? p.y : p.x);
    }
    std::sort(band.piths.begin(), band.piths.end());
}

// What a band can hold: every way of filling it (an order of members, each as low as it can
// stand), as options of (where the last member ends, which kinds, total length, members).
struct Node {
    double end;
    double length;
    int state;
    int count;
    int parent;  // index of the node before, -1 at the first member
    int kind;    // index into the run's kinds
    double pos;  // where the member starts along the band
};

class Packer {
public:
    Packer(double grid, double kerf, double margin) : grid_(grid), kerf_(kerf), margin_(margin) {}

    // The smallest grid position strictly above v.
    double above(double v) const { return (std::floor((v + Eps) / grid_) + 1) * grid_; }
    // The smallest grid position at v or above.
    double atLeast(double v) const { return std::ceil((v - Eps) / grid_) * grid_; }

    // Every filling of the band, as nodes (the first, nodes_[0], is the empty band).
    const std::vector<Node>& fill(const Band& band, const std::vector<Kind>& kinds)
    {
        nodes_.clear();
        nodes_.push_back({-std::numeric_limits<double>::infinity(), 0, 0, 0, -1, -1, 0});
        if (band.gaps.empty()) return nodes_;
        bool zones = false;
        for (const Kind& k : kinds)
            if (!k.free && !band.piths.empty()) zones = true;
        // In one stretch with no pith in the way the order of the members changes nothing: one
        // order per set of members (kinds in their order) is enough.
        const bool anyOrder = !zones && band.gaps.size() == 1;
        grow(band, kinds, 0, anyOrder);
        return nodes_;
    }

    std::vector<Node> nodes_;

private:
    void grow(const Band& band, const std::vector<Kind>& kinds, int from, bool anyOrder)
    {
        const Node n = nodes_[static_cast<std::size_t>(from)];
        if (n.count >= MaxMembers) return;
        const int firstKind = anyOrder && n.kind >= 0 ? n.kind : 0;
        for (int ki = firstKind; ki < static_cast<int>(kinds.size()); ++ki) {
            const Kind& k = kinds[static_cast<std::size_t>(ki)];
            double pos = 0;
            if (!place(band, k, n.end, pos)) continue;
            nodes_.push_back({pos + k.length, n.length + k.length, n.state | k.bit, n.count + 1, from, ki, pos});
            grow(band, kinds, static_cast<int>(nodes_.size()) - 1, anyOrder);
        }
    }

    // The lowest grid position at which a member of kind k fits after a member ending at prev.
    bool place(const Band& band, const Kind& k, double prev, double& pos) const
    {
        const double after = prev + kerf_;
        for (const auto& gap : band.gaps) {
            if (gap.second <= after) continue;
            double s = std::max(above(gap.first), atLeast(after));
            if (!k.free) {
                for (bool moved = true; moved;) {
                    moved = false;
                    for (double p : band.piths) {
                        if (s - margin_ < p - Eps && p + Eps < s + k.length + margin_) {
                            s = atLeast(p + margin_);
                            moved = true;
                        }
                    }
                }
            }
            if (s + k.length < gap.second - Eps) {
                pos = s;
                return true;
            }
        }
        return false;
    }

    double grid_, kerf_, margin_;
};

struct Member {
    int zaishu;
    int muki;
    double x0, y0;  // lower left corner
    double w, h;
};

// The best content per state of each band, with the node that gives it.
struct BandBest {
    std::array<double, 4> length{-1, -1, -1, -1};
    std::array<int, 4> node{-1, -1, -1, -1};
};

BandBest bestOf(const std::vector<Node>& nodes)
{
    BandBest b;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Node& n = nodes[i];
        if (n.length > b.length[static_cast<std::size_t>(n.state)] + Eps) {
            b.length[static_cast<std::size_t>(n.state)] = n.length;
            b.node[static_cast<std::size_t>(n.state)] = static_cast<int>(i);
        }
    }
    return b;
}

// A row's fillings as options that a first column's clip may cut off: per state, the best
// length among fillings ending at or before a limit.
struct RowOptions {
    std::vector<double> end;
    std::vector<double> length;
    std::vector<int> state;
};

struct Problem {
    const TZaishu* zaishu = nullptr;
    std::vector<Kind> kinds;
    double t = 0, pitch = 0, kerf = 0;
};

// A layout found: total length per state (the area is t times it), and its members.
struct Found {
    double length = -1;
    int count = 0;
    std::vector<Member> members;
    bool rows = false;
};

struct AngleResult {
    std::array<Found, 4> best;  // per state, over both families
};

std::vector<Member> membersOf(const std::vector<Node>& nodes, int idx, const std::vector<Kind>& kinds, bool vertical,
                              double across, double t, int muki)
{
    std::vector<Member> out;
    for (int i = idx; i >= 0 && nodes[static_cast<std::size_t>(i)].kind >= 0; i = nodes[static_cast<std::size_t>(i)].parent) {
        const Node& n = nodes[static_cast<std::size_t>(i)];
        const Kind& k = kinds[static_cast<std::size_t>(n.kind)];
        if (vertical)
            out.push_back({k.zaishu, muki, across, n.pos, t, k.length});
        else
            out.push_back({k.zaishu, muki, n.pos, across, k.length, t});
    }
    return out;
}

// Every layout of both families at one orientation of the log, on one grid.
AngleResult searchAngle(const Geometry& g, const Problem& pr, double grid, bool rotating)
{
    AngleResult result;
    Packer packer(grid, pr.kerf, PithMargin);
    // Columns: every position across, left edge x = i·grid.
    const long c0 = static_cast<long>(std::ceil((g.xmin - Eps) / grid));
    const long c1 = static_cast<long>(std::floor((g.xmax - pr.t + Eps) / grid));
    const long nc = std::max(0L, c1 - c0 + 1);
    std::vector<BandBest> cols(static_cast<std::size_t>(nc));
    std::vector<Band> colBands(static_cast<std::size_t>(nc));
    Band band;
    for (long i = 0; i < nc; ++i) {
        const double x = static_cast<double>(c0 + i) * grid;
        bandGaps(g, true, x, x + pr.t, colBands[static_cast<std::size_t>(i)], PithMargin, pr.t);
        cols[static_cast<std::size_t>(i)] = bestOf(packer.fill(colBands[static_cast<std::size_t>(i)], pr.kinds));
    }
    // The columns' programme: F[i][s], the best over columns at positions up to i.
    // Positions at least one pitch apart: this many grid steps.
    const long apart = static_cast<long>(std::ceil(pr.pitch / grid - 1e-9));
    struct Cell {
        double length = -1;
        int from = -1;   // position of the column taken here, -1 where none
        int prevState = 0;
        int colState = 0;
        int count = 0;
    };
    std::vector<std::array<Cell, 4>> F(static_cast<std::size_t>(nc + 1));
    // F[0]: nothing yet; F[i + 1]: columns at positions 0..i.
    F[0][0].length = 0;
    for (long i = 0; i < nc; ++i) {
        auto& cur = F[static_cast<std::size_t>(i + 1)];
        cur = F[static_cast<std::size_t>(i)];  // the best so far stays, unless this column does better
        const long before = i - apart + 1;  // F index of the positions left of this column
        const auto& prev = F[static_cast<std::size_t>(std::max(0L, before))];
        const BandBest& col = cols[static_cast<std::size_t>(i)];
        for (int s1 = 0; s1 < 4; ++s1) {
            if (prev[static_cast<std::size_t>(s1)].length < 0) continue;
            for (int s2 = 1; s2 < 4; ++s2) {
                if (col.length[static_cast<std::size_t>(s2)] < 0) continue;
                const double v = prev[static_cast<std::size_t>(s1)].length + col.length[static_cast<std::size_t>(s2)];
                Cell& dst = cur[static_cast<std::size_t>(s1 | s2)];
                if (v > dst.length + Eps) {
                    dst.length = v;
                    dst.from = static_cast<int>(i);
                    dst.prevState = s1;
                    dst.colState = s2;
                }
            }
        }
    }
    // Walks back a column layout ending at F index e in state s.
    auto columnMembers = [&](long e, int s) {
        std::vector<Member> out;
        while (e > 0 && s != 0) {
            const Cell& c = F[static_cast<std::size_t>(e)][static_cast<std::size_t>(s)];
            if (c.from < 0) break;
            const long i = c.from;
            if (static_cast<long>(e) - 1 != i) {
                e = i + 1;
                continue;
            }
            const double x = static_cast<double>(c0 + i) * grid;
            const auto& nodes = packer.fill(colBands[static_cast<std::size_t>(i)], pr.kinds);
            const BandBest b = bestOf(nodes);
            auto m = membersOf(nodes, b.node[static_cast<std::size_t>(c.colState)], pr.kinds, true, x, pr.t, 0);
            out.insert(out.end(), m.begin(), m.end());
            s = c.prevState;
            e = std::max(0L, i - apart + 1);
        }
        return out;
    };
    for (int s = 1; s < 4; ++s) {
        const Cell& c = F[static_cast<std::size_t>(nc)][static_cast<std::size_t>(s)];
        if (c.length > result.best[static_cast<std::size_t>(s)].length + Eps) {
            Found& f = result.best[static_cast<std::size_t>(s)];
            f.length = c.length;
            f.members = columnMembers(nc, s);
            f.count = static_cast<int>(f.members.size());
            f.rows = false;
        }
    }
    if (!rotating) return result;

    // Rows: every position up, lower edge y = j·grid; their fillings as options by where they end.
    const long r0 = static_cast<long>(std::ceil((g.ymin - Eps) / grid));
    const long r1 = static_cast<long>(std::floor((g.ymax - pr.t + Eps) / grid));
    const long nr = std::max(0L, r1 - r0 + 1);
    std::vector<RowOptions> rows(static_cast<std::size_t>(nr));
    std::vector<Band> rowBands(static_cast<std::size_t>(nr));
    for (long j = 0; j < nr; ++j) {
        const double y = static_cast<double>(r0 + j) * grid;
        bandGaps(g, false, y, y + pr.t, rowBands[static_cast<std::size_t>(j)], PithMargin, pr.t);
        const auto& nodes = packer.fill(rowBands[static_cast<std::size_t>(j)], pr.kinds);
        std::vector<std::size_t> order(nodes.size() - 1);
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k + 1;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return nodes[a].end < nodes[b].end; });
        RowOptions& o = rows[static_cast<std::size_t>(j)];
        std::array<double, 4> kept{-1, -1, -1, -1};
        for (std::size_t k : order) {
            const Node& n = nodes[k];
            if (n.length <= kept[static_cast<std::size_t>(n.state)] + Eps) continue;  // as much ends earlier
            kept[static_cast<std::size_t>(n.state)] = n.length;
            o.end.push_back(n.end);
            o.length.push_back(n.length);
            o.state.push_back(n.state);
        }
    }
    // The rows' programme for the first column's left edge at xc: members end at xc − kerf at most.
    struct RowCell {
        double length = -1;
        int from = -1;
        int prevState = 0;
        int rowState = 0;
    };
    std::vector<std::array<RowCell, 4>> G(static_cast<std::size_t>(nr + 1));
    auto rowsUpTo = [&](double limit) {
        G[0] = {};
        G[0][0].length = 0;
        for (long j = 0; j < nr; ++j) {
            auto& cur = G[static_cast<std::size_t>(j + 1)];
            cur = G[static_cast<std::size_t>(j)];
            const RowOptions& o = rows[static_cast<std::size_t>(j)];
            std::array<double, 4> val{-1, -1, -1, -1};
            for (std::size_t k = 0; k < o.end.size() && o.end[k] <= limit + Eps; ++k)
                val[static_cast<std::size_t>(o.state[k])] = std::max(val[static_cast<std::size_t>(o.state[k])], o.length[k]);
            const auto& prev = G[static_cast<std::size_t>(std::max(0L, j - apart + 1))];
            for (int s1 = 0; s1 < 4; ++s1) {
                if (prev[static_cast<std::size_t>(s1)].length < 0) continue;
                for (int s2 = 1; s2 < 4; ++s2) {
                    if (val[static_cast<std::size_t>(s2)] < 0) continue;
                    const double v = prev[static_cast<std::size_t>(s1)].length + val[static_cast<std::size_t>(s2)];
                    RowCell& dst = cur[static_cast<std::size_t>(s1 | s2)];
                    if (v > dst.length + Eps) dst = {v, static_cast<int>(j), s1, s2};
                }
            }
        }
        std::array<double, 4> out{};
        for (int s = 0; s < 4; ++s) out[static_cast<std::size_t>(s)] = G[static_cast<std::size_t>(nr)][static_cast<std::size_t>(s)].length;
        return out;
    };
    auto rowMembers = [&](double limit, int s) {
        std::vector<Member> out;
        long e = nr;
        while (e > 0 && s != 0) {
            const RowCell& c = G[static_cast<std::size_t>(e)][static_cast<std::size_t>(s)];
            if (c.from < 0) break;
            const long j = c.from;
            if (e - 1 != j) {
                e = j + 1;
                continue;
            }
            const double y = static_cast<double>(r0 + j) * grid;
            const auto& nodes = packer.fill(rowBands[static_cast<std::size_t>(j)], pr.kinds);
            int pick = -1;
            double best = -1;
            for (std::size_t k = 1; k < nodes.size(); ++k)
                if (nodes[k].state == c.rowState && nodes[k].end <= limit + Eps && nodes[k].length > best + Eps) {
                    best = nodes[k].length;
                    pick = static_cast<int>(k);
                }
            auto m = membersOf(nodes, pick, pr.kinds, false, y, pr.t, 1);
            out.insert(out.end(), m.begin(), m.end());
            s = c.prevState;
            e = std::max(0L, j - apart + 1);
        }
        return out;
    };
    // First columns from the right. The rows can only hold less as the column moves left, so a
    // column whose own best with the rows of the last one worked out (to its right) cannot beat
    // what is found is passed over; the rows are worked out again where it could.
    std::array<double, 4> rowsRight{-1, -1, -1, -1};
    bool haveRows = false;
    for (long i = nc - 1; i >= 0; --i) {
        const BandBest& col = cols[static_cast<std::size_t>(i)];
        const double xc = static_cast<double>(c0 + i) * grid;
        auto bestWith = [&](const std::array<double, 4>& r, std::array<double, 4>& out, std::array<int, 4>* cs) {
            out = {-1, -1, -1, -1};
            for (int a = 1; a < 4; ++a) {
                if (col.length[static_cast<std::size_t>(a)] < 0) continue;
                for (int b = 1; b < 4; ++b) {
                    if (r[static_cast<std::size_t>(b)] < 0) continue;
                    const double v = col.length[static_cast<std::size_t>(a)] + r[static_cast<std::size_t>(b)];
                    if (v > out[static_cast<std::size_t>(a | b)] + Eps) {
                        out[static_cast<std::size_t>(a | b)] = v;
                        if (cs) (*cs)[static_cast<std::size_t>(a | b)] = a * 4 + b;
                    }
                }
            }
        };
        if (haveRows) {
            std::array<double, 4> cap;
            bestWith(rowsRight, cap, nullptr);
            bool may = false;
            for (int s = 1; s < 4; ++s)
                if (cap[static_cast<std::size_t>(s)] > result.best[static_cast<std::size_t>(s)].length + Eps) may = true;
            if (!may) continue;
        }
        const double limit = xc - pr.kerf;
        rowsRight = rowsUpTo(limit);
        haveRows = true;
        std::array<double, 4> here;
        std::array<int, 4> how{};
        bestWith(rowsRight, here, &how);
        for (int s = 1; s < 4; ++s) {
            Found& f = result.best[static_cast<std::size_t>(s)];
            if (here[static_cast<std::size_t>(s)] <= f.length + Eps) continue;
            const int a = how[static_cast<std::size_t>(s)] / 4, b = how[static_cast<std::size_t>(s)] % 4;
            f.length = here[static_cast<std::size_t>(s)];
            const auto& nodes = packer.fill(colBands[static_cast<std::size_t>(i)], pr.kinds);
            const BandBest bb = bestOf(nodes);
            f.members = membersOf(nodes, bb.node[static_cast<std::size_t>(a)], pr.kinds, true, xc, pr.t, 0);
            auto rm = rowMembers(limit, b);
            f.members.insert(f.members.end(), rm.begin(), rm.end());
            f.count = static_cast<int>(f.members.size());
            f.rows = true;
        }
    }
    return result;
}

Geometry geometryOf(const TLog& turned)
{
    Geometry g;
    const TDanmen& a = turned.Danmen[static_cast<std::size_t>(AllowanceSection(turned))];
    for (int i = 1; i <= 37; ++i) g.poly.push_back({a[static_cast<std::size_t>(i)].x, a[static_cast<std::size_t>(i)].y});
    g.xmin = g.ymin = std::numeric_limits<double>::infinity();
    g.xmax = g.ymax = -std::numeric_limits<double>::infinity();
    for (const Pt& p : g.poly) {
        g.xmin = std::min(g.xmin, p.x);
        g.xmax = std::max(g.xmax, p.x);
        g.ymin = std::min(g.ymin, p.y);
        g.ymax = std::max(g.ymax, p.y);
    }
    for (int i = 0; i <= turned.LNum; ++i) {
        const TAxis& p = turned.Danmen[static_cast<std::size_t>(i)][0];
        if (p.x < Absent) g.piths.push_back({p.x, p.y});
    }
    return g;
}

// A run of kinds and the tier each of its states counts in (-1: not a layout of the run).
struct Run {
    std::vector<Kind> kinds;
    std::array<int, 4> tier{-1, -1, -1, -1};
};

std::vector<Run> runsFor(const TZaishu& z, int yusen, int komi, int shin, bool squaresWanted)
{
    const bool squareFree = shin % 2 == 1, beamFree = shin >= 2;
    auto square = Kind{0, z[0].b, squareFree, 1};
    auto beam = [&](int k) { return Kind{k, z[k].b, beamFree, 2}; };
    std::vector<Run> runs;
    if (yusen == 0) {
        Run r{{square}};
        r.tier[1] = 0;
        runs.push_back(r);
        return runs;
    }
    if (komi == 1 && squaresWanted) {
        Run r{{square, beam(yusen)}};
        r.tier[1] = r.tier[3] = 0;
        r.tier[2] = 1;
        runs.push_back(r);
        return runs;
    }
    for (int k = yusen, tier = 0; k >= 1; --k, ++tier) {
        Run r;
        if (komi == 1) r.kinds.push_back(square);
        r.kinds.push_back(beam(k));
        r.tier[2] = tier;
        if (komi == 1) {
            r.tier[3] = tier;
            r.tier[1] = 2;  // squares alone come last
        }
        runs.push_back(r);
    }
    return runs;
}

struct Best {
    int tier = 99;
    double length = -1;
    double angle = 0;
    int run = -1;
    int state = 0;
    Found found;
};

bool better(int tier, double length, const Best& b) { return tier < b.tier || (tier == b.tier && length > b.length + Eps); }

struct Options {
    std::string dir, logPath;
    int yusen = 0, komi = 0, shin = 0, mawashi = 0;
    double wane = std::numeric_limits<double>::quiet_NaN();
    int axis = -1;
    double stepDeg = 0.1, grid = 0.25, fine = 0.05;
    int refine = 3;
    int squaresWanted = -1;  // whether the production asks for squares; -1: as the production counts say
    std::vector<double> also;  // radians
};

[[noreturn]] void usage(const std::string& why)
{
    std::cerr << "layout_search: " << why << "\n";
    std::exit(2);
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) usage("missing value for " + a);
            return argv[++i];
        };
        if (a == "--dir") o.dir = next();
        else if (a == "--priority") o.yusen = std::stoi(next());
        else if (a == "--mix") o.komi = std::stoi(next());
        else if (a == "--pith") o.shin = std::stoi(next());
        else if (a == "--rotating") o.mawashi = std::stoi(next());
        else if (a == "--wane") o.wane = std::stod(next());
        else if (a == "--axis-at-pith") o.axis = std::stoi(next());
        else if (a == "--step") o.stepDeg = std::stod(next());
        else if (a == "--grid") o.grid = std::stod(next());
        else if (a == "--fine") o.fine = std::stod(next());
        else if (a == "--refine") o.refine = std::stoi(next());
        else if (a == "--also") o.also.push_back(std::stod(next()));
        else if (a == "--squares-wanted") o.squaresWanted = std::stoi(next());
        else if (!a.empty() && a[0] == '-') usage("unknown option " + a);
        else o.logPath = a;
    }
    if (o.dir.empty() || o.logPath.empty()) usage("--dir and a log are needed");
    return o;
}

std::string num(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options opt = parse(argc, argv);
    TSettingsFile settings;
    if (!ReadSettings(opt.dir + "/" + SettingsFileName, settings).ok) usage("cannot read the settings file");
    TZaishu zaishu;
    auto patterns = std::make_unique<TPatterns>();
    if (!ReadPatterns(opt.dir + "/" + PatternFileName, zaishu, *patterns).ok) usage("cannot read the pattern file");
    for (std::size_t k = 0; k < 3; ++k) patterns->Seisan[k] = settings.Seisan[k];
    patterns->Seisan[3] = patterns->Seisan[0] + patterns->Seisan[1] + patterns->Seisan[2];
    auto log = std::make_unique<TLog>();
    log->Hanten = settings.Hanten == 1;
    if (!ReadMeasuredLog(opt.logPath, ShapeCorrection{}, *log).ok) usage("cannot read " + opt.logPath);
    const bool axisAtPith = opt.axis >= 0 ? opt.axis == 1 : settings.Panel[5] == 1;
    if (!AnalyseLog(*log, axisAtPith)) usage("the log cannot be analysed");
    TJoken joken;
    joken.YusenZaishu = opt.yusen;
    joken.Komi = opt.komi;
    joken.Shinmochi = opt.shin;
    joken.Mawashi = opt.mawashi;
    joken.MarumiAlw = std::isnan(opt.wane) ? settings.Panel[4] : opt.wane;
    log->KeiVAlw = (joken.MarumiAlw / 100 + 1) * log->KeiV;
    const bool squaresWanted =
        opt.komi == 1 && (opt.squaresWanted >= 0 ? opt.squaresWanted == 1 : SquaresWanted(joken, *patterns, false));
    const bool rotating = RotatingSawingFor(log->KeiVAlw, opt.mawashi == 1);

    Problem pr;
    pr.zaishu = &zaishu;
    pr.t = zaishu[0].t;
    pr.pitch = zaishu[0].ts;
    pr.kerf = zaishu[0].ts - zaishu[0].t;
    const std::vector<Run> runs = runsFor(zaishu, opt.yusen, opt.komi, opt.shin, squaresWanted);

    auto turnedAt = [&](double angle) {
        auto l = std::make_unique<TLog>(*log);
        RotateLog(*l, angle);
        BuildAllowanceOutline(*l, joken);
        return l;
    };
    // The best of every run at one angle, ranked by tier, then length.
    auto evaluate = [&](double angle, double grid, Best& best, std::vector<std::pair<double, std::pair<int, double>>>* scan) {
        auto l = turnedAt(angle);
        const Geometry g = geometryOf(*l);
        int angleTier = 99;
        double angleLength = -1;
        for (std::size_t ri = 0; ri < runs.size(); ++ri) {
            Problem p = pr;
            p.kinds = runs[ri].kinds;
            AngleResult r = searchAngle(g, p, grid, rotating);
            for (int s = 1; s < 4; ++s) {
                const int tier = runs[ri].tier[static_cast<std::size_t>(s)];
                Found& f = r.best[static_cast<std::size_t>(s)];
                if (tier < 0 || f.length < 0) continue;
                if (tier < angleTier || (tier == angleTier && f.length > angleLength)) {
                    angleTier = tier;
                    angleLength = f.length;
                }
                if (better(tier, f.length, best)) {
                    best.tier = tier;
                    best.length = f.length;
                    best.angle = angle;
                    best.run = static_cast<int>(ri);
                    best.state = s;
                    best.found = std::move(f);
                }
            }
        }
        if (scan) scan->push_back({angle, {angleTier, angleLength}});
    };

    Best scanBest, grid5Best;
    std::vector<std::pair<double, std::pair<int, double>>> scan;
    const int steps = static_cast<int>(std::llround(360.0 / opt.stepDeg));
    for (int k = 0; k < steps; ++k) {
        const double deg = -180.0 + k * opt.stepDeg;
        evaluate(deg * Pi / 180, opt.grid, scanBest, &scan);
        // The best of the scan's angles that are whole multiples of 5°, apart: what a search on a
        // 5° grid alone would give.
        if (std::fabs(deg / 5 - std::round(deg / 5)) < 1e-9) {
            const auto& here = scan.back().second;
            if (here.second >= 0 && better(here.first, here.second, grid5Best)) {
                grid5Best.tier = here.first;
                grid5Best.length = here.second;
                grid5Best.angle = deg * Pi / 180;
            }
        }
    }
    // The best angles of the scan, searched again on the fine grid, with the angles asked for.
    std::sort(scan.begin(), scan.end(), [](const auto& a, const auto& b) {
        return a.second.first < b.second.first || (a.second.first == b.second.first && a.second.second > b.second.second);
    });
    std::vector<double> fineAngles = opt.also;
    for (int k = 0; k < opt.refine && k < static_cast<int>(scan.size()); ++k) fineAngles.push_back(scan[static_cast<std::size_t>(k)].first);
    Best fineBest;
    for (double a : fineAngles) evaluate(a, opt.fine, fineBest, nullptr);
    // The angles asked for, alone, on the scan's grid (the program's own angle, say).
    std::vector<Best> alsoBest(opt.also.size());
    for (std::size_t k = 0; k < opt.also.size(); ++k) evaluate(opt.also[k], opt.grid, alsoBest[k], nullptr);

    const Best& best = better(fineBest.tier, fineBest.length, scanBest) ? fineBest : scanBest;
    const double areaClass = static_cast<double>(log->Keikyu) * log->Keikyu * Pi / 4 * 100;
    auto yieldOf = [&](const Best& b) { return b.length < 0 ? 0.0 : b.length * pr.t / areaClass * 100; };

    std::string out = "{\"file\": \"" + opt.logPath + "\", \"KeiVAlw\": " + num(log->KeiVAlw) +
                      ", \"rotating\": " + (rotating ? "true" : "false") + ", \"squares_wanted\": " +
                      (squaresWanted ? "true" : "false") + ", \"angles\": " + std::to_string(steps);
    auto describe = [&](const char* name, const Best& b) {
        out += std::string(", \"") + name + "\": {";
        if (b.length < 0) {
            out += "\"found\": false}";
            return;
        }
        std::array<int, 3> counts{};
        for (const Member& m : b.found.members) ++counts[static_cast<std::size_t>(m.zaishu)];
        out += "\"found\": true, \"tier\": " + std::to_string(b.tier) + ", \"area\": " + num(b.length * pr.t) +
               ", \"yield\": " + num(yieldOf(b)) + ", \"angle\": " + num(b.angle) + ", \"angle_deg\": " +
               num(b.angle * 180 / Pi) + ", \"rows\": " + (b.found.rows ? "true" : "false") + ", \"members\": " +
               std::to_string(b.found.members.size()) + ", \"ZaishuNum\": [" + std::to_string(counts[0]) + ", " +
               std::to_string(counts[1]) + ", " + std::to_string(counts[2]) + "]";
        // What the sawing rule says of the layout, on the log turned to its angle.
        auto l = turnedAt(b.angle);
        std::vector<TBuzai> pieces;
        for (const Member& m : b.found.members)
            pieces.push_back({m.zaishu, m.muki, m.x0 + m.w / 2, m.y0 + m.h / 2});
        const LayoutSoundness sound = CheckLayout(*l, zaishu, opt.shin, pieces);
        out += std::string(", \"sound\": ") + (sound.Sound ? "true" : "false") + ", \"clearance\": " + num(sound.Clearance);
        out += ", \"Buzai\": [";
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            if (k) out += ", ";
            out += "[" + std::to_string(pieces[k].Zaishu) + ", " + std::to_string(pieces[k].Muki) + ", " +
                   num(pieces[k].X) + ", " + num(pieces[k].Y) + "]";
        }
        out += "]}";
    };
    describe("best", best);
    describe("scan", scanBest);
    out += ", \"grid5\": {\"found\": " + std::string(grid5Best.length < 0 ? "false" : "true") + ", \"tier\": " +
           std::to_string(grid5Best.length < 0 ? -1 : grid5Best.tier) + ", \"yield\": " + num(yieldOf(grid5Best)) +
           ", \"angle_deg\": " + num(grid5Best.angle * 180 / Pi) + "}";
    out += ", \"also\": [";
    for (std::size_t k = 0; k < alsoBest.size(); ++k) {
        if (k) out += ", ";
        const Best& b = alsoBest[k];
        out += "{\"angle\": " + num(opt.also[k]) + ", \"tier\": " + std::to_string(b.length < 0 ? -1 : b.tier) +
               ", \"yield\": " + num(yieldOf(b)) + "}";
    }
    out += "]}";
    std::cout << out << std::endl;
    return 0;
}
