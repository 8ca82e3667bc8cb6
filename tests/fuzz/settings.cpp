// A settings file, read, and when it is sound put into the panel with the production targets
// and written back: the text written reads back as the same numbers.

#include <cstdint>

#include "FuzzSupport.h"
#include "files/Settings.h"
#include "pipeline/Conditions.h"
#include "pipeline/StartUp.h"
#include "selection/Production.h"

using namespace lumbrevia;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::asFile("Lumbrevia.ini", std::string(reinterpret_cast<const char*>(data), size));
    TSettingsFile file;
    if (!ReadSettings(path, file).ok) return 0;

    TSettingPanel panel;
    TJoken joken;
    TLog log;
    TPatterns patterns;
    SettingsHandler handler(panel, joken, &log);
    ApplySettings(file, handler, log, patterns);
    (void)ResetProduction(joken, patterns);
    (void)ConfirmPattern(joken, patterns);
    if (panel.YusenZRG < 0 || panel.YusenZRG > 2 || panel.ShinmochiRG < 0 || panel.ShinmochiRG > 3)
        fuzz::finding("radio group outside its items");
    fuzz::finite(joken.MarumiAlw, "wane allowance");

    TSettingsFile again;
    if (!ReadSettings(fuzz::asFile("again.ini", SettingsText(file)), again).ok) fuzz::finding("written file faulty");
    if (again.Panel != file.Panel || again.Seisan != file.Seisan || again.Rotation != file.Rotation ||
        again.MarumiEdge != file.MarumiEdge || again.Hanten != file.Hanten)
        fuzz::finding("written file reads back differently");
    return 0;
}
