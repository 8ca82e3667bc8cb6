/*
 * Puts each kind of message, question and modal dialog through a replaceable handler, and falls
 * back to a real Qt box when that handler is empty. All four routes hold a ModalScope while they
 * run, so ModalOpen answers the same for a handler as for a box. Guarded counts nested event
 * handling per thread and sends exceptions to ReportError; TApplication passes every event through
 * it.
 */
#include "app/Seams.h"

#include <QDialog>
#include <QMessageBox>
#include <exception>

namespace lumbrevia {

namespace seams {

namespace {

MessageHandler& messageHandler()
{
    static MessageHandler h;
    return h;
}

ModalHandler& modalHandler()
{
    static ModalHandler h;
    return h;
}

ErrorHandler& errorHandler()
{
    static ErrorHandler h;
    return h;
}

QuestionHandler& questionHandler()
{
    static QuestionHandler h;
    return h;
}

// Per thread: the application's notify runs in every thread that handles events (a file
// dialog's folder reader, a socket waited on in another thread), and the depth is that of the
// handlers nested in one thread.
int& guardDepth()
{
    thread_local int depth = 0;
    return depth;
}

int& modalDepth()
{
    static int depth = 0;
    return depth;
}

// Counted by scope, so the depth drops again on each return path and when a handler throws.
struct ModalScope {
    ModalScope() { ++modalDepth(); }
    ~ModalScope() { --modalDepth(); }
};

QWidget* dialogParent() { return QApplication::activeWindow(); }

}  // namespace

void ShowMessage(const QString& text)
{
    ModalScope open;
    if (messageHandler()) {
        messageHandler()(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    dialogParent());
    box.exec();
}

int ShowModal(QDialog& dialog)
{
    ModalScope open;
    if (modalHandler()) return modalHandler()(dialog);
    return dialog.exec();
}

void ReportError(const QString& text)
{
    ModalScope open;
    if (errorHandler()) {
        errorHandler()(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    dialogParent());
    box.exec();
}

// The second test also finds modal widgets opened without these functions, which the counter
// misses.
bool ModalOpen() { return modalDepth() > 0 || QApplication::activeModalWidget() != nullptr; }

int HandlerDepth() { return guardDepth(); }

bool Ask(const QString& text)
{
    ModalScope open;
    if (questionHandler()) return questionHandler()(text);
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                    QMessageBox::Yes | QMessageBox::No, dialogParent());
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void SetMessageHandler(MessageHandler handler) { messageHandler() = std::move(handler); }
void SetModalHandler(ModalHandler handler) { modalHandler() = std::move(handler); }
void SetErrorHandler(ErrorHandler handler) { errorHandler() = std::move(handler); }
void SetQuestionHandler(QuestionHandler handler) { questionHandler() = std::move(handler); }

void Guarded(const std::function<void()>& fn)
{
    struct Depth {
        Depth() { ++guardDepth(); }
        ~Depth() { --guardDepth(); }
    };
    // Nested calls catch nothing: a throw at depth 2, inside a dialog run by a handler at depth 1,
    // unwinds through both to the outermost try.
    if (guardDepth() > 0) {
        Depth d;
        fn();
        return;
    }
    try {
        // Declared inside the try, so the depth is back to 0 before a catch block runs. Events
        // handled while the report is open then count as outermost and have their own errors
        // reported.
        Depth d;
        fn();
    } catch (const std::exception& e) {
        ReportError(QString::fromUtf8(e.what()));
    } catch (...) {
        ReportError(QStringLiteral("不明なエラーが発生しました."));
    }
}

}  // namespace seams

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    // Stays false when the handling throws, so the event counts as not handled.
    bool handled = false;
    seams::Guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

}  // namespace lumbrevia
