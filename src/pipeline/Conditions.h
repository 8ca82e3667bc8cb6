#pragma once
// The settings panel of the main window as a value (the sawing conditions and display choices
// the user sets), its consistency rules, and the conditions step that reads it.

#include <string>
#include <vector>

#include "core/Convert.h"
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

// The conditions step: the panel into joken, and the effective diameter widened by the wane
// allowance when a log is given.
void ReadConditions(const TSettingPanel& panel, TLog* log, TJoken& joken);

// The controls whose change runs the settings handler.
enum class SettingControl { YusenZRG, KomiCB, ShinmochiRG, MarumiEdt, BudomariCB };

// The settings panel's controls as its rules see them. A set that changes a control's value
// raises that control's change notification, and the notification of the five controls with a
// handler runs the settings handler for it in turn; a set to the value the control already
// holds does nothing. The window implements this over its widgets, SettingsHandler over a
// TSettingPanel.
class TSettingControls {
public:
    virtual ~TSettingControls() = default;
    virtual int YusenZRG() const = 0;
    virtual bool KomiCB() const = 0;
    virtual int ShinmochiRG() const = 0;
    virtual std::string MarumiEdt() const = 0;
    virtual void SetYusenZRG(int index) = 0;
    virtual void SetKomiCB(bool ticked) = 0;
    virtual void SetShinmochiRG(int index) = 0;
    virtual void SetMawashiCB(bool ticked) = 0;  // no handler
    virtual void SetMarumiUD(int position) = 0;  // writes the bound edit, which notifies in turn
    virtual void SetAxisCB(bool ticked) = 0;     // no handler
    virtual void SetBudomariCB(bool ticked) = 0;
};

// The rule of the settings handler for the control that changed, before the conditions are
// read again: keeps 正角込み and 心持ち許容 consistent with the priority, refuses a pith choice
// the other two do not allow (back to the value in force), and takes a new wane allowance into
// the conditions in force.
void SettingRule(TSettingControls& controls, TJoken& inForce, SettingControl sender);

// The settings handler over a TSettingPanel: each run applies the rule, reads the conditions
// again and counts itself (the window also sets its rank selector to 1 and adds "SettingClick"
// to the event trace). The settings file changes the panel only through this.
class SettingsHandler : public TSettingControls {
public:
    SettingsHandler(TSettingPanel& panel, TJoken& joken, TLog* log = nullptr);

    int YusenZRG() const override { return panel_.YusenZRG; }
    bool KomiCB() const override { return panel_.KomiCB; }
    int ShinmochiRG() const override { return panel_.ShinmochiRG; }
    std::string MarumiEdt() const override { return panel_.MarumiEdt; }
    void SetYusenZRG(int index) override;
    void SetKomiCB(bool ticked) override;
    void SetShinmochiRG(int index) override;
    void SetMawashiCB(bool ticked) override { panel_.MawashiCB = ticked; }
    void SetMarumiUD(int position) override;
    void SetMarumiEdt(const std::string& text);
    void SetAxisCB(bool ticked) override { panel_.AxisCB = ticked; }
    void SetBudomariCB(bool ticked) override;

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
