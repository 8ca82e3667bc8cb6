#pragma once
// The mill's own figures of a log and its lumber: the log's volume by the 末口二乗法, the
// lumber's volume at its sawn and at its finished size, and the 製材歩留り, the finished lumber's
// volume over the log's. Volumes in cubic metres, the yield in percent.

#include <array>
#include <string>

#include "core/Records.h"

namespace lumbrevia {

// The 末口二乗法: D² × L / 10,000 m³ with D the top-end diameter in cm and L the length in m;
// from 6 m on, D is taken as D + (L' − 4) / 2 with L' the whole metres of L, for the taper a
// long log gathers. Nothing for a log without length or diameter.
Real SuekuchiNijoVolume(Real diameterCm, Real lengthM);

// The log's volume as the mill reckons it: its diameter class (the top end's inscribed
// diameter, cut to even centimetres) and its length.
Real LogVolume(const TLog& log);

// The kinds of the pieces a member of kind is sawn into: itself, or a composite's pieces
// (0 where fewer than three).
struct MemberPieces {
    std::array<int, 3> Kind{};
    int Count = 0;
};
MemberPieces PiecesOf(int kind);

struct MillFigures {
    Real LogVolume = 0.0;
    Real SawnVolume = 0.0;      // the pieces' sawn sections (t × b) over the log's length
    Real FinishedVolume = 0.0;  // their finished sections (t1 × b1)
    Real SeizaiBudomari = 0.0;  // FinishedVolume over LogVolume, percent; 0 without a log volume
};

// The figures of pattern on log; a pattern without members has the log's volume alone.
MillFigures FiguresOf(const TLog& log, const TZaishu& zaishu, const TPtn& pattern);

// The figures of a log without a pattern.
MillFigures FiguresOf(const TLog& log);

// The figures of the pattern patterns.Selected names, of the log alone where it names none.
MillFigures ShownFiguresOf(const TLog& log, const TZaishu& zaishu, const TPatterns& patterns);
bool ShowsPattern(const TPatterns& patterns);

// The figures as the title block of a sheet shows them, "label: value":
// "原木材積(末口二乗法): 0.4219 m³", "製材材積 挽き/仕上げ: 0.2345 / 0.1987 m³", "製材歩留り: 47.1%";
// without a pattern the lumber's texts have a dash for their value.
struct MillTexts {
    std::string LogVolume;
    std::string LumberVolume;
    std::string SeizaiBudomari;
};
MillTexts MillTextsOf(const MillFigures& figures, bool withPattern);

}  // namespace lumbrevia
