/*
 * Puts stored settings into the controls, the log and the patterns, and gathers the present ones
 * back into a settings record. StartUp keeps a fixed order: settings are read and applied, then
 * the patterns are read, and production is reset last, from the patterns just read. A failed read
 * returns at once with its message and ok false; what earlier steps set stays set.
 */
#include "pipeline/StartUp.h"

#include "files/PatternFile.h"

namespace lumbrevia {

namespace {

int clampIndex(int v, int count)
{
    // A radio group holds one of its items.
    if (v < 0) return 0;
    // With count 3, a stored 7 becomes 2 and a stored -1 becomes 0.
    if (v >= count) return count - 1;
    return v;
}

}  // namespace

std::string ApplySettings(const TSettingsFile& f, TSettingControls& c, TLog& log, TPatterns& patterns)
{
    c.SetYusenZRG(clampIndex(f.Panel[0], 3));
    c.SetKomiCB(f.Panel[1] != 0);
    c.SetShinmochiRG(clampIndex(f.Panel[2], 4));
    c.SetMawashiCB(f.Panel[3] != 0);
    c.SetMarumiUD(f.Panel[4]);
    c.SetAxisCB(f.Panel[5] != 0);
    c.SetBudomariCB(f.Panel[6] != 0);
    patterns.Kanwa = f.Kanwa;
    // Five flags hold one choice. The highest index set to 1 wins, so 0,1,0,1,0 gives 3; with no
    // flag at 1, SetRotation keeps its value.
    for (int k = 0; k < 5; ++k)
        if (f.Rotation[static_cast<std::size_t>(k)] == 1) patterns.SetRotation = k;
    for (std::size_t k = 0; k < 3; ++k) patterns.Seisan[k] = f.Seisan[k];
    patterns.DrawMagari = f.DrawMagari != 0;
    patterns.DrawTanjiku = f.DrawTanjiku != 0;
    log.MarumiEdge = f.MarumiEdge;
    log.Hanten = f.Hanten != 0;
    return UpdateSeisanHint(patterns);
}

TSettingsFile CurrentSettings(const TSettingPanel& panel, const TLog& log, const TPatterns& patterns)
{
    TSettingsFile f;
    // The order has to match the indexes 0 to 6 that ApplySettings reads.
    f.Panel = {panel.YusenZRG, panel.KomiCB ? 1 : 0, panel.ShinmochiRG, panel.MawashiCB ? 1 : 0,
               panel.MarumiUD, panel.AxisCB ? 1 : 0, panel.BudomariCB ? 1 : 0};
    f.Kanwa = patterns.Kanwa;
    // The reverse of the loop in ApplySettings: SetRotation 3 is stored as 0,0,0,1,0.
    for (int k = 0; k < 5; ++k) f.Rotation[static_cast<std::size_t>(k)] = patterns.SetRotation == k ? 1 : 0;
    for (std::size_t k = 0; k < 3; ++k) f.Seisan[k] = patterns.Seisan[k];
    f.DrawMagari = patterns.DrawMagari ? 1 : 0;
    f.DrawTanjiku = patterns.DrawTanjiku ? 1 : 0;
    f.MarumiEdge = log.MarumiEdge;
    f.Hanten = log.Hanten ? 1 : 0;
    return f;
}

std::string WithSeparator(std::string dir)
{
    // An empty path stays empty; a separator added to it would name the root folder.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

StartUpResult StartUp(TKidoriRecords& r, TSettingControls& controls, const std::string& execDir,
                      const std::string& settingsPath, const std::string& patternsPath)
{
    StartUpResult result;
    r.Log.ExecDir = WithSeparator(execDir);
    TSettingsFile settings;
    ReadResult read = ReadSettings(settingsPath, settings);
    if (!read.ok) {
        result.message = read.message;
        return result;
    }
    // A notice comes with a successful read, so it is collected and the start goes on.
    if (!read.notice.empty()) result.notices.push_back(read.notice);
    result.seisanHint = ApplySettings(settings, controls, r.Log, r.Patterns);
    r.SetJoken.DemoChecked = StartUpDemoChecked;
    read = ReadPatterns(patternsPath, r.Zaishu, r.Patterns);
    if (!read.ok) {
        result.message = read.message;
        return result;
    }
    if (!read.notice.empty()) result.notices.push_back(read.notice);
    r.Patterns.SelectedNo = 1;
    result.production = ResetProduction(r.SetJoken, r.Patterns);
    result.ok = true;
    return result;
}

}  // namespace lumbrevia
