// The rules every pattern of the shipped table meets, checked on the file itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/Arith.h"
#include "files/PatternFile.h"

using namespace lumbrevia;

namespace {

constexpr Real PithMargin = 12.5;

struct Table {
    TZaishu z;
    std::unique_ptr<TPatterns> p = std::make_unique<TPatterns>();
    ReadResult read;
    Table() { read = ReadPatterns(std::string(LUMBREVIA_SOURCE_DIR) + "/data/Lumbrevia.ptn", z, *p); }
};

const Table& shipped()
{
    static const Table t;
    return t;
}

struct Rect {
    Real x0, x1, y0, y1;
};

Rect rectOf(const TZaishu& z, const TBuzai& m)
{
    Real w = z[m.Zaishu].t, h = z[m.Zaishu].b;
    if (m.Muki == 1) std::swap(w, h);
    return {m.X - w / 2, m.X + w / 2, m.Y - h / 2, m.Y + h / 2};
}

// Pitch of a member across x and along y: its own ts and bs, swapped when it is turned.
Real pitchX(const TZaishu& z, const TBuzai& m) { return m.Muki == 1 ? z[m.Zaishu].bs : z[m.Zaishu].ts; }
Real pitchY(const TZaishu& z, const TBuzai& m) { return m.Muki == 1 ? z[m.Zaishu].ts : z[m.Zaishu].bs; }

Real distanceFrom(const Rect& r, Real x, Real y)
{
    const Real dx = std::max({r.x0 - x, 0.0, x - r.x1}), dy = std::max({r.y0 - y, 0.0, y - r.y1});
    return std::hypot(dx, dy);
}

Real depth(const Rect& r, Real x, Real y) { return std::min({x - r.x0, r.x1 - x, y - r.y0, r.y1 - y}); }

// The rectangle enlarged by the pith margin on every side holds the point strictly inside.
bool marginHolds(const Rect& r, Real x, Real y)
{
    return x > r.x0 - PithMargin && x < r.x1 + PithMargin && y > r.y0 - PithMargin && y < r.y1 + PithMargin;
}

std::vector<TBuzai> membersOf(const TPtn& p)
{
    return std::vector<TBuzai>(p.Buzai.begin(), p.Buzai.begin() + std::min(p.BuzaiNum, MaxBuzai));
}

std::string describe(int i, const TPtn& p)
{
    return "pattern " + std::to_string(i) + " (K " + std::to_string(p.Keikyu) + ", " + std::to_string(p.Joken.YusenZaishu) +
           std::to_string(p.Joken.Komi) + std::to_string(p.Joken.Shinmochi) + std::to_string(p.Joken.Mawashi) + ")";
}

template <class F>
void forEachPattern(F f)
{
    const Table& t = shipped();
    ASSERT_TRUE(t.read.ok) << t.read.message;
    for (int i = 0; i < t.p->Num; ++i) {
        const TPtn& p = t.p->Pattern[static_cast<std::size_t>(i)];
        SCOPED_TRACE(describe(i, p));
        f(t.z, p);
    }
}

// Whether a flat beam of kind k fits in the circle of radius r beside the rectangle keep (a
// kerf apart) or, without keep, clear of the pith margin: placed against one side of the
// obstacle, centred along it where the circle allows, or, where it then lies across the
// centre, moved along until its enlarged rectangle is off it.
bool beamFits(const TZaishu& z, int k, Real r, const Rect* keep)
{
    const Real kerf = z[k].bs - z[k].b;
    for (int muki = 0; muki <= 1; ++muki) {
        Real w = z[k].t, h = z[k].b;
        if (muki) std::swap(w, h);
        if (!keep) {
            // Against the margin circle's tangent: beside it or above it, centred along the tangent.
            if (std::pow(PithMargin + w, 2) + std::pow(h / 2, 2) <= r * r) return true;
            if (std::pow(w / 2, 2) + std::pow(PithMargin + h, 2) <= r * r) return true;
            continue;
        }
        // In the half plane beyond each side of the obstacle, as far in as the circle wants.
        const Real sides[4] = {keep->x1 + kerf, -(keep->x0 - kerf), keep->y1 + kerf, -(keep->y0 - kerf)};
        for (int s = 0; s < 4; ++s) {
            const Real across = s < 2 ? w : h, along = s < 2 ? h : w;
            const Real nearEdge = std::max(sides[s], -across / 2);
            const Real far = std::max(std::fabs(nearEdge), std::fabs(nearEdge + across));
            const bool acrossCentre = nearEdge < PithMargin && nearEdge + across > -PithMargin;
            const Real reach = acrossCentre ? PithMargin + along : along / 2;
            if (far * far + reach * reach <= r * r) return true;
        }
    }
    return false;
}

}  // namespace

TEST(ShippedPatternTable, LoadsWithinTheTableLimitAndCoversEveryClass)
{
    const Table& t = shipped();
    ASSERT_TRUE(t.read.ok) << t.read.message;
    EXPECT_GE(t.p->Num, 1);
    EXPECT_LE(t.p->Num, 255);  // entry 255 belongs to the generator
    std::vector<int> perClass(61, 0);
    for (int i = 0; i < t.p->Num; ++i) {
        const int k = t.p->Pattern[static_cast<std::size_t>(i)].Keikyu;
        ASSERT_GE(k, 24);
        ASSERT_LE(k, 60);
        ++perClass[static_cast<std::size_t>(k)];
    }
    for (int k = 24; k <= 60; ++k) EXPECT_GT(perClass[static_cast<std::size_t>(k)], 0) << "class " << k;
}

TEST(ShippedPatternTable, SizesAreTheLumberRecordsTheTableIsMadeFor)
{
    const TZaishu& z = shipped().z;
    ASSERT_TRUE(shipped().read.ok);
    // Sawn 130 wide, one kerf of 2.5 mm in both pitches; finished smaller than sawn.
    for (int k = 0; k <= 2; ++k) {
        EXPECT_EQ(z[k].t, 130);
        EXPECT_EQ(z[k].ts, z[k].t + 2.5);
        EXPECT_EQ(z[k].bs, z[k].b + 2.5);
        EXPECT_LT(z[k].t1, z[k].t);
        EXPECT_LT(z[k].b1, z[k].b);
    }
    EXPECT_EQ(z[0].b, 130);
    EXPECT_EQ(z[1].b, 255);
    EXPECT_EQ(z[2].b, 285);
}

TEST(ShippedPatternTable, EveryCornerLiesInsideTheCircleOfTheClass)
{
    forEachPattern([](const TZaishu& z, const TPtn& p) {
        const Real r = 5.0 * p.Keikyu;
        for (const TBuzai& m : membersOf(p)) {
            const Rect b = rectOf(z, m);
            for (Real x : {b.x0, b.x1})
                for (Real y : {b.y0, b.y1}) EXPECT_LE(x * x + y * y, r * r) << "corner " << x << ", " << y;
        }
    });
}

TEST(ShippedPatternTable, NoTwoMembersOverlapAndNeighboursKeepThePitch)
{
    forEachPattern([](const TZaishu& z, const TPtn& p) {
        const auto m = membersOf(p);
        for (std::size_t i = 0; i < m.size(); ++i)
            for (std::size_t j = i + 1; j < m.size(); ++j) {
                const bool apartX = std::fabs(m[i].X - m[j].X) >= (pitchX(z, m[i]) + pitchX(z, m[j])) / 2;
                const bool apartY = std::fabs(m[i].Y - m[j].Y) >= (pitchY(z, m[i]) + pitchY(z, m[j])) / 2;
                EXPECT_TRUE(apartX || apartY) << "members " << i << " and " << j;
            }
    });
}

TEST(ShippedPatternTable, TheConditionBlockTellsTheTruth)
{
    forEachPattern([](const TZaishu& z, const TPtn& p) {
        const auto m = membersOf(p);
        ASSERT_FALSE(m.empty());
        const TJoken& j = p.Joken;
        bool squares = false, beam = false, turned = false;
        for (const TBuzai& b : m) {
            squares = squares || b.Zaishu == 0;
            beam = beam || (j.YusenZaishu > 0 && b.Zaishu == j.YusenZaishu);
            turned = turned || b.Muki == 1;
            if (j.YusenZaishu == 0) EXPECT_EQ(b.Zaishu, 0) << "a square pattern holds squares only";
            else EXPECT_TRUE(b.Zaishu == 0 || b.Zaishu == j.YusenZaishu) << "kind " << b.Zaishu;
        }
        // 正角込み exactly when squares are mixed into a flat-beam pattern.
        EXPECT_EQ(j.Komi, j.YusenZaishu > 0 && squares ? 1 : 0);
        EXPECT_EQ(j.Mawashi, turned ? 1 : 0);

        // The pith, as the program's rule takes it: every member keeps its rectangle, enlarged
        // by the margin on every side, off the centre, but those of the kind a 心持ち pattern
        // names (squares for 1, the priority flat beam for 2), at least one of which holds it so.
        const int named = j.Shinmochi == 0 ? -1 : j.Shinmochi == 1 ? 0 : j.YusenZaishu;
        std::vector<int> holders;
        for (std::size_t i = 0; i < m.size(); ++i) {
            const bool near = marginHolds(rectOf(z, m[i]), 0, 0);
            if (near && m[i].Zaishu == named) holders.push_back(static_cast<int>(i));
            else EXPECT_FALSE(near) << "member " << i << ": its enlarged rectangle holds the pith";
        }
        EXPECT_EQ(holders.empty(), j.Shinmochi == 0);

        // The priority flat beam is in the pattern wherever one fits under its pith rule.
        if (j.YusenZaishu > 0 && !beam) {
            const Real r = 5.0 * p.Keikyu;
            if (holders.empty()) EXPECT_FALSE(beamFits(z, j.YusenZaishu, r, nullptr));
            else {
                const Rect keep = rectOf(z, m[static_cast<std::size_t>(holders[0])]);
                EXPECT_FALSE(beamFits(z, j.YusenZaishu, r, &keep));
            }
        }
    });
}

TEST(ShippedPatternTable, MembersStandInTheOrderTheSawCutCountReads)
{
    forEachPattern([](const TZaishu& z, const TPtn& p) {
        const auto m = membersOf(p);
        std::size_t i = 0;
        if (p.Joken.Mawashi == 1) {
            // The first column: standing members at one x, from the top down; then the rows of
            // turned members, from the top down, each from the right to the left, left of the
            // first column.
            const Real x0 = m[0].X;
            for (; i < m.size() && m[i].X == x0; ++i) {
                EXPECT_EQ(m[i].Muki, 0);
                if (i > 0) {
                    EXPECT_LT(m[i].Y, m[i - 1].Y);
                }
            }
            ASSERT_LT(i, m.size()) << "rotating sawing without rows";
            const Real columnLeft = x0 - z[m[0].Zaishu].t / 2;
            for (std::size_t k = i; k < m.size(); ++k) {
                EXPECT_EQ(m[k].Muki, 1);
                EXPECT_LE(rectOf(z, m[k]).x1 + 2.5, columnLeft);
                if (k == i) continue;
                if (m[k].Y == m[k - 1].Y) EXPECT_LT(m[k].X, m[k - 1].X);
                else EXPECT_LT(m[k].Y, m[k - 1].Y);
            }
            return;
        }
        for (i = 1; i < m.size(); ++i) {
            EXPECT_EQ(m[i].Muki, 0);
            if (m[i].X == m[i - 1].X) EXPECT_LT(m[i].Y, m[i - 1].Y);
            else EXPECT_LT(m[i].X, m[i - 1].X) << "columns from the right to the left";
        }
    });
}

TEST(ShippedPatternTable, ShinDirPointsWhereThePithShouldLie)
{
    // How far the pith can travel from the centre in direction a: without a holder until it
    // comes within the margin of a member, with one (the member it lies in) while it stays in it.
    auto reach = [](const TZaishu& z, const std::vector<TBuzai>& m, Real a) {
        std::vector<Rect> r;
        for (const TBuzai& b : m) r.push_back(rectOf(z, b));
        const Rect* holder = nullptr;
        for (const Rect& b : r)
            if (depth(b, 0, 0) > 0) holder = &b;
        Real d = 0;
        for (Real s = 0.5; s <= 150; s += 0.5) {
            const Real x = s * std::cos(a), y = s * std::sin(a);
            bool ok = true;
            if (holder) {
                ok = depth(*holder, x, y) > 0;
            } else {
                for (const Rect& b : r) ok = ok && distanceFrom(b, x, y) >= PithMargin;
            }
            if (!ok) break;
            d = s;
        }
        return d;
    };
    forEachPattern([&](const TZaishu& z, const TPtn& p) {
        const auto m = membersOf(p);
        const Real along = reach(z, m, p.ShinDir);
        Real most = 0;
        for (int d = 0; d < 360; d += 45) {
            const Real there = reach(z, m, d * Pi / 180);
            most = std::max(most, there);
            EXPECT_GE(along + 0.5, there) << d << " degrees";
        }
        // Where it can move at all (a 心持ち pith in the kerf between two members of its kind
        // cannot), it can move towards ShinDir.
        if (most > 0) {
            EXPECT_GT(along, 0) << "the pith cannot move towards " << p.ShinDir * 180 / Pi << " degrees";
        }
    });
}

TEST(ShippedPatternTable, CountsMatchTheMembers)
{
    forEachPattern([](const TZaishu&, const TPtn& p) {
        EXPECT_GE(p.BuzaiNum, 1);
        EXPECT_LE(p.BuzaiNum, MaxBuzai);
        std::array<int, 3> n{};
        for (const TBuzai& b : membersOf(p)) ++n[static_cast<std::size_t>(b.Zaishu)];
        EXPECT_EQ(p.ZaishuNum, n);
    });
}
