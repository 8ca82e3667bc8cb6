/*
 * Reckons a log's volume and that of the lumber a pattern saws from it, and words both for a
 * sheet. The log's figure is filled in first; the pieces' sections are then summed and carried
 * over the log's whole length. Lengths and sections come in mm, the diameter in cm.
 */
#include "selection/Zaiseki.h"

#include <cmath>

#include "core/Format.h"

namespace lumbrevia {

Real SuekuchiNijoVolume(Real diameterCm, Real lengthM)
{
    // Written as negated comparisons so that a NaN also gives 0.
    if (!(diameterCm > 0) || !(lengthM > 0)) return 0.0;
    Real d = diameterCm;
    // 30 cm and 7.5 m: D = 30 + (7 − 4) / 2 = 31.5, so 31.5² × 7.5 / 10000 = 0.7442 m³.
    if (lengthM >= 6) d += (std::trunc(lengthM) - 4) / 2;
    return d * d * lengthM / 10000;
}

Real LogVolume(const TLog& log) { return SuekuchiNijoVolume(log.Keikyu, log.Zaicho / 1000); }

MemberPieces PiecesOf(int kind)
{
    // 0 is also a real kind, so only Count tells which entries of Kind are pieces.
    switch (kind) {
    case -1:
    case -2: return {{0, 0, 0}, 2};
    case -3: return {{0, 0, 0}, 3};
    case -4: return {{1, 0, 0}, 2};
    case -5: return {{2, 0, 0}, 2};
    default: return {{kind, 0, 0}, 1};
    }
}

MillFigures FiguresOf(const TLog& log)
{
    MillFigures f;
    f.LogVolume = LogVolume(log);
    return f;
}

MillFigures FiguresOf(const TLog& log, const TZaishu& zaishu, const TPtn& pattern)
{
    MillFigures f = FiguresOf(log);
    Real sawn = 0.0, finished = 0.0;  // mm²
    for (int i = 0; i < pattern.BuzaiNum && i < MaxBuzai; ++i) {
        const int kind = pattern.Buzai[static_cast<std::size_t>(i)].Zaishu;
        // Must precede PiecesOf, whose default case would pass an unknown kind on as an index into
        // zaishu.
        if (!TZaishu::ValidKind(kind)) continue;
        const MemberPieces pieces = PiecesOf(kind);
        for (int k = 0; k < pieces.Count; ++k) {
            const TZaishuItem& z = zaishu[pieces.Kind[static_cast<std::size_t>(k)]];
            sawn += z.t * z.b;
            finished += z.t1 * z.b1;
        }
    }
    // mm² × mm to m³.
    f.SawnVolume = sawn * log.Zaicho / 1e9;
    f.FinishedVolume = finished * log.Zaicho / 1e9;
    f.SeizaiBudomari = f.LogVolume > 0 ? f.FinishedVolume / f.LogVolume * 100 : 0.0;
    return f;
}

bool ShowsPattern(const TPatterns& patterns) { return patterns.Selected >= 0 && patterns.Selected < PatternCount; }

MillFigures ShownFiguresOf(const TLog& log, const TZaishu& zaishu, const TPatterns& patterns)
{
    if (!ShowsPattern(patterns)) return FiguresOf(log);
    return FiguresOf(log, zaishu, patterns.Pattern[static_cast<std::size_t>(patterns.Selected)]);
}

MillTexts MillTextsOf(const MillFigures& f, bool withPattern)
{
    MillTexts t;
    t.LogVolume = Format("原木材積(末口二乗法): %.4f m³", f.LogVolume);
    // The caller has to say so: zero volumes may also come from a pattern without members.
    if (!withPattern) {
        t.LumberVolume = "製材材積 挽き/仕上げ: —";
        t.SeizaiBudomari = "製材歩留り: —";
        return t;
    }
    t.LumberVolume = Format("製材材積 挽き/仕上げ: %.4f / %.4f m³", f.SawnVolume, f.FinishedVolume);
    t.SeizaiBudomari = Format("製材歩留り: %.1f%%", f.SeizaiBudomari);
    return t;
}

}  // namespace lumbrevia
