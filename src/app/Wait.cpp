#include "app/Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace lumbrevia {

bool WaitWithMessages(int ms)
{
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // The rest of the wait in an event loop of its own, which sleeps until a message or the end
    // of the wait. Only its timer ends it with Waited: once the program has been asked to end,
    // every running loop ends with another code and a new one does not run at all.
    constexpr int Waited = 0x5741;
    const qint64 left = std::max<qint64>(0, ms - clock.elapsed());
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(left), Qt::PreciseTimer, &loop, [&loop] { loop.exit(Waited); });
    return loop.exec() == Waited;
}

}  // namespace lumbrevia
