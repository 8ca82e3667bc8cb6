/*
 * Estimates saw cuts and log turns by walking a pattern's members in their stored order and
 * comparing each with the one before it. Two schemes exist, chosen by the pattern's Mawashi:
 * column after column, or a first column followed by members lying turned beside it. Since only
 * neighbours in the list are compared, reordering the members changes the result.
 */
#include "selection/SawCuts.h"

#include <cmath>

namespace lumbrevia {

SawCounts CountSawCuts(const TPatterns& patterns, const TZaishu& zaishu, int ptnNo)
{
    const TPtn& p = patterns.Pattern.at(static_cast<std::size_t>(ptnNo));
    // The first member costs 4 cuts and 3 turns; the loops add only what later members need.
    SawCounts c{4, 0, 3, 0};
    const int n = p.BuzaiNum < MaxBuzai ? p.BuzaiNum : MaxBuzai;
    if (n <= 0) return c;

    auto member = [&](int i) -> const TBuzai& { return p.Buzai[static_cast<std::size_t>(i)]; };
    auto ts = [&](int i) { return zaishu[member(i).Zaishu].ts; };
    auto bs = [&](int i) { return zaishu[member(i).Zaishu].bs; };
    auto sameKind = [&](int i) { return member(i).Zaishu == member(i - 1).Zaishu; };

    bool alt = false;
    Real cx0 = member(0).X, cy0 = member(0).Y;

    // Like members in a row are sawn alternately from either side: every second one needs
    // fewer extra cuts.
    auto likeCuts = [&](int i, int separated, int touching, bool apart) {
        // An unlike member adds nothing and leaves the alternation as it was. Three like touching
        // members add 4, then 4 - 2, so 6 extra cuts.
        if (!sameKind(i)) return;
        if (apart) c.ExtraCuts += alt ? separated - 2 : separated;
        else c.ExtraCuts += alt ? touching - 2 : touching;
        alt = !alt;
    };

    if (p.Joken.Mawashi == 0) {
        for (int i = 1; i < n; ++i) {
            const TBuzai& m = member(i);
            if (m.X == cx0) {
                // Centres further apart than half the summed sizes leave a gap, so both facing
                // sides need a cut; touching members share one. Being in one column means exactly
                // equal X.
                const bool apart = std::fabs(m.Y - cy0) > (bs(i) + bs(i - 1)) / 2;
                c.SawCuts += apart ? 2 : 1;
                likeCuts(i, 3, 4, apart);
            } else {
                const bool apart = std::fabs(m.X - cx0) > (ts(i) + ts(i - 1)) / 2;
                c.Turns += 3;
                alt = false;
                c.SawCuts += apart ? 4 : 3;
            }
            cx0 = m.X;
            cy0 = m.Y;
        }
    } else {
        bool firstColumn = true;
        bool first = true;
        const Real x00 = member(0).X;
        for (int i = 1; i < n; ++i) {
            const TBuzai& m = member(i);
            if (firstColumn) {
                if (m.X == cx0) {
                    const bool apart = std::fabs(m.Y - cy0) > (bs(i) + bs(i - 1)) / 2;
                    c.SawCuts += apart ? 2 : 1;
                    // In this scheme the first column does not alternate: each like neighbour
                    // costs the full 3 or 4.
                    if (sameKind(i)) c.ExtraCuts += apart ? 3 : 4;
                } else {
                    firstColumn = false;
                }
            }
            // Not an else: the member that ends the first column must itself be counted here.
            if (!firstColumn) {
                if (first) {
                    // From here on b lies along x, hence bs(i) against ts(0) of the first column.
                    const bool apart = std::fabs(m.X - cx0) > (bs(i) + ts(0)) / 2;
                    alt = false;
                    c.SawCuts += apart ? 4 : 3;
                    c.Turns += apart ? 3 : 2;
                    first = false;
                } else if (m.Y == cy0) {
                    const bool apart = std::fabs(m.X - cx0) > (bs(i) + ts(i - 1)) / 2;
                    c.SawCuts += apart ? 2 : 1;
                    likeCuts(i, 3, 4, apart);
                } else if (std::fabs(m.X - x00) > (bs(i) + ts(0)) / 2) {
                    alt = false;
                    c.Turns += 3;
                    c.SawCuts += std::fabs(m.Y - member(i - 1).Y) > (bs(i) + bs(i - 1)) / 2 ? 4 : 3;
                } else {
                    alt = false;
                    c.Turns += 2;
                    c.SawCuts += std::fabs(m.Y - member(i - 1).Y) > (ts(i) + ts(i - 1)) / 2 ? 3 : 2;
                }
            }
            cx0 = m.X;
            cy0 = m.Y;
        }
    }
    // Rounded up to an even number: 3 extra cuts give 4 extra turns, 6 give 6.
    c.ExtraTurns = (c.ExtraCuts + 1) / 2 * 2;
    return c;
}

}  // namespace lumbrevia
