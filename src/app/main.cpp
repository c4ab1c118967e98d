// Folivant: a small viewer for OpenDocument Text files.

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLoggingCategory>

#include "CommandLine.h"
#include "RunViewer.h"
#include "SandboxCheck.h"
#include "UserDialogs.h"

int main(int argc, char* argv[]) {
    if (const std::optional<InformationRequest> request = InformationAsked(argc, argv)) {
        return PrintInformation(*request);  // as any user, with or without a display
    }
    // The web engine reports its set-up at every start, as information a terminal user does not
    // need; QT_LOGGING_RULES still turns the report on. Its warnings stay.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    if (!ViewCanStart(argc, argv)) {
        return 1;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // wanted by the HTML view
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Folivant"));
    QIcon icon;
    for (const QFileInfo& picture : QDir(QStringLiteral(":/icons")).entryInfoList(QDir::Files)) {
        icon.addFile(picture.filePath());
    }
    QApplication::setWindowIcon(icon);

    DesktopDialogs dialogs;
    return RunViewer(dialogs, DocumentArgument(argc, argv));
}
