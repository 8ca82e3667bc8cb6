// The demonstration driven from the main window's DemoBtn, with its dialog answered by the test
// and a stand-in generation window that records what each step showed.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/Controls.h"
#include "app/Demo.h"
#include "app/Kidori.h"
#include "app/MakePtn.h"
#include "app/Seams.h"
#include "app/KidoriFixture.h"

using namespace lumbrevia;

namespace {

// What the pipeline worked with when the generation window was shown.
struct Step {
    int yusen, komi, shin, mawashi, rotation;
    std::string log;
    // Memberwise equality lets a whole run be checked with one vector comparison, so a missing,
    // extra or reordered step fails the test.
    bool operator==(const Step&) const = default;
};

// Declared beside Step so that the test library finds it by argument-dependent lookup and prints
// failing steps readably.
std::ostream& operator<<(std::ostream& o, const Step& s)
{
    return o << "{" << s.yusen << "," << s.komi << "," << s.shin << "," << s.mawashi << "," << s.rotation << ","
             << s.log << "}";
}

// Watches the main window's generation window: each showing is one step's generation.
class GenerationWatch : public QObject {
public:
    explicit GenerationWatch(TKidoriFrm& f) : f_(f)
    {
        f.MakePtnFrm->installEventFilter(this);
        // A count of -1 in slot 255 means no generation has happened yet. It is set here for the
        // first showing and again at each hide.
        f.Patterns().Pattern[255].BuzaiNum = -1;
    }
    // Reaches the form through f_, so the watch must be destroyed while the window still exists.
    ~GenerationWatch() override { f_.MakePtnFrm->removeEventFilter(this); }
    std::vector<Step> steps;
    int hides = 0;
    int generated = 0;  // showings that a generation preceded
    // Called after the step is recorded, with a number counted from 1: step 3 is steps[2].
    std::function<void(int step)> onShow;

    bool isVisible() const { return f_.MakePtnFrm->isVisible(); }

protected:
    // Only observes. Returning false passes each event on, so the form still shows and hides as
    // usual.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show) {
            const TJoken& j = f_.SetJoken();
            // Values are copied at the moment of showing, because later steps change the same
            // conditions. Only the file name is kept, so the test's temporary folder does not
            // enter the comparison.
            steps.push_back({j.YusenZaishu, j.Komi, j.Shinmochi, j.Mawashi, f_.Patterns().SetRotation,
                             fs::path(f_.Log().FilePath).filename().string()});
            // The marker was -1 since the last hide, so a value of 0 or more means a generation
            // wrote to the slot in between. Zero counts too: an emptied slot is also a generation.
            if (f_.Patterns().Pattern[255].BuzaiNum >= 0) ++generated;
            if (onShow) onShow(static_cast<int>(steps.size()));
        } else if (e->type() == QEvent::Hide) {
            ++hides;
            // Marked as not generated: the next generation empties or fills it.
            f_.Patterns().Pattern[255].BuzaiNum = -1;
        }
        return false;
    }

private:
    TKidoriFrm& f_;
};

class DemoTest : public lumbrevia::test::KidoriTest {
protected:
    void SetUp() override
    {
        KidoriTest::SetUp();
        // Must follow KidoriTest::SetUp, which installs a handler that rejects every dialog. This
        // one confirms by default.
        seams::SetModalHandler([this](QDialog& d) {
            // The cast to a reference throws if any other kind of dialog is opened, so an
            // unexpected one cannot pass unnoticed.
            auto& demo = dynamic_cast<TDemoFrm&>(d);
            ticksShown.clear();
            // Read before the answer runs, so this holds the ticks the dialog opened with and not
            // those the test sets.
            for (int i = 0; i < 6; ++i) ticksShown.push_back(demo.Ticked(i));
            // Zero waits and no repetition keep a run short and finite. The answer is called
            // afterwards and may override them, as tick() does for the repetition.
            demo.Wait1Edt->setText("0");
            demo.Wait2Edt->setText("0");
            demo.RepeatCB->setChecked(false);
            if (answer) return answer(demo);
            return int(QDialog::Accepted);
        });
        start();
        demo = std::make_unique<TDemoFrm>(window.get());
        probe = std::make_unique<GenerationWatch>(*window);
        ConnectDemoBtn(*window, *demo);
    }
    void TearDown() override
    {
        // The watch removes its filter from the window's form and the dialog was built on the
        // window, so both go before the base class destroys the window.
        probe.reset();
        demo.reset();
        KidoriTest::TearDown();
    }

    // The dialog confirmed with exactly these items ticked.
    void tick(std::initializer_list<int> items, bool repeat = false)
    {
        // A copy of the items: the list's own array ends with this call.
        answer = [items = std::vector<int>(items), repeat](TDemoFrm& d) {
            // All six items are set, not just the listed ones, so ticks left from the settings
            // cannot add loops to the run.
            for (int i = 0; i < 6; ++i) d.SetTicked(i, std::find(items.begin(), items.end(), i) != items.end());
            d.RepeatCB->setChecked(repeat);
            return int(QDialog::Accepted);
        };
    }

    // The click returns only when the run has ended, so tests can check the recorded steps
    // straight after it.
    void clickDemo() { click(window->DemoBtn); }

    void expectIdle()
    {
        EXPECT_EQ(window->DemoBtn->text(), DemoIdleCaption);
        EXPECT_TRUE(window->Termination());
        EXPECT_FALSE(probe->isVisible());
        // Holds for an empty run too: no step, no hide.
        EXPECT_EQ(probe->hides, static_cast<int>(probe->steps.size())) << "each step closes its generation window";
    }

    std::unique_ptr<TDemoFrm> demo;
    std::unique_ptr<GenerationWatch> probe;
    std::function<int(TDemoFrm&)> answer;
    std::vector<bool> ticksShown;
};

}  // namespace

TEST_F(DemoTest, TheStartUpChoiceWithAFlatBeamFirstIs25Steps)
{
    ASSERT_EQ(window->YusenZRG->ItemIndex(), 1);
    bool runningSeen = false;
    // Assigned anew at each showing, so the value checked at the end is that of the last step.
    probe->onShow = [&](int) {
        runningSeen = window->DemoBtn->text() == DemoRunningCaption && !window->Termination();
    };
    clickDemo();

    EXPECT_EQ(ticksShown, (std::vector<bool>{false, true, true, false, true, false})) << "ticked from DemoChecked";
    // Mixing squares outermost, then the pith allowance, then the five logs.
    std::vector<Step> expected;
    // Five pairs times five logs give the 25 steps. Without mixing only pith 2 is visited, so the
    // first step is {1,1,0,1,0,"kara01.dat"} and the last {1,0,2,1,0,"kara05.dat"}.
    for (auto [komi, shin] : {std::pair{1, 0}, {1, 1}, {1, 2}, {1, 3}, {0, 2}})
        for (int n = 1; n <= 5; ++n) expected.push_back({1, komi, shin, 1, 0, "kara0" + std::to_string(n) + ".dat"});
    EXPECT_EQ(probe->steps, expected);
    EXPECT_EQ(probe->generated, 25) << "every showing generates";
    EXPECT_TRUE(runningSeen);
    // The leading 1 is the start-up run, so 51 marks are expected.
    EXPECT_EQ(runs(), 1 + 2 * 25) << "each step runs the pipeline twice";
    expectIdle();
    EXPECT_EQ(window->SetJoken().DemoChecked, (TDemoChecked{false, true, true, false, true, false}));
    // The last step's conditions and log stay in force.
    EXPECT_FALSE(window->KomiCB->isChecked());
    EXPECT_EQ(window->ShinmochiRG->ItemIndex(), 2);
    EXPECT_EQ(window->StatusPanels[0]->text(), " 原木: kara05.dat");
    EXPECT_TRUE(messages.isEmpty() && errors.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(DemoTest, EveryConditionVariedVisitsTheLoopsInOrder)
{
    // Item 4 is not ticked, so the log stays kara01. The count is 2 pith values times 2 for
    // squares, plus 2 beams times 5 times 2, which makes 24 steps.
    tick({0, 1, 2, 3});
    clickDemo();
    // Square first: no mixing (k = 0 only, 正角込み unticked), pith 0..1; flat beams: mixed with
    // pith 0..3, then unmixed with pith 2; each with rotating sawing off, then on.
    std::vector<Step> expected;
    auto add = [&](int y, int k, int s) {
        for (int m = 0; m <= 1; ++m) expected.push_back({y, k, s, m, 0, "kara01.dat"});
    };
    for (int s = 0; s <= 1; ++s) add(0, 0, s);
    for (int y = 1; y <= 2; ++y) {
        for (int s = 0; s <= 3; ++s) add(y, 1, s);
        add(y, 0, 2);
    }
    EXPECT_EQ(probe->steps, expected);
    expectIdle();
    EXPECT_TRUE(messages.isEmpty() && errors.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(DemoTest, NoItemTickedIsOneStepOnTheCurrentLogAndConditions)
{
    QTest::mouseClick(window->K03Btn, Qt::LeftButton);
    window->ShinmochiRG->SetItemIndex(3);
    // Counted after the sample button and the pith change, so that only the runs of the
    // demonstration are measured.
    const int before = runs();
    tick({});
    clickDemo();
    // Stops the test here if there is no step, since the next line reads steps[0].
    ASSERT_EQ(probe->steps.size(), 1u);
    EXPECT_EQ(probe->steps[0], (Step{1, 1, 3, 1, 0, "kara03.dat"}));
    EXPECT_EQ(runs(), before + 2);
    expectIdle();
    EXPECT_EQ(window->SetJoken().DemoChecked, (TDemoChecked{}));
}

TEST_F(DemoTest, OnlyTheOrientationTurnsTheLogFiveTimes)
{
    tick({5});
    clickDemo();
    std::vector<Step> expected;
    for (int r = 0; r <= 4; ++r) expected.push_back({1, 1, 0, 1, r, "kara01.dat"});
    EXPECT_EQ(probe->steps, expected);
    // The rotation is not turned back after the run: the last of the values 0 to 4 stays in force.
    EXPECT_EQ(window->Patterns().SetRotation, 4);
    expectIdle();
}

TEST_F(DemoTest, TheButtonStopsTheRunAfterTheCurrentStep)
{
    // Repeating with nothing varied would go on for ever; the press arrives as a message during
    // the third step's pause after the generation.
    tick({}, true);
    probe->onShow = [&](int step) {
        // A zero timer queues the press instead of nesting it in the show event. It is delivered
        // when the run next handles events, before a fourth step can start.
        if (step == 3) QTimer::singleShot(0, window.get(), [&] { clickDemo(); });
    };
    clickDemo();
    EXPECT_EQ(probe->steps.size(), 3u);
    expectIdle();
    EXPECT_EQ(window->SetJoken().DemoChecked, (TDemoChecked{})) << "the dialog's ticks are kept";
    EXPECT_EQ(window->Patterns().SetRotation, 0);
}

TEST_F(DemoTest, CancellingTheDialogStartsNothing)
{
    // Changes two ticks before rejecting, to prove that edits in a cancelled dialog do not reach
    // DemoChecked.
    answer = [](TDemoFrm& d) {
        d.SetTicked(4, false);
        d.SetTicked(5, true);
        return int(QDialog::Rejected);
    };
    const int before = runs();
    clickDemo();
    EXPECT_TRUE(probe->steps.empty());
    EXPECT_EQ(runs(), before);
    expectIdle();
    EXPECT_EQ(window->SetJoken().DemoChecked, (TDemoChecked{false, true, true, false, true, false}));
}

TEST_F(DemoTest, AnErrorEndsTheRunAndTheButtonIsIdleAgain)
{
    window->SueXEdt->setText("x");  // no number: the first run of the pipeline fails
    tick({5});
    clickDemo();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(probe->steps.empty());
    expectIdle();
    // The ticks were stored before the pipeline ran, so they survive the error.
    EXPECT_EQ(window->SetJoken().DemoChecked, (TDemoChecked{false, false, false, false, false, true}));
}

TEST_F(DemoTest, TheProgramEndingDuringAPauseEndsTheRun)
{
    tick({}, true);
    probe->onShow = [&](int step) {
        if (step == 2) QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    };
    // The click is queued so that the run starts inside exec(). Exiting has no effect unless an
    // event loop is running.
    QTimer::singleShot(0, window.get(), [&] { clickDemo(); });
    QCoreApplication::exec();
    EXPECT_EQ(probe->steps.size(), 2u);
    expectIdle();
}

TEST_F(DemoTest, TheDialogAsDesigned)
{
    TDemoFrm& d = *demo;
    EXPECT_EQ(d.windowTitle(), "デモ・モードの設定");
    EXPECT_EQ(d.size(), QSize(136, 287));
    EXPECT_FALSE(d.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint));
    const QStringList items = {"優先材種", "正角込み", "心持ち許容", "回し挽き", "原木のデータ", "丸太の回転"};
    ASSERT_EQ(d.DemoCLB->count(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(d.DemoCLB->item(i)->text(), items[i]);
    EXPECT_EQ(d.JokenLbl->text(), "変更する条件");
    EXPECT_EQ(d.WaitLbl->text(), "待ち時間 (msec)");
    EXPECT_EQ(d.Wait1Lbl->text(), "選択表示後");
    EXPECT_EQ(d.Wait2Lbl->text(), "自動生成後");
    EXPECT_EQ(d.Wait1(), 150);
    EXPECT_EQ(d.Wait2(), 500);
    EXPECT_TRUE(d.Repeat());
    EXPECT_EQ(d.RepeatCB->text(), "繰り返し実行");
    EXPECT_EQ(d.ExecBtn->text(), "デ モ 開 始");
    EXPECT_EQ(d.CancelBtn->text(), "キャンセル");

    // Typing takes digits only.
    d.show();
    d.Wait1Edt->clear();
    // The point, the letter and the minus sign are dropped one by one as they are typed, which
    // leaves 1, 5 and 2.
    QTest::keyClicks(d.Wait1Edt, "1.5e-2");
    EXPECT_EQ(d.Wait1Edt->text(), "152");
}

TEST_F(DemoTest, AWaitThatIsNoIntegerIsRefusedByTheDialog)
{
    struct Case {
        const char* wait1;
        const char* wait2;
        bool confirmed;
    };
    const Case cases[] = {
        {"0", "0", true},          {"150", "500", true},      {"", "500", false},
        {"150", "", false},        {"abc", "500", false},     {"150", "99999999999", false},
        {"-5", "500", false},      {"1.5", "500", false},
    };
    for (const Case& c : cases) {
        messages.clear();
        // Clears the result of the previous case, so an earlier confirmation cannot be mistaken
        // for this one.
        demo->setResult(QDialog::Rejected);
        demo->show();
        // Setting the text from code bypasses the filter on typing, so texts such as "abc" do
        // reach the check behind the button.
        demo->Wait1Edt->setText(c.wait1);
        demo->Wait2Edt->setText(c.wait2);
        QTest::mouseClick(demo->ExecBtn, Qt::LeftButton);
        const std::string what = std::string(c.wait1) + " / " + c.wait2;
        EXPECT_EQ(demo->result() == QDialog::Accepted, c.confirmed) << what;
        EXPECT_EQ(demo->isVisible(), !c.confirmed) << what;
        // A refusal gives exactly one message, even though the dialog stays open. 99999999999 is
        // refused because it does not fit a 32-bit integer.
        EXPECT_EQ(messages, c.confirmed ? QStringList{} : QStringList{DemoWaitRefused}) << what;
        // A refused dialog is still open, so it is closed here before the next case shows it
        // again.
        demo->hide();
    }
}
