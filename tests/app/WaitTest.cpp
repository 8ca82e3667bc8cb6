// The pause that keeps the program responsive.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "app/Wait.h"
#include "app/KidoriFixture.h"

using namespace lumbrevia;

TEST(WaitWithMessages, HandlesTheMessagesThatArriveEvenWithoutWaiting)
{
    lumbrevia::test::application();
    // The timer fires once Qt handles messages, so a count of 1 shows that a zero or negative wait
    // runs them too. It must fire before the loop body ends, as it holds a reference to handled.
    for (int ms : {0, -10, 30}) {
        int handled = 0;
        QTimer::singleShot(0, [&] { ++handled; });
        EXPECT_TRUE(WaitWithMessages(ms)) << ms;
        EXPECT_EQ(handled, 1) << ms;
    }
}

TEST(WaitWithMessages, LastsAtLeastItsTimeAndHandlesWhatComesMeanwhile)
{
    lumbrevia::test::application();
    int handled = 0;
    QTimer::singleShot(10, [&] { ++handled; });
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(WaitWithMessages(60));
    EXPECT_GE(clock.elapsed(), 60);
    EXPECT_EQ(handled, 1);
}

TEST(WaitWithMessages, EndsEarlyWhenTheProgramIsAskedToEnd)
{
    lumbrevia::test::application();
    bool waited = true, again = true;
    qint64 took = 0;
    QTimer::singleShot(0, [&] {
        // Exit needs a running event loop to end, so this starts inside exec() and fires while the
        // wait below is under way: 20 ms against its ten minutes. Both waits must report false.
        QTimer::singleShot(20, [] { QCoreApplication::exit(0); });
        QElapsedTimer clock;
        clock.start();
        waited = WaitWithMessages(600000);
        took = clock.elapsed();
        again = WaitWithMessages(600000);  // nor does a later wait hold the ending program
    });
    QCoreApplication::exec();
    EXPECT_FALSE(waited);
    EXPECT_FALSE(again);
    EXPECT_LT(took, 600000);
}
