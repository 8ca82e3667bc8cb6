/*
 * Runs the given work on a second thread while a local event loop keeps the caller's windows
 * painting; the worker's last act ends that loop, and the caller then joins it.
 */
#include "app/Busy.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <exception>
#include <thread>

namespace lumbrevia {

void RunBusy(QWidget* parent, const QString& title, const QString& text,
             const std::function<void(const std::atomic<bool>& cancel)>& work)
{
    std::atomic<bool> cancel{false};
    std::exception_ptr error;
    QEventLoop loop;
    QProgressDialog busy(text, QStringLiteral("中止"), 0, 0, parent);
    busy.setObjectName("OptimiseBusy");
    busy.setWindowTitle(title);
    busy.setWindowModality(Qt::ApplicationModal);
    busy.setMinimumDuration(0);
    busy.setAutoReset(false);
    busy.setAutoClose(false);
    QObject::connect(&busy, &QProgressDialog::canceled, &busy, [&cancel] { cancel = true; });
    busy.show();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    std::thread worker([&] {
        try {
            work(cancel);
        } catch (...) {
            error = std::current_exception();
        }
        // Queued, so quit runs on the loop's own thread, and work that finishes before exec starts
        // still ends it.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    QApplication::restoreOverrideCursor();
    busy.hide();
    // The join has ended the worker, so error is read without a lock.
    if (error) std::rethrow_exception(error);
}

}  // namespace lumbrevia
