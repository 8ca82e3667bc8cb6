#include "optimisation/LineProgramme.h"

#include <bit>
#include <limits>
#include <type_traits>
#include <unordered_map>

namespace lumbrevia {

namespace {

struct PlainKeys {
    using K = LayoutKey;
    static bool valid(const K& k) { return k.Valid(); }
    static K none() { return LayoutKey{}; }
    static const K& line(const LineKeys& l, int s) { return l.key[static_cast<std::size_t>(s)]; }
    static K from(const LayoutKey& k) { return k; }
};

struct PackedKeys {
    using K = PackedKey;
    static bool valid(K k) { return k != NoPackedKey; }
    static K none() { return NoPackedKey; }
    static K line(const LineKeys& l, int s) { return l.packed[static_cast<std::size_t>(s)]; }
    static K from(const LayoutKey& k) { return Pack(k); }
};

template <class Keys>
void runWith(const LineEvaluator& evaluator, const std::vector<LineKeys>& lines, const LineChanges& lineChanges,
             Programme& dp, int from)
{
    using K = typename Keys::K;
    constexpr bool Packed = std::is_same_v<K, std::int64_t>;
    auto keyIn = [](const ProgrammeEntry& e) -> const K& {
        if constexpr (Packed) return e.packed;
        else return e.key;
    };
    // A key is written to its member by name, so that it is the one the entry's union holds.
    auto setKey = [](ProgrammeEntry& e, const K& k) {
        if constexpr (Packed) e.packed = k;
        else e.key = k;
    };
    const int n = static_cast<int>(lines.size());
    // Only the keys of old entries are cleared: an entry without a valid key is never read,
    // and every prefix is written before it is read.
    dp.at.resize(static_cast<std::size_t>(n));
    dp.prefix.resize(static_cast<std::size_t>(n));
    dp.bestAt.fill(-1);
    // The changes of line: [apart][the first member of the line it follows touches the limit].
    K changes[2][2];
    for (std::size_t apart = 0; apart < 2; ++apart)
        for (std::size_t touch = 0; touch < 2; ++touch) changes[apart][touch] = Keys::from(lineChanges[apart][touch]);
    const int ns = evaluator.LineStates();
    // Entries of states no line can be in are never written; their prefixes read as none.
    auto finish = [&]() {
        if (n > 0) dp.bestAt = dp.prefix[static_cast<std::size_t>(n - 1)];
        for (int s = ns; s < States; ++s) dp.bestAt[static_cast<std::size_t>(s)] = -1;
    };
    // The lines a line may follow, per state: at a pitch (touching) and further (apart),
    // each with the change of line added.
    struct Before {
        int at = -1;
        K key{};
    };
    std::array<Before, States> touching{}, apart{};
    if (from >= n) {
        finish();
        return;
    }
    // Where areas add up exactly, a line's best predecessor in a state is the better of the
    // two whatever the line adds: the programme offers that one alone. Of equal ones the
    // touching one stays, as when both are offered in turn.
    const bool onePredecessor = evaluator.Exact();
    for (int i = std::max(from, 0); i < n; ++i) {
        auto& here = dp.at[static_cast<std::size_t>(i)];
        for (int s = 0; s < ns; ++s) setKey(here[static_cast<std::size_t>(s)], Keys::none());
        const LineKeys& line = lines[static_cast<std::size_t>(i)];
        // A line without a plan offers nothing: the best at or below it is the best below it.
        if (!line.any) {
            if (i > 0) dp.prefix[static_cast<std::size_t>(i)] = dp.prefix[static_cast<std::size_t>(i - 1)];
            else dp.prefix[static_cast<std::size_t>(i)].fill(-1);
            continue;
        }
        const int j = i - evaluator.PitchSteps();
        // The states with a line to follow (the others offer nothing).
        unsigned followed = 0;
        if (j >= 0) {
            for (int ps = 0; ps < ns; ++ps) {
                Before& t = touching[static_cast<std::size_t>(ps)];
                const ProgrammeEntry& e = dp.at[static_cast<std::size_t>(j)][static_cast<std::size_t>(ps)];
                t.at = Keys::valid(keyIn(e)) ? j : -1;
                if (t.at >= 0) t.key = keyIn(e) + changes[0][e.firstTouch ? 1 : 0];
                Before& f = apart[static_cast<std::size_t>(ps)];
                f.at = j - 1 < 0 ? -1 : dp.prefix[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(ps)];
                if (f.at >= 0) {
                    const ProgrammeEntry& a = dp.at[static_cast<std::size_t>(f.at)][static_cast<std::size_t>(ps)];
                    f.key = keyIn(a) + changes[1][a.firstTouch ? 1 : 0];
                }
                if (onePredecessor && f.at >= 0 && (t.at < 0 || Precedes(f.key, t.key))) t = f;
                if (onePredecessor) f.at = -1;
                if (t.at >= 0 || f.at >= 0) followed |= 1u << ps;
            }
        }
        for (int ls = 0; ls < ns; ++ls) {
            const K lk = Keys::line(line, ls);
            if (!Keys::valid(lk)) continue;
            const bool touches = line.touches[static_cast<std::size_t>(ls)];
            auto offer = [&](int s, const K& k, int next, int nextState) {
                ProgrammeEntry& d = here[static_cast<std::size_t>(s)];
                if (!Precedes(k, keyIn(d))) return;
                setKey(d, k);
                d.next = next;
                d.lineState = static_cast<std::int8_t>(ls);
                d.nextState = static_cast<std::int8_t>(nextState);
                d.firstTouch = touches;
            };
            offer(ls, lk, -1, -1);
            if (j < 0) continue;
            for (unsigned left = followed; left != 0; left &= left - 1) {
                const int ps = std::countr_zero(left);
                if ((ls & HasHolder) && (ps & HasHolder)) continue;
                const Before& t = touching[static_cast<std::size_t>(ps)];
                if (t.at >= 0) offer(ls | ps, lk + t.key, t.at, ps);
                const Before& f = apart[static_cast<std::size_t>(ps)];
                if (f.at >= 0) offer(ls | ps, lk + f.key, f.at, ps);
            }
        }
        for (int s = 0; s < ns; ++s) {
            const int before = i > 0 ? dp.prefix[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(s)] : -1;
            const ProgrammeEntry& h = here[static_cast<std::size_t>(s)];
            const bool take = before < 0 ? Keys::valid(keyIn(h))
                                         : Precedes(keyIn(h), keyIn(dp.at[static_cast<std::size_t>(before)][static_cast<std::size_t>(s)]));
            dp.prefix[static_cast<std::size_t>(i)][static_cast<std::size_t>(s)] = take ? i : before;
        }
    }
    finish();
}

}  // namespace

Programme& ThreadProgramme()
{
    thread_local Programme programme;
    return programme;
}

std::vector<LineKeys>& ThreadLineKeys()
{
    thread_local std::vector<LineKeys> keys;
    return keys;
}

void RunProgramme(const LineEvaluator& lines, const std::vector<LineKeys>& keys, const LineChanges& changes,
                  Programme& programme, int from)
{
    programme.packed = lines.Packed();
    if (programme.packed) runWith<PackedKeys>(lines, keys, changes, programme, from);
    else runWith<PlainKeys>(lines, keys, changes, programme, from);
}

void RebuildMembers(LineEvaluator& lines, const Programme& dp, int i, int s, Real u0, LineKind kind, Real limit,
                    const std::vector<std::vector<Interval>>* bands, std::vector<TBuzai>& out)
{
    LineTable table;
    while (i >= 0) {
        const ProgrammeEntry& d = dp.at[static_cast<std::size_t>(i)][static_cast<std::size_t>(s)];
        const Real u = u0 + i * lines.Grid();
        lines.Evaluate(u, kind, limit, table, bands ? &(*bands)[static_cast<std::size_t>(i)] : nullptr);
        const LinePlan& p = table[static_cast<std::size_t>(d.lineState)];
        for (const auto& a : lines.MembersOf(p)) {
            if (kind == LineKind::Row) out.push_back({a.second, 1, a.first, u});
            else out.push_back({a.second, 0, u, a.first});
        }
        const int next = d.next, nextState = d.nextState;
        i = next;
        s = nextState;
    }
}

StateKeys ProgrammeOverColumns(LineEvaluator& lines, const LineChanges& changes,
                               std::array<std::vector<TBuzai>, States>* members)
{
    StateKeys best{};
    if (!lines.Valid()) return best;
    const Real g = lines.Grid();
    const Real u0 = FloorGrid(lines.Region().MinX(), g);
    const int n = static_cast<int>((lines.Region().MaxX() - u0) / g) + 1;
    // Only the lines' keys are kept (by the thread, from one search to the next): the lines of
    // a layout are worked out again for its members.
    // A column whose parts hold runs alone (no holder, no member across the piths, parts more
    // than a kerf apart) has keys that follow from its parts' runs: the keys of each print met
    // are kept, and a column of a known print takes them without being worked out.
    thread_local std::vector<LineKeys> keys;
    keys.resize(static_cast<std::size_t>(n));
    LineTable line;
    std::vector<Interval> band;
    std::unordered_map<std::uint64_t, LineKeys> byPrint;
    for (int i = 0; i < n; ++i) {
        const Real u = u0 + i * g;
        const auto [a0, a1] = lines.BandAt(u);
        lines.Region().ColumnInto(a0, a1, band);
        LinePrint print = lines.PrintOf(u, LineKind::Column, std::numeric_limits<Real>::infinity(), band);
        lines.NumberPrint(print);
        const bool numbered = lines.PrintsTell() && print.numbered;
        if (numbered) {
            const auto found = byPrint.find(print.number);
            if (found != byPrint.end()) {
                keys[static_cast<std::size_t>(i)] = found->second;
                continue;
            }
        }
        lines.Evaluate(u, LineKind::Column, std::numeric_limits<Real>::infinity(), line, &band);
        keys[static_cast<std::size_t>(i)] = KeysOf(line, lines.Packed());
        if (numbered) byPrint.emplace(print.number, keys[static_cast<std::size_t>(i)]);
    }
    Programme& dp = ThreadProgramme();
    RunProgramme(lines, keys, changes, dp);
    for (int s = 0; s < States; ++s) {
        const int i = dp.bestAt[static_cast<std::size_t>(s)];
        if (i < 0) continue;
        best[static_cast<std::size_t>(s)] = dp.KeyAt(i, s);
        if (members)
            RebuildMembers(lines, dp, i, s, u0, LineKind::Column, std::numeric_limits<Real>::infinity(), nullptr,
                    (*members)[static_cast<std::size_t>(s)]);
    }
    return best;
}

}  // namespace lumbrevia
