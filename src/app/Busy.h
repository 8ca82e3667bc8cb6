#pragma once
// Work too long for the event loop (a search of the optimiser) runs on a thread of its own while
// the loop runs on: repaints and hand-offs are heard, and the program's windows are kept from the
// user by an application-modal box with 中止 and the busy cursor.

#include <QString>
#include <atomic>
#include <functional>

class QWidget;

namespace lumbrevia {

// Runs work on a worker thread and returns once it is done. The box (object name
// "OptimiseBusy", over parent) shows title and text; its 中止 sets the flag work is given, which
// work is to heed soon. What work throws is thrown again here, on the caller's thread.
void RunBusy(QWidget* parent, const QString& title, const QString& text,
             const std::function<void(const std::atomic<bool>& cancel)>& work);

}  // namespace lumbrevia
