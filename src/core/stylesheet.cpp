#include "folivant/stylesheet.h"

#include <QDir>
#include <QFile>

#include "folivant/failure.h"

namespace folivant {
namespace {

// The entry `name` of the resource folder `folder`, found regardless of case. The stylesheet is
// known by its type "HTML" and its name "XSL" (the resource prefix and alias that
// src/core/CMakeLists.txt gives it), whose case means nothing to the program; Qt's resource paths
// are case-sensitive, so the entries are compared one by one.
QString FindEntry(const QString& folder, const QString& name, QDir::Filters kind) {
    const QStringList entries = QDir(folder).entryList(kind);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            return folder + '/' + entry;
        }
    }
    return {};
}

}  // namespace

std::string LoadStylesheet() {
    const QString type = FindEntry(QStringLiteral(":"), QStringLiteral("html"), QDir::Dirs);
    const QString path =
        type.isEmpty() ? QString() : FindEntry(type, QStringLiteral("xsl"), QDir::Files);
    QFile resource(path);
    if (path.isEmpty() || !resource.open(QIODevice::ReadOnly)) {
        throw Failure("The stylesheet resource is missing");
    }
    const QByteArray bytes = resource.readAll();
    return std::string(bytes.constData(), bytes.size());
}

}  // namespace folivant
