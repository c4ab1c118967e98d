#pragma once

#include <string>

#include <QObject>

#include "BlockGroups.h"

class QWebEngineProfile;

// What every page of the view shares: an off-the-record profile that runs no page scripts,
// loads only files of the shown page's own folder, and gives each page the view's own scripts
// (the link guard and the block groups) in a world of their own.
class DocumentProfile : public QObject {
    Q_OBJECT
public:
    explicit DocumentProfile(QObject* parent = nullptr);

    QWebEngineProfile* profile() const { return profile_; }
    const BlockGroups& groups() const { return groups_; }

    // From now on pages may load files of the canonical `folder` only; an empty one allows
    // no file at all.
    void AllowFolder(const std::string& folder);

private:
    class PageFolderRequestsOnly;

    BlockGroups groups_;
    QWebEngineProfile* profile_;
    PageFolderRequestsOnly* requests_;
};

// Turns off everything of a page's that could act: its scripts, plugins and remote loads.
void DisallowActiveContent(class QWebEngineSettings* settings);

// The canonical form of `path`, every link and "." or ".." resolved; empty when there is no
// such entry.
std::string CanonicalPath(const std::string& path);
