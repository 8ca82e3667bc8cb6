/*
 * Checks that the priority, mixing and pith settings stay consistent with one another when a user
 * changes one of them. A table of single changes goes through SettingChange, and its outcome is
 * compared with the expected panel, with the conditions derived from that panel and with
 * ConditionsAllowed. The other tests drive a live SettingsHandler, which writes into the panel,
 * conditions and log it was built on, and count its runs or read back the values. The last test
 * pins the full set of permitted combinations that the table relies on.
 */
#include <gtest/gtest.h>

#include "pipeline/Conditions.h"

using namespace lumbrevia;

namespace {

// The handler is built from panel, joken and log, and members are initialised in the order of
// their declaration, so it has to stay below them. The constructor sets the panel fields directly,
// which leaves HandlerRuns at 0, and ReadConditions then brings joken in line with them.
struct Panel {
    TSettingPanel panel;
    TJoken joken;
    TLog log;
    SettingsHandler handler{panel, joken, &log};
    Panel(int yusen, bool komi, int shin)
    {
        panel.YusenZRG = yusen;
        panel.KomiCB = komi;
        panel.ShinmochiRG = shin;
        ReadConditions(panel, &log, joken);
    }
};

}  // namespace

TEST(SettingsHandler, ConsistencyRules)
{
    enum Ctl { Yusen, Komi, Shin };
    struct Case {
        const char* what;
        int yusen;
        bool komi;
        int shin;  // start
        Ctl control;
        int value;
        int yusenAfter;
        bool komiAfter;
        int shinAfter;
    };
    // The first row starts at priority 1 with mixing and pith 2; choosing priority 0 must clear
    // mixing and, as pith 2 does not go with squares, drop the pith to 0. With pith 3 the same
    // change keeps the square half and ends at 1.
    const Case cases[] = {
        {"square priority unticks mixing, flat pith becomes none", 1, true, 2, Yusen, 0, 0, false, 0},
        {"square priority turns both into squares", 1, true, 3, Yusen, 0, 0, false, 1},
        {"square priority keeps a square pith", 2, true, 1, Yusen, 0, 0, false, 1},
        {"flat priority without mixing: square pith becomes none", 0, false, 1, Yusen, 1, 1, false, 0},
        {"27cm priority without mixing: square pith becomes none", 0, false, 1, Yusen, 2, 2, false, 0},
        {"unticking mixing: both becomes flat", 1, true, 3, Komi, 0, 1, false, 2},
        {"unticking mixing: square becomes none", 2, true, 1, Komi, 0, 2, false, 0},
        {"ticking mixing under square priority unticks itself", 0, false, 1, Komi, 1, 0, false, 1},
        {"both is refused without mixing", 1, false, 2, Shin, 3, 1, false, 2},
        {"square pith refused under flat priority without mixing", 1, false, 0, Shin, 1, 1, false, 0},
        {"flat pith refused under square priority", 0, false, 1, Shin, 2, 0, false, 1},
        {"flat pith allowed under flat priority", 1, false, 0, Shin, 2, 1, false, 2},
        {"every choice stands with mixing", 1, true, 0, Shin, 3, 1, true, 3},
    };
    for (const Case& c : cases) {
        const Panel p(c.yusen, c.komi, c.shin);
        const SettingControl control = c.control == Yusen  ? SettingControl::YusenZRG
                                       : c.control == Komi ? SettingControl::KomiCB
                                                           : SettingControl::ShinmochiRG;
        const SettingOutcome out = SettingChange(p.panel, p.joken, control, c.value);
        EXPECT_EQ(out.Panel.YusenZRG, c.yusenAfter) << c.what;
        EXPECT_EQ(out.Panel.KomiCB, c.komiAfter) << c.what;
        EXPECT_EQ(out.Panel.ShinmochiRG, c.shinAfter) << c.what;
        // The conditions in force follow the panel, and the panel stays within what it allows.
        EXPECT_EQ(out.Joken.Shinmochi, out.Panel.ShinmochiRG) << c.what;
        EXPECT_EQ(out.Joken.Komi, out.Panel.KomiCB ? 1 : 0) << c.what;
        EXPECT_TRUE(ConditionsAllowed(out.Panel.YusenZRG, out.Panel.KomiCB, out.Panel.ShinmochiRG)) << c.what;
        // A refused choice counts as a run too: asking for pith 3 without mixing ends at the old
        // 2, yet the handler must have run.
        EXPECT_GE(out.HandlerRuns, 1) << c.what;
    }
}

TEST(SettingsHandler, RunsOnlyOnAChangeAndOncePerNotification)
{
    Panel p(1, true, 3);
    p.handler.SetYusenZRG(1);
    EXPECT_EQ(p.handler.HandlerRuns(), 0);
    p.handler.SetBudomariCB(false);
    EXPECT_EQ(p.handler.HandlerRuns(), 1);
    // 正角 first: the priority itself, the unticked box and the changed pith each notify.
    p.handler.SetYusenZRG(0);
    EXPECT_EQ(p.handler.HandlerRuns(), 4);
}

// The allowance is a percentage on the diameter: 300 with 10 gives 300 × 1.10 = 330.
TEST(SettingsHandler, WaneAllowanceWidensTheEffectiveDiameter)
{
    Panel p(1, true, 0);
    p.log.KeiV = 300;
    p.handler.SetMarumiUD(10);
    EXPECT_EQ(p.panel.MarumiEdt, "10");
    EXPECT_DOUBLE_EQ(p.joken.MarumiAlw, 10);
    EXPECT_DOUBLE_EQ(p.log.KeiVAlw, 330);
    p.handler.SetMarumiUD(40);
    EXPECT_EQ(p.panel.MarumiEdt, "15") << "the up-down holds -5..15";
    // Text that is no number is a conversion error, and the value in force stays.
    EXPECT_THROW(p.handler.SetMarumiEdt("1O"), std::invalid_argument);
    EXPECT_DOUBLE_EQ(p.joken.MarumiAlw, 15);
}

TEST(ConditionsAllowed, TheCombinationsThePanelAllows)
{
    for (int shin = 0; shin < 4; ++shin) {
        EXPECT_EQ(ConditionsAllowed(0, false, shin), shin <= 1);
        EXPECT_FALSE(ConditionsAllowed(0, true, shin));
        for (int flat : {1, 2}) {
            EXPECT_EQ(ConditionsAllowed(flat, false, shin), shin == 0 || shin == 2);
            EXPECT_TRUE(ConditionsAllowed(flat, true, shin));
        }
    }
}
