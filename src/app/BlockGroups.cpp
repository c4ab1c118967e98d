#include "BlockGroups.h"

#include <algorithm>

#include <QFile>
#include <QRandomGenerator>

namespace {

// More blocks than the tallest screen shows at once.
constexpr int kBlocksShownWhileLoading = 300;
// Few enough that a group in sight is laid out quickly, many enough that a book of thousands
// of pages has few groups.
constexpr int kBlocksPerGroup = 50;

QByteArray RandomTag() {
    return QByteArrayLiteral("folivant-group-") +
           QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
}

}  // namespace

BlockGroups::BlockGroups() : tag_(RandomTag()) {}

QString BlockGroups::ScriptSource() const {
    QFile source(QStringLiteral(":/scripts/blocks-in-groups.js"));
    if (!source.open(QIODevice::ReadOnly)) {
        qFatal("the view's grouping script is missing from the program");
    }
    return QStringLiteral(
               "{ const groupTag = '%1', blocksShownWhileLoading = %2, blocksPerGroup = "
               "%3;\n%4}")
        .arg(QString::fromLatin1(tag_))
        .arg(kBlocksShownWhileLoading)
        .arg(kBlocksPerGroup)
        .arg(QString::fromUtf8(source.readAll()));
}

// A group's start tag is "<" tag, its style attribute and ">"; its end tag "</" tag ">". The
// text is moved down over the removed tags in place.
QByteArray BlockGroups::MarkupWithout(const QString& markup) const {
    QByteArray html = markup.toUtf8();
    char* const text = html.data();
    qsizetype kept = 0;
    qsizetype read = 0;
    for (qsizetype found = html.indexOf(tag_); found >= 0; found = html.indexOf(tag_, read)) {
        const qsizetype tagStart = text[found - 1] == '/' ? found - 2 : found - 1;
        std::copy(text + read, text + tagStart, text + kept);
        kept += tagStart - read;
        read = html.indexOf('>', found) + 1;
    }
    std::copy(text + read, text + html.size(), text + kept);
    html.truncate(kept + html.size() - read);
    return html;
}
