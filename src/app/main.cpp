// lumbrevia: the desktop program. One optional argument, a measured log data file to load at
// start-up; when the program runs already, the file is handed to the running window instead,
// which is brought to the front, and this start ends: with 0 once the running window has
// finished with the file, with 1 when it does not answer within a few seconds.
//
// --screenshot FILE [LOG] starts on its own (whether or not another instance runs), saves a
// picture of the main window once the start-up drawing is shown, and ends; --screenshots
// FOLDER [LOG] does the same for the main window and each window it opens, into the folder.
// --status-file FILE [LOG] starts as usual and writes the window's state into FILE after
// start-up and after every file handed over by a later start (one "key=value" per line:
// status0, the first status panel; runs, the run trace; caption, the receiver's caption;
// handoffs, how many were handled; minimized, 0 or 1; shown, the windows on screen by object
// name), for scripts that drive two starts.

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "app/Controls.h"
#include "app/Demo.h"
#include "app/Kidori.h"
#include "app/Screenshots.h"
#include "app/Seams.h"
#include "app/SingleInstance.h"

using namespace lumbrevia;

namespace {

void writeStatus(const QString& file, const TKidoriFrm& window, const TMessageFrm& receiver, int handoffs)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return;
    QStringList shown;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) shown << w->objectName();
    shown.sort();
    const QString text = QString("status0=%1\nruns=%2\ncaption=%3\nhandoffs=%4\nminimized=%5\nshown=%6\n")
                             .arg(window.StatusPanels[0]->text(), window.ShowExecPnl->text(), receiver.windowTitle())
                             .arg(handoffs)
                             .arg(window.isMinimized() ? 1 : 0)
                             .arg(shown.join(' '));
    out.write(text.toUtf8());
    out.commit();
}

enum class HandOff { Taken, NotTaken, Alone };

// A running instance listens only once its start-up is done, so a start in the meantime keeps
// trying for a few seconds; should the other instance end instead (a faulty settings file, a
// crash), this start takes the mutex and runs as the instance itself.
HandOff handToRunningInstance(TInstanceMutex& mutex, const QString* text)
{
    constexpr qint64 Patience = 5000;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (HandOver(text)) return HandOff::Taken;
        if (mutex.Acquire()) return HandOff::Alone;
        if (clock.elapsed() > Patience) return HandOff::NotTaken;
        QThread::msleep(100);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // On a display scaled by a fraction (125 %, 150 %) the window takes that scale as it is;
    // the drawing is made in the display's pixels.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    QString screenshot, screenshots, statusFile;
    for (const char* option : {"--screenshot", "--screenshots", "--status-file"}) {
        if (args.isEmpty() || args.first() != option) continue;
        if (args.size() < 2) {
            std::fprintf(stderr,
                         "usage: lumbrevia [--screenshot FILE | --screenshots FOLDER | --status-file FILE] [LOG]\n");
            return 2;
        }
        QString& value = args.first() == "--screenshot" ? screenshot
                         : args.first() == "--screenshots" ? screenshots
                                                           : statusFile;
        value = args.at(1);
        args = args.mid(2);
        break;
    }
    const bool pictures = !screenshot.isEmpty() || !screenshots.isEmpty();

    std::optional<TInstanceMutex> mutex;
    if (!pictures && !mutex.emplace().Acquire()) {
        // Another instance runs: it loads the file and comes to the front; this start ends.
        QCoreApplication core(argc, argv);
        const QString text = args.isEmpty() ? QString() : HandOffText(args.first(), QDir::currentPath());
        switch (handToRunningInstance(*mutex, args.isEmpty() ? nullptr : &text)) {
        case HandOff::Taken:
            return 0;
        case HandOff::NotTaken:
            if (args.isEmpty())
                std::fprintf(stderr, "lumbrevia: the running window does not answer.\n");
            else
                std::fprintf(stderr, "lumbrevia: the running window does not answer; %s was not loaded.\n",
                             qPrintable(QDir::toNativeSeparators(text)));
            return 1;
        case HandOff::Alone:
            break;  // the other ended before taking it: this start is the instance now
        }
    }

    TApplication app(argc, argv);
    QApplication::setStyle("Fusion");
    QApplication::setApplicationName("Lumbrevia");
    QApplication::setApplicationDisplayName("Lumbrevia");

    TKidoriFrm window;
    // Only a missing or faulty settings or pattern file ends the program here; any other error
    // of start-up is reported and the window still opens.
    bool started = true;
    seams::Guarded([&] { started = window.FormCreate(args, QApplication::applicationDirPath()); });
    if (!started) return 1;
    // The windows that the main window does not make itself, after its start-up.
    TMessageFrm messageFrm(window);
    TDemoFrm demoFrm(&window);
    ConnectDemoBtn(window, demoFrm);
    window.show();

    if (!screenshot.isEmpty()) {
        QTimer::singleShot(0, &window, [&] {
            const bool saved = window.grab().save(screenshot);
            if (!saved) std::fprintf(stderr, "cannot write %s\n", qPrintable(QDir::toNativeSeparators(screenshot)));
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    if (!screenshots.isEmpty()) {
        QTimer::singleShot(0, &window, [&] {
            const bool saved = SaveWindowPictures(window, screenshots);
            if (!saved) std::fprintf(stderr, "cannot write into %s\n", qPrintable(QDir::toNativeSeparators(screenshots)));
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    if (pictures) return QApplication::exec();

    if (!messageFrm.Listen())
        std::fprintf(stderr, "lumbrevia: cannot receive files from later starts (%s)\n", qPrintable(InstanceName()));
    // The count lives as long as the connection that counts in it.
    int handoffs = 0;
    if (!statusFile.isEmpty()) {
        QObject::connect(&messageFrm, &TMessageFrm::handedOver, &messageFrm,
                         [&] { writeStatus(statusFile, window, messageFrm, ++handoffs); });
        writeStatus(statusFile, window, messageFrm, 0);
    }
    return QApplication::exec();
}
