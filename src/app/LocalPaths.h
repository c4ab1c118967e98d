#pragma once

#include <string>

#include <QFile>
#include <QString>

// Paths cross between Qt's text and the core's file-system names in Qt's own file-name encoding.
inline std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}
inline QString FromLocalPath(const std::string& path) {
    return QFile::decodeName(path.c_str());
}

inline QString WithTrailingSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    return folder;
}
