// The viewer as the program runs it, with the desktop's own dialogs answered from a script:
//
//     scripted_viewer DOCUMENT [STEP...]
//
// Once the window is up, File > "Open..." is chosen and its dialog given DOCUMENT; then each step
// runs in turn: "save-as=PATH" chooses File > "Save As HTML..." and gives its dialog PATH, "exit"
// chooses File > "Exit". Every box is answered with its default button. The screen tests start it
// and end it with the signals of a user's session, or let it run its steps to the end.

#include <deque>

#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "RunViewer.h"
#include "ViewForms.h"

namespace {

// The desktop's dialogs, each answered as it shows: a file dialog with the next name typed into
// it (or cancelled when there is none), a box with its default button.
class AnsweredDialogs : public QObject, public DesktopDialogs {
public:
    AnsweredDialogs() { qApp->installEventFilter(this); }

    std::deque<QString> files;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) {
            return false;
        }
        if (auto* dialog = qobject_cast<QFileDialog*>(watched)) {
            QTimer::singleShot(0, dialog, [this, dialog] { Answer(*dialog); });
        } else if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            QTimer::singleShot(0, box, [box] { box->defaultButton()->click(); });
        }
        return false;
    }

private:
    void Answer(QDialog& dialog) {
        if (files.empty()) {
            dialog.reject();
            return;
        }
        dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(files.front());
        files.pop_front();
        dialog.accept();
    }
};

TViewForm* Window() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* form = qobject_cast<TViewForm*>(window)) {
            return form;
        }
    }
    return nullptr;
}

// False for a step it does not know.
bool RunStep(TViewForm& form, AnsweredDialogs& dialogs, const QString& step) {
    static const QString saveAs = QStringLiteral("save-as=");
    if (step.startsWith(saveAs)) {
        dialogs.files.push_back(step.mid(saveAs.size()));
        form.SaveAsHTMLMenuItem->trigger();
    } else if (step == QLatin1String("exit")) {
        form.ExitMenuItem->trigger();
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Folivant"));
    AnsweredDialogs dialogs;
    dialogs.files.push_back(QString::fromLocal8Bit(argv[1]));
    const QStringList steps = QCoreApplication::arguments().mid(2);
    QTimer::singleShot(0, [&dialogs, steps] {
        TViewForm& form = *Window();
        form.OpenMenuItem->trigger();
        for (const QString& step : steps) {
            if (!RunStep(form, dialogs, step)) {
                QCoreApplication::exit(2);
                return;
            }
        }
    });
    return RunViewer(dialogs);
}
