#pragma once
// The shared records of the system: the log and its derived shape, the sawing conditions, the
// lumber sizes and the pattern table. Plain value types with fixed-size arrays; lengths in mm,
// angles in radians, x to the right and y upwards with the bow towards +y before any turning.

#include <array>
#include <bitset>
#include <stdexcept>
#include <string>

namespace lumbrevia {

using Real = double;

struct TAxis {
    Real x = 0.0;
    Real y = 0.0;

    bool operator==(const TAxis&) const = default;
};

// Element 0 the pith, 1..36 the outline measured every 10 degrees counter-clockwise from +x,
// 37 a copy of 1 so that 1..37 is closed.
using TDanmen = std::array<TAxis, 38>;

// A pith x of this value or more marks a section without a pith; a wane slot holding
// (Absent, Absent) is empty.
constexpr Real Absent = 800.0;

constexpr int DanmenCount = 53;  // Danmen[0..52]
constexpr int MarumiSections = 51;  // Marumi[0..50]
// Sections 0..LNum, the envelope at LNum+1, the generator's allowance outline at LNum+2 and the
// wane table (sections 0..50) all have to fit: the longest log the records hold.
constexpr int MaxLNum = 50;

struct TShinzure {
    Real Sue = 0.0;
    Real DirSue = 0.0;
    Real Moto = 0.0;
    Real DirMoto = 0.0;

    bool operator==(const TShinzure&) const = default;
};

using TMarumiSection = std::array<std::array<TAxis, 10>, 4>;

struct TLog {
    std::string FilePath;
    std::string ExecDir;
    std::string DataDir;
    int LNum = 0;
    std::array<TDanmen, DanmenCount> Danmen{};
    std::array<TMarumiSection, MarumiSections> Marumi{};
    int MarumiEdge = 0;
    int MarumiNo = 0;
    Real Zaicho = 0.0;
    Real MagariR = 0.0;
    Real MagariZ = 0.0;
    TAxis SueCenter;
    TAxis MotoCenter;
    Real SueKeiR = 0.0;
    Real MotoKeiR = 0.0;
    TAxis NaisetsuEn;
    Real KeiV = 0.0;
    Real KeiVAlw = 0.0;
    int Keikyu = 0;
    TAxis GaisetsuEn;
    Real GaisetsuKei = 0.0;
    Real Rotation = 0.0;
    Real HenpeiDir = 0.0;
    bool Hanten = false;
    TShinzure Shinzure;

    bool operator==(const TLog&) const = default;
};

// Which conditions the demonstration varies: 0 優先材種, 1 正角込み, 2 心持ち許容, 3 回し挽き,
// 4 原木のデータ, 5 丸太の回転.
using TDemoChecked = std::array<bool, 6>;

struct TJoken {
    int YusenZaishu = 0;  // 0 正角, 1 平角24cm, 2 平角27cm
    int Komi = 0;         // 1 = squares may be mixed into a flat-beam pattern
    int Shinmochi = 0;    // 0 none, 1 squares, 2 flat beams, 3 both may contain the pith
    int Mawashi = 0;      // 1 = rotating sawing allowed
    Real MarumiAlw = 0.0; // wane allowance, percent
    TDemoChecked DemoChecked{};

    bool operator==(const TJoken&) const = default;
};

struct TZaishuItem {
    Real ts = 0.0;
    Real bs = 0.0;
    Real t = 0.0;
    Real b = 0.0;
    Real t1 = 0.0;
    Real b1 = 0.0;
    Real spc = 0.0;

    bool operator==(const TZaishuItem&) const = default;
};

constexpr int ZaishuMin = -5;
constexpr int ZaishuMax = 2;

// Lumber sizes indexed by member kind −5..2: 0 正角, 1 平角24cm, 2 平角27cm, −1..−5 composites.
struct TZaishu {
    std::array<TZaishuItem, ZaishuMax - ZaishuMin + 1> Item{};

    static bool ValidKind(int k) { return k >= ZaishuMin && k <= ZaishuMax; }
    TZaishuItem& operator[](int k) { return Item[index(k)]; }
    const TZaishuItem& operator[](int k) const { return Item[index(k)]; }

    bool operator==(const TZaishu&) const = default;

private:
    static std::size_t index(int k)
    {
        if (!ValidKind(k)) throw std::out_of_range("member kind " + std::to_string(k) + " outside -5..2");
        return static_cast<std::size_t>(k - ZaishuMin);
    }
};

struct TBuzai {
    int Zaishu = 0;  // kind, −5..2
    int Muki = 0;    // 0 = t along x and b along y; 1 = turned by 90 degrees
    Real X = 0.0;    // centre relative to TLog::NaisetsuEn, mm
    Real Y = 0.0;

    bool operator==(const TBuzai&) const = default;
};

constexpr int MaxBuzai = 20;

struct TPtn {
    int Keikyu = 0;
    Real ShinDir = 0.0;
    TJoken Joken;
    Real Budomari = 0.0;
    int BuzaiNum = 0;
    std::array<int, 3> ZaishuNum{};
    std::array<TBuzai, MaxBuzai> Buzai{};

    bool operator==(const TPtn&) const = default;
};

// The five relaxations, by element of TPatterns::Kanwa.
inline constexpr std::array<const char*, 5> KanwaNames = {"平角", "回し挽き", "心持ち", "正角込み", "径級(-1cm)"};

struct TKanwaItem {
    int Enabled = 0;  // 1 = this relaxation may be applied
    int Rank = 0;     // 0..4, place in the order of application

    bool operator==(const TKanwaItem&) const = default;
};

// 0 正角, 1 平角24cm, 2 平角27cm, 3 the total of 0..2.
using TProduction = std::array<int, 4>;

constexpr int PatternCount = 256;
constexpr int WorkPattern = 255;  // entry written by automatic generation
constexpr int NoPattern = -1;

struct TPatterns {
    int Num = 0;
    std::bitset<PatternCount> SelectedSet;
    std::array<int, 30> SelectedArray{};
    int SelectedNum = 0;
    int SelectedNo = 0;
    int Selected = 0;
    std::array<std::string, 3> YusenStr;
    std::array<std::string, 3> ShinmochiStr;
    std::array<std::string, 2> NoYesStr;
    std::array<TPtn, PatternCount> Pattern{};
    std::array<TKanwaItem, 5> Kanwa{};
    std::array<TKanwaItem, 5> LastKanwa{};
    int SetRotation = 0;
    TProduction Ruikei{};
    TProduction Seisan{};
    bool DrawMagari = false;
    bool DrawTanjiku = false;

    bool operator==(const TPatterns&) const = default;
};

// The eight values of the shape-correction panel.
struct ShapeCorrection {
    Real SueX = 0.0;
    Real SueY = 0.0;
    Real MotoX = 0.0;
    Real MotoY = 0.0;
    Real SueScale = 1.0;
    Real MotoScale = 1.0;
    Real MagariZAdd = 0.0;
    Real MagariRAdd = 0.0;

    bool operator==(const ShapeCorrection&) const = default;
};

}  // namespace lumbrevia
