#pragma once
// The ways the program speaks to the user outside its windows: message boxes, questions, modal
// dialogs and the general error report. Each goes through one handler that tests replace to
// answer it; the program shows them.

#include <QApplication>
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace lumbrevia {

namespace seams {

using MessageHandler = std::function<void(const QString& text)>;
using ModalHandler = std::function<int(QDialog& dialog)>;
using ErrorHandler = std::function<void(const QString& text)>;
using QuestionHandler = std::function<bool(const QString& text)>;

// A message box with the text and an OK button.
void ShowMessage(const QString& text);
// Shows the dialog modally and returns its result.
int ShowModal(QDialog& dialog);
// The general error report: the text of an error that no handler caught, in a message box.
void ReportError(const QString& text);
// A question in a message box with はい and いいえ (the window library's words for Yes and No in
// the user's language); true for yes. No is the default button.
bool Ask(const QString& text);

// Whether a message box, a modal dialog or the error report is open (answered by a test's
// handler or shown by the program): while one is, nothing may change the records under it.
bool ModalOpen();

// How many events this thread is handling, one inside another: 1 while the main loop handles
// one, more while a handler's own loop (a modal window, a wait) handles another.
int HandlerDepth();

// Replace a handler; an empty function restores the program's own.
void SetMessageHandler(MessageHandler handler);
void SetModalHandler(ModalHandler handler);
void SetErrorHandler(ErrorHandler handler);
void SetQuestionHandler(QuestionHandler handler);

// Runs fn; an exception that leaves it reaches the general error report. Handlers nest (a
// control set by one handler runs another): only the outermost reports, so an error ends the
// whole chain of handlers as it ends the event that started it.
void Guarded(const std::function<void()>& fn);

}  // namespace seams

// The application object: an exception that leaves the handling of any event is shown by the
// general error report, and the program goes on.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace lumbrevia
