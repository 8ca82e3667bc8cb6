#include "files/PatternFile.h"

#include <cmath>
#include <filesystem>
#include <memory>

#include "core/Arith.h"
#include "core/Platform.h"
#include "files/NumberReader.h"

namespace lumbrevia {

std::string MissingPatternFileMessage() { return "パターンファイル 'Lumbrevia.ptn' が見つかりません."; }

std::string FaultyPatternFileMessage() { return "パターンファイル 'Lumbrevia.ptn' に異常があります."; }

void DeriveComposites(TZaishu& z)
{
    const TZaishuItem z0 = z[0], z1 = z[1], z2 = z[2];
    const Real spc = z[-2].spc;
    auto composite = [&](int k, Real bs, Real b) {
        TZaishuItem& c = z[k];
        c.ts = z0.ts;
        c.bs = bs;
        c.t = z0.t;
        c.b = b;
        c.t1 = 0.0;
        c.b1 = 0.0;
        if (k != -2) c.spc = 0.0;
    };
    composite(-1, 2 * z0.bs, 2 * z0.b + 2.5);
    composite(-2, 2 * z0.bs + spc, 2 * z0.b + spc + 2.5);
    composite(-3, 3 * z0.bs, 3 * z0.b + 5);
    composite(-4, z1.bs + z0.bs, z1.b + z0.b + 2.5);
    composite(-5, z2.bs + z0.bs, z2.b + z0.b + 2.5);
}

namespace {

class Faulty {};

void require(bool condition)
{
    if (!condition) throw Faulty{};
}

// A size, a position or an angle, within MaxPatternNumber.
Real readBounded(NumberReader& reader)
{
    const Real v = reader.ReadReal();
    require(std::fabs(v) <= MaxPatternNumber);
    return v;
}

}  // namespace

ReadResult ReadPatterns(const std::string& path, TZaishu& zaishu, TPatterns& patterns)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return {false, MissingPatternFileMessage()};

    TZaishu z = zaishu;
    // The table is filled in a copy so that a faulty file changes nothing.
    auto table = std::make_unique<std::array<TPtn, PatternCount>>(patterns.Pattern);
    for (TPtn& p : *table) p.ZaishuNum = {0, 0, 0};
    int num = 0;
    try {
        NumberReader reader = NumberReader::FromFile(path);
        reader.SkipLines(12);
        for (int r = 0; r < 3; ++r) {
            const int k = reader.ReadInteger();
            require(TZaishu::ValidKind(k));
            TZaishuItem& item = z[k];
            item.ts = readBounded(reader);
            item.bs = readBounded(reader);
            item.t = readBounded(reader);
            item.b = readBounded(reader);
            item.t1 = readBounded(reader);
            item.b1 = readBounded(reader);
            reader.SkipLine();
        }
        z[-2].spc = 12.5;
        reader.SkipLines(14);
        int j = 0;
        while (!reader.AtEnd()) {
            require(j <= 255);
            TPtn& p = (*table)[static_cast<std::size_t>(j)];
            p.Keikyu = reader.ReadInteger();
            p.ShinDir = readBounded(reader);
            p.Joken.YusenZaishu = reader.ReadInteger();
            p.Joken.Komi = reader.ReadInteger();
            p.Joken.Shinmochi = reader.ReadInteger();
            p.Joken.Mawashi = reader.ReadInteger();
            p.BuzaiNum = reader.ReadInteger();
            for (int i = 0; i < p.BuzaiNum; ++i) {
                require(i <= MaxBuzai - 1);
                TBuzai& m = p.Buzai[static_cast<std::size_t>(i)];
                m.Zaishu = reader.ReadInteger();
                m.Muki = reader.ReadInteger();
                m.X = readBounded(reader);
                m.Y = readBounded(reader);
                reader.SkipLine();
                require(m.Zaishu >= 0 && m.Zaishu <= 2);
                ++p.ZaishuNum[static_cast<std::size_t>(m.Zaishu)];
            }
            p.ShinDir = p.ShinDir / 180 * Pi;
            ++j;
        }
        num = j;
    } catch (const Faulty&) {
        return {false, FaultyPatternFileMessage()};
    } catch (const InputError&) {
        return {false, FaultyPatternFileMessage()};
    } catch (const FileError&) {
        // There, but a folder or a file that cannot be read.
        return {false, FaultyPatternFileMessage()};
    }

    zaishu = z;
    patterns.Pattern = *table;
    patterns.Num = num;
    patterns.YusenStr = {"正角", "平角24", "平角27"};
    patterns.ShinmochiStr = {"心去り", "正角心持ち", "平角心持ち"};
    patterns.NoYesStr = {"なし", "あり"};
    DeriveComposites(zaishu);
    return {true, {}};
}

}  // namespace lumbrevia
