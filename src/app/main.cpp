// lumbrevia: the desktop program. One optional argument, a measured log data file to load at
// start-up; when the program runs already, the file is handed to the running window instead,
// which is brought to the front, and this start ends: with 0 once the running window has
// loaded the file (or has it and loads it once the window open there is closed), with 1 when
// it does not answer within five seconds.
//
// --screenshot FILE [LOG] starts on its own (whether or not another instance runs), saves a
// picture of the main window once the start-up drawing is shown, and ends; --screenshots
// FOLDER [LOG] does the same for the main window and each window it opens, into the folder.
// Both answer every message on the error output instead of a message box, and end with 1 when
// there was one or a picture could not be written.
// --status-file FILE [LOG] starts as usual and writes the window's state into FILE after
// start-up and after every file handed over by a later start (one "key=value" per line:
// status0, the first status panel; runs, the run trace; caption, the receiver's caption;
// handoffs, how many were handled; minimized, 0 or 1; shown, the windows on screen by object
// name; translation, the language of the window library's own texts, empty for English), for
// scripts that drive two starts.
// --desktop works in the user's data folder, as the launcher starts the program. --help and
// --version need no display; any other option is refused with exit code 2.

#include <QDir>
#include <QDeadlineTimer>
#include <QDialog>
#include <QStandardPaths>
#include <QImage>
#include <QLabel>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <optional>

#include "app/Controls.h"
#include "app/Demo.h"
#include "app/Kidori.h"
#include "app/Screenshots.h"
#include "app/Seams.h"
#include "app/SingleInstance.h"
#include "app/Translations.h"

using namespace lumbrevia;

namespace {

// The language of the window library's own texts: empty for its English.
QString toolkitLanguage;

void writeStatus(const QString& file, const TKidoriFrm& window, const TMessageFrm& receiver, int handoffs)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return;
    QStringList shown;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) shown << w->objectName();
    shown.sort();
    const QString text =
        QString("status0=%1\nruns=%2\ncaption=%3\nhandoffs=%4\nminimized=%5\nshown=%6\ntranslation=%7\n")
            .arg(window.StatusPanels[0]->text(), window.ShowExecPnl->text(), receiver.windowTitle())
            .arg(handoffs)
            .arg(window.isMinimized() ? 1 : 0)
            .arg(shown.join(' '), toolkitLanguage);
    out.write(text.toUtf8());
    out.commit();
}

const char* const Usage =
    "usage: lumbrevia [--screenshot FILE | --screenshots FOLDER | --status-file FILE] [--desktop] [LOG]\n"
    "       lumbrevia --help | --version\n"
    "\n"
    "Opens the main window on LOG (a measured log data file; kara01.dat of the program folder\n"
    "when none is given). When the program runs already, LOG is handed to the running window,\n"
    "which loads it and comes to the front; this start ends with 0 once it has been loaded (or\n"
    "will be once the window open there is closed), with 1 when the running window does not\n"
    "answer within five seconds.\n"
    "\n"
    "  --screenshot FILE     save a picture of the main window once it shows LOG, and end\n"
    "  --screenshots FOLDER  save the main window and each window it opens into FOLDER, and end\n"
    "  --status-file FILE    write the window's state into FILE after start-up and every hand-off\n"
    "  --desktop             work in the user's data folder (where GR_TEMP.JWC goes), as the\n"
    "                        launcher starts the program\n"
    "  --help, --version     this text, the version\n";

struct Options {
    QString screenshot, screenshots, statusFile;
    bool desktop = false;
    QStringList logs;
};

// The command line, read before the window library starts (which needs a display). Returns
// the exit code when the program is to end at once.
std::optional<int> readOptions(const QStringList& args, Options& o)
{
    bool optionsEnd = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (optionsEnd || !a.startsWith('-') || a == "-") {
            o.logs << a;
            continue;
        }
        if (a == "--") {
            optionsEnd = true;
        } else if (a == "--help" || a == "-h") {
            std::fputs(Usage, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("lumbrevia %s\n", LUMBREVIA_VERSION);
            return 0;
        } else if (a == "--desktop") {
            o.desktop = true;
        } else if (a == "--screenshot" || a == "--screenshots" || a == "--status-file") {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "lumbrevia: %s needs a value\n%s", qPrintable(a), Usage);
                return 2;
            }
            QString& value = a == "--screenshot" ? o.screenshot : a == "--screenshots" ? o.screenshots : o.statusFile;
            value = args[++i];
        } else {
            std::fprintf(stderr, "lumbrevia: unknown option %s\n%s", qPrintable(a), Usage);
            return 2;
        }
    }
    if (int(!o.screenshot.isEmpty()) + int(!o.screenshots.isEmpty()) + int(!o.statusFile.isEmpty()) > 1) {
        std::fprintf(stderr, "lumbrevia: one of --screenshot, --screenshots and --status-file at a time\n%s", Usage);
        return 2;
    }
    if (o.logs.size() > 1) {
        std::fprintf(stderr, "lumbrevia: one log at a time\n%s", Usage);
        return 2;
    }
    return std::nullopt;
}

enum class HandOff { Loaded, Queued, NotTaken, Alone };

// A running instance listens only once its start-up is done, so a start in the meantime keeps
// trying, five seconds in all; should the other instance end instead (a faulty settings file, a
// crash), this start takes the mutex and runs as the instance itself. A request that went out
// is never sent again: the running window would load the log twice.
HandOff handToRunningInstance(TInstanceMutex& mutex, const QString* text)
{
    const QDeadlineTimer deadline(HandOverPatienceMs);
    for (;;) {
        switch (HandOver(text, deadline)) {
        case HandOverResult::Loaded: return HandOff::Loaded;
        case HandOverResult::Queued: return HandOff::Queued;
        case HandOverResult::NoAnswer: return HandOff::NotTaken;
        case HandOverResult::NoReceiver: break;
        }
        if (mutex.Acquire()) return HandOff::Alone;
        if (deadline.hasExpired()) return HandOff::NotTaken;
        QThread::msleep(100);
    }
}

// The working folder of a start from the desktop: the user's data folder, made when missing.
bool enterDesktopFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Lumbrevia";
    if (!QDir().mkpath(folder) || !QDir::setCurrent(folder)) {
        std::fprintf(stderr, "lumbrevia: cannot work in %s\n", qPrintable(QDir::toNativeSeparators(folder)));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // On a display scaled by a fraction (125 %, 150 %) the window takes that scale as it is;
    // the drawing is made in the display's pixels.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    Options options;
    if (const std::optional<int> end = readOptions(args, options)) return *end;
    const bool pictures = !options.screenshot.isEmpty() || !options.screenshots.isEmpty();
    // A log named relative to the folder this start was made in, whatever folder it works in.
    QStringList logs;
    for (const QString& log : options.logs) logs << HandOffText(log, QDir::currentPath());
    if (options.desktop && !enterDesktopFolder()) return 1;

    std::optional<TInstanceMutex> mutex;
    bool single = true;
    if (!pictures) {
        single = !InstanceName().isEmpty();
        if (!mutex.emplace().Acquire()) {
            // Another instance runs: it loads the file and comes to the front; this start ends.
            QCoreApplication core(argc, argv);
            const QString text = logs.value(0);
            const QString shown = QDir::toNativeSeparators(text);
            switch (handToRunningInstance(*mutex, logs.isEmpty() ? nullptr : &text)) {
            case HandOff::Loaded:
                return 0;
            case HandOff::Queued:
                if (!logs.isEmpty())
                    std::fprintf(stderr,
                                 "lumbrevia: the running window has taken %s; it finishes with it once the window "
                                 "open there (a dialog or a message) is closed.\n",
                                 qPrintable(shown));
                return 0;
            case HandOff::NotTaken:
                if (logs.isEmpty())
                    std::fprintf(stderr, "lumbrevia: the running window does not answer.\n");
                else
                    std::fprintf(stderr, "lumbrevia: the running window does not answer; %s was not loaded.\n",
                                 qPrintable(shown));
                return 1;
            case HandOff::Alone:
                break;  // the other ended before taking it: this start is the instance now
            }
        }
    }

    TApplication app(argc, argv);
    QApplication::setStyle("Fusion");
    // No display name: the window library would add it to every window's caption.
    QApplication::setApplicationName("Lumbrevia");
    if (const QTranslator* t = LoadTranslations()) toolkitLanguage = t->language();

    // A run that only makes pictures waits for nobody: its messages go to the error output, and
    // it ends with 1 when there was one.
    bool reported = false;
    if (pictures) {
        auto toErrorOutput = [&reported](const QString& text) {
            std::fprintf(stderr, "lumbrevia: %s\n", qPrintable(text));
            reported = true;
        };
        seams::SetMessageHandler(toErrorOutput);
        seams::SetErrorHandler(toErrorOutput);
        seams::SetModalHandler([](QDialog&) { return int(QDialog::Rejected); });
    }

    TKidoriFrm window;
    // Only a missing or faulty settings or pattern file ends the program here; any other error
    // of start-up is reported and the window still opens.
    bool started = true;
    seams::Guarded([&] { started = window.FormCreate(logs, QApplication::applicationDirPath()); });
    if (!started) return 1;
    // The windows that the main window does not make itself, after its start-up.
    TMessageFrm messageFrm(window);
    TDemoFrm demoFrm(&window);
    ConnectDemoBtn(window, demoFrm);
    window.show();

    if (pictures) {
        QTimer::singleShot(0, &window, [&] {
            const QString& target = options.screenshot.isEmpty() ? options.screenshots : options.screenshot;
            const bool saved = options.screenshot.isEmpty() ? SaveWindowPictures(window, target)
                                                            : SaveWindowPicture(window, target);
            if (!saved) std::fprintf(stderr, "lumbrevia: cannot write %s\n", qPrintable(QDir::toNativeSeparators(target)));
            QCoreApplication::exit(saved && !reported ? 0 : 1);
        });
        return QApplication::exec();
    }

    if (!single)
        std::fprintf(stderr,
                     "lumbrevia: no folder of this user's alone for the instance lock ($XDG_RUNTIME_DIR); "
                     "this window runs on its own and later starts do not reach it.\n");
    else if (!messageFrm.Listen())
        std::fprintf(stderr, "lumbrevia: cannot receive files from later starts (%s)\n", qPrintable(InstanceName()));
    // The count lives as long as the connection that counts in it.
    int handoffs = 0;
    if (!options.statusFile.isEmpty()) {
        QObject::connect(&messageFrm, &TMessageFrm::handedOver, &messageFrm,
                         [&] { writeStatus(options.statusFile, window, messageFrm, ++handoffs); });
        writeStatus(options.statusFile, window, messageFrm, 0);
    }
    return QApplication::exec();
}
