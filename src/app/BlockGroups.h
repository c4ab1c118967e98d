#pragma once

#include <QByteArray>
#include <QString>

// The view puts runs of a page's top-level blocks into groups of its own, so that it can skip
// what is out of sight a group at a time (see blocks-in-groups.js). The groups are the view's
// alone: its markup is given without them.
class BlockGroups {
public:
    BlockGroups();

    // The script, for the application's world as each page's document is created, that makes
    // the groups once the page is parsed.
    QString ScriptSource() const;
    // `markup`, the view's, without the groups' tags, as UTF-8.
    QByteArray MarkupWithout(const QString& markup) const;

private:
    // Random, so that no page can write it, also not in an attribute or a comment.
    QByteArray tag_;
};
