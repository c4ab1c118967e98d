#include "RunViewer.h"

#include <QApplication>

#include "NoStoredState.h"
#include "TerminationSignals.h"
#include "ViewForms.h"

int RunViewer(UserDialogs& dialogs, const std::optional<std::string>& document) {
    KeepNothingUnderHome();
    // The archiver is looked for beside the executable, links resolved.
    TViewForm form(dialogs, QCoreApplication::applicationDirPath());
    form.show();
    if (document) {
        form.OpenDocumentFileLater(*document);
    }
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::Received, &form, [&form] {
        form.ExitMenuItemClick();
        QCoreApplication::quit();  // also from within a dialog
    });
    return QApplication::exec();
}
