#pragma once
// The settings panel of the main window as a value (the sawing conditions and display choices
// the user sets), its consistency rules, and the conditions step that reads it.

#include <string>
#include <vector>

#include "core/Records.h"

namespace lumbrevia {

// The controls of the settings panel, at their design values.
struct TSettingPanel {
    int YusenZRG = 1;            // 優先材種: 0 正角, 1 平角24cm, 2 平角27cm
    bool KomiCB = true;          // 正角込み
    int ShinmochiRG = 0;         // 心持ち許容: 0 不可, 1 正角, 2 平角, 3 両方
    bool MawashiCB = true;       // 回し挽き(≧43cm)
    int MarumiUD = 5;            // 丸身許容%, −5..15
    std::string MarumiEdt = "5"; // the edit bound to MarumiUD
    bool AxisCB = false;         // 原木軸： 樹心
    bool BudomariCB = true;      // 表示順： 歩留り
};

inline constexpr int MarumiMin = -5;
inline constexpr int MarumiMax = 15;

// A decimal number as the controls hold it; anything else is a conversion error
// (std::invalid_argument) that reaches the general error report.
Real TextToReal(const std::string& text);
int TextToInteger(const std::string& text);

// The conditions step: the panel into joken, and the effective diameter widened by the wane
// allowance when a log is given.
void ReadConditions(const TSettingPanel& panel, TLog* log, TJoken& joken);

// The controls whose change runs the settings handler.
enum class SettingControl { YusenZRG, KomiCB, ShinmochiRG, MarumiEdt, BudomariCB };

// The settings handler and the change notifications between the controls: setting a control to
// a new value runs the handler for it, whose rules may set further controls in turn. The
// window and the settings file both change the panel only through this.
class SettingsHandler {
public:
    SettingsHandler(TSettingPanel& panel, TJoken& joken, TLog* log = nullptr);

    // Set a control as the program or the user does; nothing happens unless the value changes.
    void SetYusenZRG(int index);
    void SetKomiCB(bool ticked);
    void SetShinmochiRG(int index);
    void SetMarumiUD(int position);  // writes the edit, which notifies in turn
    void SetMarumiEdt(const std::string& text);
    void SetBudomariCB(bool ticked);
    void SetMawashiCB(bool ticked) { panel_.MawashiCB = ticked; }  // no handler
    void SetAxisCB(bool ticked) { panel_.AxisCB = ticked; }        // no handler

    // Each run of the handler sets the rank selector to 1 and adds "SettingClick" to the event
    // trace; the window turns these into its own notifications.
    int HandlerRuns() const { return handlerRuns_; }

private:
    void settingClick(SettingControl sender);

    TSettingPanel& panel_;
    TJoken& joken_;
    TLog* log_;
    int handlerRuns_ = 0;
};

// The same as a pure function: the panel and the conditions in force after one control is set
// to a new value (an index, 0/1 for a check box, the allowance for the wane edit), with every
// rule that the change sets off.
struct SettingOutcome {
    TSettingPanel Panel;
    TJoken Joken;
    int HandlerRuns = 0;
};
SettingOutcome SettingChange(const TSettingPanel& panel, const TJoken& inForce, SettingControl control, int value);

// Which combination of conditions the panel allows (the rules keep the panel inside it).
bool ConditionsAllowed(int yusen, bool komi, int shinmochi);

}  // namespace lumbrevia
