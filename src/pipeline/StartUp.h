#pragma once
// Start-up of the main window, shared by the window, the command line and the benchmarks: the
// settings file into the settings panel and the records, the demonstration's defaults, the
// pattern file, the rank shown first and the production count. And the way back: the numbers
// of the settings file for the controls and records as they stand.

#include <string>
#include <vector>

#include "files/Settings.h"
#include "pipeline/Conditions.h"
#include "pipeline/Driver.h"
#include "selection/Production.h"

namespace lumbrevia {

// Applies a read settings file as start-up does: lines 4..10 in order through the panel's
// controls (so their change notifications and the settings rules act in the order of the
// lines), then the rest into patterns and log. Returns the production-target hint.
std::string ApplySettings(const TSettingsFile& file, TSettingControls& controls, TLog& log, TPatterns& patterns);

// The settings file's numbers for the panel and the records as they stand.
TSettingsFile CurrentSettings(const TSettingPanel& panel, const TLog& log, const TPatterns& patterns);

inline constexpr TDemoChecked StartUpDemoChecked = {false, true, true, false, true, false};

struct StartUpResult {
    bool ok = false;
    std::string message;          // the message box text when a file is missing or faulty
    std::string seisanHint;       // the hint of the production memo
    ProductionTexts production;   // the production display after the reset
    std::vector<std::string> notices;  // files that ended early and which lines were missing, said once
};

// From a zeroed set of records: Log.ExecDir := execDir (with its trailing separator), the
// settings file through the controls, SetJoken.DemoChecked, the pattern file, SelectedNo := 1,
// the production count reset. Stops at a missing or faulty settings or pattern file.
StartUpResult StartUp(TKidoriRecords& records, TSettingControls& controls, const std::string& execDir,
                      const std::string& settingsPath, const std::string& patternsPath);

// The folder as Log.ExecDir holds it: with a trailing separator.
std::string WithSeparator(std::string dir);

}  // namespace lumbrevia
