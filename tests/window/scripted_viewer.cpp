// The viewer as the program runs it, with its dialogs answered from a script: File > "Open..." is
// chosen once the window is up and answered with the document named by the first argument. The
// screen tests start it and end it with the signals of a user's session.

#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include "RunViewer.h"
#include "ViewForms.h"
#include "scripted_dialogs.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Folivant"));
    ScriptedDialogs dialogs;
    dialogs.files.push_back(QString::fromLocal8Bit(argv[1]));
    QTimer::singleShot(0, [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* form = qobject_cast<TViewForm*>(window)) {
                form->OpenMenuItem->trigger();
            }
        }
    });
    return RunViewer(dialogs);
}
