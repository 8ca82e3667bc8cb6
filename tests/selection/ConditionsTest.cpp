/*
 * Changes made through SettingsHandler must keep the panel's priority, mixing and pith choices
 * consistent and carry them into the conditions in force. The tests start a panel in a chosen
 * state, change one control through the handler, and compare the panel, the TJoken and the log
 * with what is expected. ConditionsAllowed states the same rules as a predicate, checked on its
 * own at the end and against the panel after each table row.
 */
#include <gtest/gtest.h>

#include "selection/Conditions.h"

using namespace lumbrevia;

namespace {

// The handler works on the three objects above it, so it is declared last: members are constructed
// in declaration order.
struct Panel {
    TSettingPanel panel;
    TJoken joken;
    TLog log;
    SettingsHandler handler{panel, joken, &log};
    Panel(int yusen, bool komi, int shin)
    {
        // The fields are set directly, not through the handler, so the starting state triggers no
        // rule and HandlerRuns starts at 0.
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
    // Priority: 0 square, 1 flat, 2 the 27cm one. Pith: 0 none, 1 square, 2 flat, 3 both. In the
    // first row, priority 0 on a panel of (1, mixing, 2) clears mixing, and flat pith, not allowed
    // there, drops to 0.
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
        // A fresh panel for each row, so no row inherits another's changes.
        Panel p(c.yusen, c.komi, c.shin);
        switch (c.control) {
        case Yusen: p.handler.SetYusenZRG(c.value); break;
        case Komi: p.handler.SetKomiCB(c.value != 0); break;
        case Shin: p.handler.SetShinmochiRG(c.value); break;
        }
        EXPECT_EQ(p.panel.YusenZRG, c.yusenAfter) << c.what;
        EXPECT_EQ(p.panel.KomiCB, c.komiAfter) << c.what;
        EXPECT_EQ(p.panel.ShinmochiRG, c.shinAfter) << c.what;
        // The conditions in force follow the panel, and the panel stays within what it allows.
        EXPECT_EQ(p.joken.Shinmochi, p.panel.ShinmochiRG) << c.what;
        EXPECT_EQ(p.joken.Komi, p.panel.KomiCB ? 1 : 0) << c.what;
        EXPECT_TRUE(ConditionsAllowed(p.panel.YusenZRG, p.panel.KomiCB, p.panel.ShinmochiRG)) << c.what;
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
    // The count is cumulative: 1 from before plus 3.
    EXPECT_EQ(p.handler.HandlerRuns(), 4);
}

TEST(SettingsHandler, WaneAllowanceWidensTheEffectiveDiameter)
{
    Panel p(1, true, 0);
    // The diameter must be in the log before the allowance is set, as the handler derives KeiVAlw
    // from it: 300 widened by 10 percent is 330.
    p.log.KeiV = 300;
    p.handler.SetMarumiUD(10);
    EXPECT_EQ(p.panel.MarumiEdt, "10");
    EXPECT_DOUBLE_EQ(p.joken.MarumiAlw, 10);
    EXPECT_DOUBLE_EQ(p.log.KeiVAlw, 330);
    p.handler.SetMarumiUD(40);
    EXPECT_EQ(p.panel.MarumiEdt, "15") << "the up-down holds -5..15";
    // Text that is no number is a conversion error, and the value in force stays.
    EXPECT_THROW(p.handler.SetMarumiEdt("1O"), std::invalid_argument);
    // The 15 is what the up-down's 40 was limited to.
    EXPECT_DOUBLE_EQ(p.joken.MarumiAlw, 15);
}

// Six checks for each of the four pith values cover all 24 combinations of three priorities,
// mixing on or off, and pith. Fourteen are allowed: 2 under square priority, 4 under the flat ones
// without mixing and 8 with it.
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
