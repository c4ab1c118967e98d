#pragma once

#include <optional>
#include <string>

#include <QFile>
#include <QString>
#include <QUrl>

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

// The file a file:// address names on this machine, as the file system names it: the address's
// escapes stand for its bytes, which need not be text. None for any other address.
inline std::optional<std::string> LocalFilePath(const QUrl& url) {
    if (!url.isValid() || url.scheme() != QLatin1String("file") || url.path().isEmpty() ||
        (!url.host().isEmpty() && url.host() != QLatin1String("localhost"))) {
        return std::nullopt;
    }
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}
