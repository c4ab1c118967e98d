#include "NoStoredState.h"

#include <QCoreApplication>
#include <QSettings>

void KeepNothingUnderHome() {
    // A file dialog writes its settings as it goes, and nothing turns that off: they are sent to a
    // folder that no one can make, so that nothing is read and nothing written.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
}
