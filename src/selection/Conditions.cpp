/*
 * Keeps a settings panel consistent and turns it into the sawing conditions in force. A setter
 * here stores a changed value and runs settingClick, which corrects other controls through the
 * same setters, so one change can run the handler several times, nested. A run that gets through
 * ends in ReadConditions, which copies the panel into the TJoken and, given a log, widens its
 * diameter. A wane text that is no number throws out of the setter instead and leaves the TJoken
 * as it was.
 */
#include "selection/Conditions.h"

#include <charconv>
#include <stdexcept>

#include "core/Format.h"

namespace lumbrevia {

namespace {

// The text without surrounding blanks and without a leading plus sign.
std::string numberText(const std::string& text)
{
    // std::from_chars takes neither leading blanks nor a plus sign, so both go first: " +5 "
    // becomes "5". A text of blanks only becomes empty, which the callers refuse.
    const std::size_t b = text.find_first_not_of(" \t");
    const std::size_t e = text.find_last_not_of(" \t");
    std::string s = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    return s;
}

}  // namespace

Real TextToReal(const std::string& text)
{
    const std::string s = numberText(text);
    double v = 0.0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used up, so "5cm" fails at the c. std::from_chars also reads "inf"
    // and "nan"; v - v is NaN for both, and the last test refuses them.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty() || !(v - v == 0))
        throw std::invalid_argument("'" + text + "' は有効な浮動小数点数ではありません");
    return v;
}

int TextToInteger(const std::string& text)
{
    const std::string s = numberText(text);
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // "3.5" is refused because reading stops at the point, and a number beyond the range of int
    // because ec reports it.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        throw std::invalid_argument("'" + text + "' は有効な整数値ではありません");
    return v;
}

void ReadConditions(const TSettingPanel& panel, TLog* log, TJoken& joken)
{
    // The allowance is converted first: a text that is no number leaves every value in force.
    const Real marumi = TextToReal(panel.MarumiEdt);
    joken.YusenZaishu = panel.YusenZRG;
    joken.Komi = panel.KomiCB ? 1 : 0;
    joken.Shinmochi = panel.ShinmochiRG;
    joken.Mawashi = panel.MawashiCB ? 1 : 0;
    joken.MarumiAlw = marumi;
    // Worked out from KeiV, which stays as it is, so repeated runs do not add up: KeiV 300 gives
    // 315 at an allowance of 5 and 285 at -5.
    if (log) log->KeiVAlw = (joken.MarumiAlw / 100 + 1) * log->KeiV;
}

SettingsHandler::SettingsHandler(TSettingPanel& panel, TJoken& joken, TLog* log)
    : panel_(panel), joken_(joken), log_(log)
{
}

void SettingsHandler::SetYusenZRG(int index)
{
    // The early return for an unchanged value is also what ends the recursion between the setters
    // and settingClick.
    if (panel_.YusenZRG == index) return;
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
    // A position of 20 becomes 15 and writes "15" to the edit; if the edit already reads "15", the
    // handler does not run.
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

void SettingsHandler::settingClick(SettingControl sender)
{
    switch (sender) {
    case SettingControl::YusenZRG:
        // With YusenZRG 0 only ShinmochiRG 0 and 1 may stand, so 2 drops to 0 and 3 to 1. Coming
        // from a ticked KomiCB and ShinmochiRG 3, this makes three runs: one for each corrected
        // control and this one.
        if (panel_.YusenZRG == 0) {
            SetKomiCB(false);
            if (panel_.ShinmochiRG == 2) SetShinmochiRG(0);
            else if (panel_.ShinmochiRG == 3) SetShinmochiRG(1);
        } else if (!panel_.KomiCB) {
            if (panel_.ShinmochiRG == 1) SetShinmochiRG(0);
            else if (panel_.ShinmochiRG == 3) SetShinmochiRG(2);
        }
        break;
    case SettingControl::KomiCB:
        if (panel_.YusenZRG == 0) {
            // Squares cannot be mixed into a square pattern: the box unticks itself.
            SetKomiCB(false);
        } else if (!panel_.KomiCB) {
            // Once squares are no longer mixed in, the choice loses its square part: 1 becomes 0
            // and 3 becomes 2.
            if (panel_.ShinmochiRG == 1) SetShinmochiRG(0);
            else if (panel_.ShinmochiRG == 3) SetShinmochiRG(2);
        }
        break;
    case SettingControl::ShinmochiRG:
        if (!panel_.KomiCB) {
            const int s = panel_.ShinmochiRG;
            const bool refused = (s == 1 && panel_.YusenZRG != 0) || (s == 2 && panel_.YusenZRG == 0) || s == 3;
            // joken_ still holds the choice from before the click, because ReadConditions runs
            // only after the switch. Should that value be refused as well, the setter sees no
            // change and the recursion stops.
            if (refused) SetShinmochiRG(joken_.Shinmochi);
        }
        break;
    case SettingControl::MarumiEdt:
        joken_.MarumiAlw = TextToReal(panel_.MarumiEdt);
        break;
    case SettingControl::BudomariCB:
        break;
    }
    ReadConditions(panel_, log_, joken_);
    // Nested runs are counted before the run that set them off; a run that throws is not counted.
    ++handlerRuns_;
}

SettingOutcome SettingChange(const TSettingPanel& panel, const TJoken& inForce, SettingControl control, int value)
{
    // The handler works on the copies inside out, so the arguments stay untouched; without a log
    // no diameter is widened.
    SettingOutcome out{panel, inForce, 0};
    SettingsHandler handler(out.Panel, out.Joken);
    switch (control) {
    case SettingControl::YusenZRG: handler.SetYusenZRG(value); break;
    case SettingControl::KomiCB: handler.SetKomiCB(value != 0); break;
    case SettingControl::ShinmochiRG: handler.SetShinmochiRG(value); break;
    // The allowance goes in as a position, so it is clamped to MarumiMin..MarumiMax before it
    // reaches the edit.
    case SettingControl::MarumiEdt: handler.SetMarumiUD(value); break;
    case SettingControl::BudomariCB: handler.SetBudomariCB(value != 0); break;
    }
    out.HandlerRuns = handler.HandlerRuns();
    return out;
}

bool ConditionsAllowed(int yusen, bool komi, int shinmochi)
{
    if (yusen < 0 || yusen > 2 || shinmochi < 0 || shinmochi > 3) return false;
    if (yusen == 0) return !komi && (shinmochi == 0 || shinmochi == 1);
    if (!komi) return shinmochi == 0 || shinmochi == 2;
    return true;
}

}  // namespace lumbrevia
