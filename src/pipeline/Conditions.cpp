/*
 * Turns the settings panel into the sawing conditions in force and keeps its choices consistent
 * while it is edited. The setters here store a changed value and run settingClick, which applies
 * SettingRule and then ReadConditions. The rule corrects other controls through the same setters,
 * so a correction sets off a nested run; the chain ends because setting a value already held does
 * nothing. SettingChange plays the same steps on copies.
 */
#include "pipeline/Conditions.h"

#include "core/Convert.h"

namespace lumbrevia {

void ReadConditions(const TSettingPanel& panel, TLog* log, TJoken& joken)
{
    // The allowance is converted first: a text that is no number leaves every value in force.
    const Real marumi = TextToReal(panel.MarumiEdt);
    joken.YusenZaishu = panel.YusenZRG;
    joken.Komi = panel.KomiCB ? 1 : 0;
    joken.Shinmochi = panel.ShinmochiRG;
    joken.Mawashi = panel.MawashiCB ? 1 : 0;
    joken.MarumiAlw = marumi;
    // Computed afresh from KeiV, so repeated reads do not pile up: an allowance of 5 takes a KeiV
    // of 200 to 210.
    if (log) log->KeiVAlw = (joken.MarumiAlw / 100 + 1) * log->KeiV;
}

SettingsHandler::SettingsHandler(TSettingPanel& panel, TJoken& joken, TLog* log)
    : panel_(panel), joken_(joken), log_(log)
{
}

void SettingsHandler::SetYusenZRG(int index)
{
    if (panel_.YusenZRG == index) return;
    // Stored before settingClick, since the rule and ReadConditions both read the new value back
    // from the panel.
    panel_.YusenZRG = index;
    settingClick(SettingControl::YusenZRG);
}

void SettingsHandler::SetKomiCB(bool ticked)
{
    if (panel_.KomiCB == ticked) return;
    panel_.KomiCB = ticked;
    settingClick(SettingControl::KomiCB);
}

void SettingsHandler::SetShinmochiRG(int index)
{
    if (panel_.ShinmochiRG == index) return;
    panel_.ShinmochiRG = index;
    settingClick(SettingControl::ShinmochiRG);
}

void SettingsHandler::SetMarumiUD(int position)
{
    // The range holds for this route only (20 becomes 15): text given straight to SetMarumiEdt is
    // not limited and leaves MarumiUD as it was.
    if (position < MarumiMin) position = MarumiMin;
    if (position > MarumiMax) position = MarumiMax;
    panel_.MarumiUD = position;
    SetMarumiEdt(std::to_string(position));
}

void SettingsHandler::SetMarumiEdt(const std::string& text)
{
    if (panel_.MarumiEdt == text) return;
    panel_.MarumiEdt = text;
    settingClick(SettingControl::MarumiEdt);
}

void SettingsHandler::SetBudomariCB(bool ticked)
{
    if (panel_.BudomariCB == ticked) return;
    panel_.BudomariCB = ticked;
    settingClick(SettingControl::BudomariCB);
}

void SettingRule(TSettingControls& c, TJoken& inForce, SettingControl sender)
{
    switch (sender) {
    case SettingControl::YusenZRG:
        if (c.YusenZRG() == 0) {
            // Without mixed squares, priority 0 leaves pith choices 0 and 1, so 3 shrinks to 1 and
            // 2 falls to 0.
            c.SetKomiCB(false);
            if (c.ShinmochiRG() == 2) c.SetShinmochiRG(0);
            else if (c.ShinmochiRG() == 3) c.SetShinmochiRG(1);
        } else if (!c.KomiCB()) {
            if (c.ShinmochiRG() == 1) c.SetShinmochiRG(0);
            else if (c.ShinmochiRG() == 3) c.SetShinmochiRG(2);
        }
        break;
    case SettingControl::KomiCB:
        if (c.YusenZRG() == 0) {
            // Squares cannot be mixed into a square pattern: the box unticks itself.
            c.SetKomiCB(false);
        } else if (!c.KomiCB()) {
            if (c.ShinmochiRG() == 1) c.SetShinmochiRG(0);
            else if (c.ShinmochiRG() == 3) c.SetShinmochiRG(2);
        }
        break;
    case SettingControl::ShinmochiRG:
        if (!c.KomiCB()) {
            const int s = c.ShinmochiRG();
            const bool refused = (s == 1 && c.YusenZRG() != 0) || (s == 2 && c.YusenZRG() == 0) || s == 3;
            // inForce still holds the previous choice because settingClick reads the conditions
            // after the rule; read earlier, it would give back the refused value.
            if (refused) c.SetShinmochiRG(inForce.Shinmochi);
        }
        break;
    case SettingControl::MarumiEdt:
        inForce.MarumiAlw = TextToReal(c.MarumiEdt());
        break;
    case SettingControl::BudomariCB:
        break;
    }
}

void SettingsHandler::settingClick(SettingControl sender)
{
    SettingRule(*this, joken_, sender);
    ReadConditions(panel_, log_, joken_);
    // Counted last, so nested runs count before the one that caused them, and a run ended by an
    // exception does not count.
    ++handlerRuns_;
}

SettingOutcome SettingChange(const TSettingPanel& panel, const TJoken& inForce, SettingControl control, int value)
{
    SettingOutcome out{panel, inForce, 0};
    // Bound to the copies in out and given no log, so the arguments stay unchanged. Priority 0 set
    // on a panel with the box ticked and pith choice 3 gives three runs: the priority, the box
    // unticked, the pith choice moved to 1.
    SettingsHandler handler(out.Panel, out.Joken);
    switch (control) {
    case SettingControl::YusenZRG: handler.SetYusenZRG(value); break;
    case SettingControl::KomiCB: handler.SetKomiCB(value != 0); break;
    case SettingControl::ShinmochiRG: handler.SetShinmochiRG(value); break;
    case SettingControl::MarumiEdt: handler.SetMarumiUD(value); break;
    case SettingControl::BudomariCB: handler.SetBudomariCB(value != 0); break;
    }
    out.HandlerRuns = handler.HandlerRuns();
    return out;
}

bool ConditionsAllowed(int yusen, bool komi, int shinmochi)
{
    if (yusen < 0 || yusen > 2 || shinmochi < 0 || shinmochi > 3) return false;
    // Fourteen combinations pass in all: two here, and six for each of priorities 1 and 2.
    if (yusen == 0) return !komi && (shinmochi == 0 || shinmochi == 1);
    if (!komi) return shinmochi == 0 || shinmochi == 2;
    return true;
}

}  // namespace lumbrevia
