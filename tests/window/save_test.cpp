// File > "Save As HTML...": the questions, the messages, the saved page and its Pictures folder,
// and what a save does when the target has no room or holds files already.

#include <filesystem>

#include <sys/stat.h>

#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

#include "DocumentCommand.h"
#include "DocumentPage.h"
#include "big_book.h"
#include "command_moments.h"
#include "window_harness.h"
#include "window_test_main.h"

using namespace testing_files;
namespace fs = std::filesystem;

namespace {

const std::string kPictureBody =
    "<text:p>Ünïcode ß 中文 text<draw:frame svg:width=\"1cm\" svg:height=\"1cm\">"
    "<draw:image xlink:href=\"Pictures/blue.png\"/></draw:frame></text:p>";

QString Quoted(const QString& text) {
    return QStringLiteral("\"%1\"").arg(text);
}

// A folder where no file larger than `room` bytes can be written once Fill is called: a file
// system of that size for root; for others, a limit on the size of every file this process
// writes. The system's reasons differ.
class CrampedFolder {
public:
    explicit CrampedFolder(std::uint64_t room) : room_(room) {
        if (SmallFilesystem::Available()) {
            small_.emplace(room);
        }
    }
    std::string path() const { return small_ ? small_->path() : plain_.path(); }
    bool OneFileSystem() const { return small_.has_value(); }
    void Fill() {
        if (!small_) {
            limit_.emplace(room_);
        }
    }
    QString reason() const {
        return small_ ? QStringLiteral("No space left on device")
                      : QStringLiteral("File too large");
    }

private:
    std::uint64_t room_;
    std::optional<SmallFilesystem> small_;
    TempFolder plain_;
    std::optional<ScopedFileSizeLimit> limit_;
};

// `count` pictures of `bytes` bytes each, of distinct contents, under Pictures/.
std::vector<ZipEntry> Pictures(int count, std::size_t bytes) {
    std::vector<ZipEntry> pictures;
    for (int i = 0; i < count; ++i) {
        const std::string name = "Pictures/p" + std::to_string(i) + ".png";
        pictures.emplace_back(name, std::string(bytes, static_cast<char>('a' + i % 26)));
    }
    return pictures;
}

// The files below `folder`, each as its path below it.
QStringList FilesBelow(const std::string& folder) {
    QStringList files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files << QString::fromStdString(entry.path().lexically_relative(folder).string());
        }
    }
    files.sort();
    return files;
}

QString FileQuestion(const QString& target) {
    return "The file " + Quoted(target) + " file already exists. Do you want to overwrite it?";
}

// `folder` ends in "/".
QString FolderQuestion(const QString& folder) {
    return "The folder " + Quoted(folder + "Pictures") +
           " already exists. Do you want to overwrite it?";
}

// The moments of a save at which a test ends the view's renderer.
enum class Moment { WaitingForThePage, WritingThePage, CopyingPictures };

// Whether a save is at `moment` in `folder`.
bool SaveIsAt(Moment moment, const std::string& folder) {
    switch (moment) {
        case Moment::WaitingForThePage:
            return WaitsForThePage();
        case Moment::WritingThePage:
            return WritesIn(folder);
        case Moment::CopyingPictures:
            return CommandBox(QStringLiteral("Copying pictures...")) != nullptr;
    }
    return false;
}

}  // namespace

Q_DECLARE_METATYPE(Moment)

class SaveTest : public QObject {
    Q_OBJECT

private:
    TempFolder documents_;
    std::unique_ptr<TempFolder> targetsFolder_;
    const TempFolder& targets() const { return *targetsFolder_; }

    QString WithPictures() {
        return WritePackage(
            documents_, "pictures.odt",
            MakeOdt(ContentXml(kPictureBody), {{"Pictures/blue.png", SolidPng(Qt::blue, 30, 30)},
                                               {"Pictures/sub/deep.png", "x"}}));
    }
    QString WithoutPictures() {
        return WritePackage(documents_, "plain.odt", MakeOdt(ContentXml("<text:p>plain</text:p>")));
    }
    QString Target(const std::string& name) { return QString::fromStdString(targets() / name); }
    QString TargetFolder() { return QString::fromStdString(targets().path()); }

    // Opens `document` and saves it as `target` with `answers` to the questions.
    static void OpenAndSave(WindowHarness& window, const QString& document, const QString& target,
                            std::deque<bool> answers = {}) {
        window.Open(document);
        QVERIFY(window.WaitUntilLoaded());
        window.dialogs.shown.clear();
        window.dialogs.files.push_back(target);
        window.dialogs.answers = std::move(answers);
        window.form().SaveAsHTMLMenuItem->trigger();
    }

    // Opens `document` and waits until the view has its markup, so that a save need not wait.
    static void OpenWithMarkup(WindowHarness& window, const QString& document) {
        window.Open(document);
        QVERIFY(window.WaitUntilLoaded());
        QTRY_VERIFY_WITH_TIMEOUT(!window.form().WebBrowser->Document()->MarkupPending(), 60000);
        window.dialogs.shown.clear();
    }

private slots:
    void init() { targetsFolder_ = std::make_unique<TempFolder>(); }

    void withoutDocumentNothingIsAsked() {
        WindowHarness window;
        window.form().SaveAsHTMLMenuItem->trigger();
        QCOMPARE(window.dialogs.Texts(), QStringList{"Document not loaded."});
        QCOMPARE(window.dialogs.shown[0].caption, QStringLiteral("Information"));
        QVERIFY(window.dialogs.dialogs.empty());
    }

    void cancelWritesNothing() {
        WindowHarness window;
        window.Open(WithoutPictures());
        window.dialogs.files.push_back(QString());  // Cancel
        window.form().SaveAsHTMLMenuItem->trigger();
        QCOMPARE(window.dialogs.dialogs.back().mode, FileDialogSettings::Mode::Save);
        QCOMPARE(window.dialogs.Texts(), QStringList());
        QVERIFY(QDir(TargetFolder()).isEmpty());
    }

    void savesThePageWithItsPictures() {
        WindowHarness window;
        const QString target = Target("saved.html");
        OpenAndSave(window, WithPictures(), target);
        QCOMPARE(window.dialogs.Texts(),
                 QStringList{"Document have saved to " + Quoted(target) + "."});
        QCOMPARE(window.dialogs.shown[0].caption, QStringLiteral("Information"));
        const std::string page = ReadFile(target.toStdString());
        QVERIFY(page.rfind("\xEF\xBB\xBF", 0) == 0);  // the encoding travels with the file
        QVERIFY(page.find("Ünïcode ß 中文 text") != std::string::npos);
        QCOMPARE(ReadFile(targets() / "Pictures/blue.png"), SolidPng(Qt::blue, 30, 30));
        QCOMPARE(ReadFile(targets() / "Pictures/sub/deep.png"), std::string("x"));
        QCOMPARE(window.form().SaveDialog.fileName, target);  // offered again next time
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

        // The saved page shows the same text and pictures in a fresh view.
        HtmlView fresh;
        fresh.Navigate(target.toStdString());
        QVERIFY(WindowHarness::WaitUntilLoaded(fresh));
        QVERIFY(WindowHarness::EvaluateIn(fresh, "document.body.textContent")
                    .toString()
                    .contains(QStringLiteral("Ünïcode ß 中文 text")));
        QTRY_COMPARE(WindowHarness::EvaluateIn(fresh, "document.images[0].naturalWidth").toInt(),
                     30);
    }

    // The view's own groups of blocks stay out of the saved page: it is, to the byte, what a
    // view without them gives of the same page, and the page file stays as it was.
    void savedPageIsThePageWithoutTheViewsGroups_data() {
        QTest::addColumn<QString>("document");
        QTest::newRow("book") << WritePackage(documents_, "book.odt", BigBook(150));
        // The groups' tag without its random part, in text, in an address and in a title.
        const std::string lookAlike = "&lt;folivant-group-&gt;&lt;/folivant-group-&gt;";
        QTest::newRow("look-alike tags") << WritePackage(
            documents_, "look-alike.odt",
            MakeOdt(ContentXml("<text:p>" + lookAlike + "</text:p><text:p><text:a xlink:href=\"#" +
                               lookAlike + "\" office:title=\"" + lookAlike +
                               "\">link</text:a></text:p>")));
        AddCorpusRows();
    }
    void savedPageIsThePageWithoutTheViewsGroups() {
        QFETCH(QString, document);
        WindowHarness window;
        window.Open(document);
        QVERIFY(window.WaitUntilLoaded());
        const QUrl page = window.form().WebBrowser->url();
        const std::string pageFile = ReadFile(page.toLocalFile().toStdString());
        const QString groups = QStringLiteral(
            "[...document.body.children].filter((e) => e.localName.startsWith('folivant-group-'))"
            ".length");
        QVERIFY(window.Evaluate(groups).toInt() > 0);

        const QString target = Target("saved.html");
        window.dialogs.files.push_back(target);
        window.form().SaveAsHTMLMenuItem->trigger();
        QCOMPARE(window.dialogs.Texts(),
                 QStringList{"Document have saved to " + Quoted(target) + "."});
        const QString plain = window.PlainMarkupOf(page);
        QVERIFY(!plain.isEmpty());
        QVERIFY(ReadFile(target.toStdString()) == "\xEF\xBB\xBF" + plain.toStdString());
        QVERIFY(ReadFile(page.toLocalFile().toStdString()) == pageFile);
    }

    void documentWithoutPicturesMakesNoPicturesFolder() {
        WindowHarness window;
        OpenAndSave(window, WithoutPictures(), Target("plain.html"));
        QCOMPARE(window.dialogs.Texts().size(), 1);
        QVERIFY(QFileInfo(Target("plain.html")).isFile());
        QVERIFY(!QFileInfo::exists(Target("Pictures")));
    }

    void existingTargetAndPicturesAreAskedAbout_data() {
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("fileKept");   // the old page is still there
        QTest::addColumn<bool>("pageSaved");  // a new page was written
        QTest::newRow("yes, yes") << QList<bool>{true, true} << 2 << false << true;
        QTest::newRow("no to the file") << QList<bool>{false} << 1 << true << false;
        QTest::newRow("yes, then no to the folder")
            << QList<bool>{true, false} << 2 << true << false;
    }
    void existingTargetAndPicturesAreAskedAbout() {
        QFETCH(QList<bool>, answers);
        QFETCH(int, questions);
        QFETCH(bool, fileKept);
        QFETCH(bool, pageSaved);
        const QString target = Target("again.html");
        WriteFile(target.toStdString(), "old page");
        fs::create_directory(targets() / "Pictures");
        WriteFile(targets() / "Pictures/blue.png", "old picture");

        WindowHarness window;
        OpenAndSave(window, WithPictures(), target,
                    std::deque<bool>(answers.begin(), answers.end()));
        const QStringList expected = {
            "The file " + Quoted(target) + " file already exists. Do you want to overwrite it?",
            "The folder " + Quoted(TargetFolder() + "Pictures") +
                " already exists. Do you want to overwrite it?",
            "Document have saved to " + Quoted(target) + "."};
        QCOMPARE(window.dialogs.Texts(), pageSaved ? expected : expected.mid(0, questions));
        QCOMPARE(window.dialogs.shown[0].caption, QStringLiteral("Confirm"));
        QCOMPARE(window.dialogs.shown[0].buttons, BoxButtons::YesNo);
        QCOMPARE(ReadFile(target.toStdString()) == "old page", fileKept);
        QCOMPARE(QFileInfo::exists(target), fileKept || pageSaved);
        QCOMPARE(ReadFile(targets() / "Pictures/blue.png") == SolidPng(Qt::blue, 30, 30),
                 pageSaved);
        fs::remove_all(targets() / "Pictures");
        fs::remove(target.toStdString());
    }

    // Save As over a private page keeps it private, and a replaced picture keeps its mode too,
    // whatever the umask; a new page gets the mode the umask leaves.
    void savedFilesKeepTheModesOfThoseTheyReplace_data() {
        QTest::addColumn<bool>("replacing");
        QTest::newRow("a private page and picture replaced") << true;
        QTest::newRow("a new page") << false;
    }
    void savedFilesKeepTheModesOfThoseTheyReplace() {
        QFETCH(bool, replacing);
        const QString target = Target("report.html");
        const std::string picture = targets() / "Pictures/blue.png";
        if (replacing) {
            WriteFile(target.toStdString(), "old page");
            fs::create_directory(targets() / "Pictures");
            WriteFile(picture, "old picture");
            QCOMPARE(::chmod(target.toStdString().c_str(), 0600), 0);
            QCOMPARE(::chmod(picture.c_str(), 0600), 0);
        }
        const ScopedUmask umask(027);
        WindowHarness window;
        OpenAndSave(window, WithPictures(), target,
                    replacing ? std::deque<bool>{true, true} : std::deque<bool>{});
        QCOMPARE(window.dialogs.Texts().last(), "Document have saved to " + Quoted(target) + ".");
        QVERIFY(ReadFile(target.toStdString()) != "old page");
        QCOMPARE(ModeOf(target.toStdString()), replacing ? 0600 : 0640);
        if (replacing) {
            QCOMPARE(ReadFile(picture), SolidPng(Qt::blue, 30, 30));
            QCOMPARE(ModeOf(picture), 0600);
        }
    }

    void targetThatCannotBeDeletedIsReported() {
        const QString target = Target("locked.html");
        WriteFile(target.toStdString(), "locked");
        if (std::system(("chattr +i '" + target.toStdString() + "' 2>/dev/null").c_str()) != 0 &&
            ::geteuid() == 0) {
            QSKIP("no way to make an undeletable file here");
        }
        if (::geteuid() != 0) {
            ::chmod(targets().path().c_str(), 0500);
        }
        WindowHarness window;
        OpenAndSave(window, WithoutPictures(), target, {true});
        std::system(("chattr -i '" + target.toStdString() + "' 2>/dev/null").c_str());
        ::chmod(targets().path().c_str(), 0700);
        QCOMPARE(window.dialogs.Texts().last(), "Cannot overwrite file " + Quoted(target) + ".");
        QCOMPARE(window.dialogs.shown.back().caption, QStringLiteral("Error"));
        QCOMPARE(ReadFile(target.toStdString()), std::string("locked"));
        fs::remove(target.toStdString());
    }

    void targetThatCannotBeCreatedReachesTheErrorReport_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder") << "folder.html"
                                  << "Is a directory";
        QTest::newRow("in a missing folder") << "missing/page.html"
                                             << "No such file or directory";
    }
    void targetThatCannotBeCreatedReachesTheErrorReport() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        fs::create_directory(targets() / "folder.html");
        const QString target = Target(name.toStdString());
        WindowHarness window;
        OpenAndSave(window, WithPictures(), target);
        QCOMPARE(window.dialogs.Texts(),
                 QStringList{"Cannot create file " + Quoted(target) + ". " + reason + "."});
        QCOMPARE(window.dialogs.shown[0].caption, QStringLiteral("Folivant"));
        QCOMPARE(window.dialogs.shown[0].icon, BoxIcon::Error);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        fs::remove(targets() / "folder.html");
    }

    void afterAFailedOpenTheBlankPageIsSaved() {
        WindowHarness window;
        const QString broken = WritePackage(documents_, "broken.odt", "not a package");
        window.Open(broken);
        QVERIFY(window.WaitUntilLoaded());
        window.dialogs.shown.clear();
        const QString target = Target("blank.html");
        window.dialogs.files.push_back(target);
        window.form().SaveAsHTMLMenuItem->trigger();
        QCOMPARE(window.dialogs.Texts(),
                 QStringList{"Document have saved to " + Quoted(target) + "."});
        const QString page = QString::fromStdString(ReadFile(target.toStdString()));
        QVERIFY(page.contains(QStringLiteral("<body></body>")));
        QVERIFY(!QFileInfo::exists(Target("Pictures")));
    }

    void picturesLinkCycleIsNotFollowed() {
        WindowHarness window;
        const QString document =
            WritePackage(documents_, "cycle.odt",
                         MakeOdt(ContentXml("<text:p>cycle</text:p>"),
                                 // The archiver re-points absolute links into the workspace: "loop"
                                 // becomes a link back to the Pictures folder itself.
                                 {{"Pictures/a.png", "a"},
                                  {"Pictures/loop", "/Pictures", ZipEntry::Kind::Symlink},
                                  {"Pictures/etc", "/etc", ZipEntry::Kind::Symlink}}));
        OpenAndSave(window, document, Target("cycle.html"));
        QVERIFY(fs::is_symlink(window.form().WorkFolder().toStdString() + "Pictures/loop"));
        QCOMPARE(window.dialogs.Texts().last(),
                 "Document have saved to " + Quoted(Target("cycle.html")) + ".");
        QCOMPARE(ReadFile(targets() / "Pictures/a.png"), std::string("a"));
        QStringList copied;
        for (const auto& entry : fs::recursive_directory_iterator(targets() / "Pictures")) {
            copied << QString::fromStdString(entry.path().filename().string());
        }
        QCOMPARE(copied, QStringList{"a.png"});
    }

    // The new page does not fit where the old one is: the reason is shown, the old page keeps
    // every byte, and nothing else is left at the target.
    void anOldPageStaysWhenTheNewOneDoesNotFit() {
        CrampedFolder cramped(600 << 10);
        const QString target = QString::fromStdString(cramped.path() + "report.html");
        const std::string old(400000, 'o');
        WriteFile(target.toStdString(), old);
        WindowHarness window;
        OpenWithMarkup(window, WritePackage(documents_, "book.odt", BigBook(300)));
        window.dialogs.files.push_back(target);
        window.dialogs.answers = {true};
        cramped.Fill();
        window.form().SaveAsHTMLMenuItem->trigger();
        QCOMPARE(window.dialogs.Texts(),
                 (QStringList{FileQuestion(target), "Cannot create file " + Quoted(target) + ". " +
                                                        cramped.reason() + "."}));
        QCOMPARE(window.dialogs.shown[1].caption, QStringLiteral("Folivant"));
        QCOMPARE(window.dialogs.shown[1].icon, BoxIcon::Error);
        QVERIFY(ReadFile(target.toStdString()) == old);
        QCOMPARE(EntriesOf(cramped.path()), QStringList{"report.html"});
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // No room for the pictures (a small file system for root; for others a Pictures folder
    // without write access): one error box at the end, naming a picture at the target, the
    // reason and how many pictures are missing; each picture there is whole; the page is whole;
    // the save is not reported done.
    void picturesWithoutRoomGiveOneBox_data() {
        QTest::addColumn<int>("pictures");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("room");  // of the small file system
        QTest::newRow("a few large") << 6 << (600 << 10) << (2 << 20);
        QTest::newRow("3000 small") << 3000 << 100 << (200 << 10);
    }
    void picturesWithoutRoomGiveOneBox() {
        QFETCH(int, pictures);
        QFETCH(int, bytes);
        QFETCH(int, room);
        const std::vector<ZipEntry> entries = Pictures(pictures, static_cast<std::size_t>(bytes));
        const QString document =
            WritePackage(documents_, "pictures.odt",
                         MakeOdt(ContentXml("<text:p>Many pictures</text:p>"), entries));
        CrampedFolder cramped(static_cast<std::uint64_t>(room));
        const std::string folder = cramped.path();
        const QString target = QString::fromStdString(folder + "pictures.html");
        const bool smallFileSystem = cramped.OneFileSystem();
        if (!smallFileSystem) {
            fs::create_directory(folder + "Pictures");
            ::chmod((folder + "Pictures").c_str(), 0500);
        }
        WindowHarness window;
        OpenWithMarkup(window, document);
        window.dialogs.files.push_back(target);
        window.dialogs.answers = {true};
        window.form().SaveAsHTMLMenuItem->trigger();
        ::chmod((folder + "Pictures").c_str(), 0700);

        QStringList texts = window.dialogs.Texts();
        if (!smallFileSystem) {
            QCOMPARE(texts.takeFirst(), FolderQuestion(QString::fromStdString(folder)));
        }
        QCOMPARE(texts.size(), 1);
        const QRegularExpression message(
            "^Cannot copy \"" + QRegularExpression::escape(QString::fromStdString(folder)) +
            "Pictures/p[0-9]+\\.png\"\\. " +
            (smallFileSystem ? "No space left on device" : "Permission denied") +
            "\\. ([0-9]+) of " + QString::number(pictures) + " pictures were not copied\\.$");
        const QRegularExpressionMatch match = message.match(texts[0]);
        QVERIFY2(match.hasMatch(), qPrintable(texts[0]));
        QCOMPARE(window.dialogs.shown.back().caption, QStringLiteral("Error"));
        const int notCopied = match.captured(1).toInt();
        QVERIFY(notCopied > 0);
        const QStringList copied = FilesBelow(folder + "Pictures");
        QCOMPARE(copied.size(), pictures - notCopied);
        for (const QString& picture : copied) {
            const std::string bytesThere = ReadFile(folder + "Pictures/" + picture.toStdString());
            QVERIFY(bytesThere == ReadFile(window.form().WorkFolder().toStdString() + "Pictures/" +
                                           picture.toStdString()));
        }
        QCOMPARE(EntriesOf(folder + "Pictures").size(), copied.size());  // no cut copy beside them
        const std::string page = ReadFile(target.toStdString());
        QVERIFY(page.find("Many pictures") != std::string::npos);
        QVERIFY(page.find("</html>") != std::string::npos);
    }

    void aFolderInTheWayOfOnePictureIsReportedAtTheEnd() {
        const QString document = WritePackage(
            documents_, "four.odt", MakeOdt(ContentXml("<text:p>four</text:p>"), Pictures(4, 10)));
        fs::create_directories(targets() / "Pictures/p1.png");
        const QString target = Target("four.html");
        WindowHarness window;
        OpenWithMarkup(window, document);
        window.dialogs.files.push_back(target);
        window.dialogs.answers = {true};
        window.form().SaveAsHTMLMenuItem->trigger();
        QCOMPARE(window.dialogs.Texts(),
                 (QStringList{FolderQuestion(TargetFolder()),
                              "Cannot copy " + Quoted(TargetFolder() + "Pictures/p1.png") +
                                  ". Is a directory. 1 of 4 pictures were not copied."}));
        QCOMPARE(FilesBelow(targets() / "Pictures"), (QStringList{"p0.png", "p2.png", "p3.png"}));
    }

    // A save given while a large page still loads waits in sight: its box can be cancelled, and
    // closing the window ends the wait too. Either way nothing is written.
    void waitForAPageStillLoadingCanBeEnded_data() {
        QTest::addColumn<bool>("closeWindow");
        QTest::newRow("Cancel") << false;
        QTest::newRow("window closed") << true;
    }
    void waitForAPageStillLoadingCanBeEnded() {
        QFETCH(bool, closeWindow);
        WindowHarness window;
        window.Open(WritePackage(documents_, "book.odt", BigBook(1000)));
        QVERIFY(window.form().WebBrowser->Document()->MarkupPending());
        window.dialogs.shown.clear();
        window.dialogs.files.push_back(Target("book.html"));
        const AtMoment waiting(WaitsForThePage, [&] {
            if (closeWindow) {
                window.form().close();
            } else {
                QTest::mouseClick(CommandBox()->findChild<QPushButton*>(), Qt::LeftButton);
            }
        });
        window.form().SaveAsHTMLMenuItem->trigger();
        QVERIFY(waiting.seen);
        QCOMPARE(window.dialogs.Texts(), QStringList());
        QCOMPARE(EntriesOf(targets().path()), QStringList());
        QCOMPARE(window.form().isVisible(), !closeWindow);
        QCOMPARE(CommandBox(), nullptr);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // While a save waits for its page, a document dragged over the window is refused, and
    // dropped anyway it is not opened: the save keeps its document. Once the save has ended, the
    // window takes the drag again.
    void dropDuringASaveIsRefused() {
        WindowHarness window;
        const QString book = WritePackage(documents_, "book.odt", BigBook(1000));
        window.Open(book);
        QVERIFY(window.form().WebBrowser->Document()->MarkupPending());
        window.dialogs.files.push_back(Target("book.html"));
        const auto other = UrlsData({QUrl::fromLocalFile(
            WritePackage(documents_, "other.odt", MakeOdt(ContentXml("<text:p>other</text:p>"))))});
        std::optional<DragAnswer> dragged;
        bool dropped = true;
        const AtMoment waiting(WaitsForThePage, [&] {
            dragged = DragOver(window.form(), *other);
            dropped = DropOn(window.form(), *other);
            QCoreApplication::processEvents();  // where an Open would have been waiting
            QTest::mouseClick(CommandBox()->findChild<QPushButton*>(), Qt::LeftButton);
        });
        window.form().SaveAsHTMLMenuItem->trigger();
        QVERIFY(dragged);
        QVERIFY(!dragged->accepted);
        QVERIFY(!dropped);
        QCoreApplication::processEvents();
        QCOMPARE(window.form().DocumentPath(), book);
        QCOMPARE(EntriesOf(targets().path()), QStringList());
        QVERIFY(DragOver(window.form(), *other).accepted);
    }

    // A document handed over just before a command began (dropped, or named on the command
    // line) opens only once the command has ended: it must not replace the one the command
    // holds.
    void documentHandedOverDuringASaveWaitsForIt() {
        WindowHarness window;
        const QString book = WritePackage(documents_, "book.odt", BigBook(1000));
        window.Open(book);
        QVERIFY(window.form().WebBrowser->Document()->MarkupPending());
        window.dialogs.files.push_back(Target("book.html"));
        const QString other =
            WritePackage(documents_, "other.odt", MakeOdt(ContentXml("<text:p>other</text:p>")));
        QString during;
        const AtMoment waiting(WaitsForThePage, [&] {
            window.form().OpenDocumentFileLater(LocalPath(other));
            QCoreApplication::processEvents();  // where a queued Open would run
            during = window.form().DocumentPath();
            QTest::mouseClick(CommandBox()->findChild<QPushButton*>(), Qt::LeftButton);
        });
        window.form().SaveAsHTMLMenuItem->trigger();
        QCOMPARE(during, book);
        QTRY_COMPARE(window.form().DocumentPath(), other);
        QCOMPARE(window.dialogs.Texts(), QStringList());
    }

    // A renderer that ends during a save makes it fail as a failed save does: the old page at
    // the target keeps its bytes, nothing is left beside it and "saved" is not said. Only once
    // the save has ended is the page shown again, or, when the renderer that shows it again
    // ends too, the document closed.
    void rendererEndDuringASaveFailsIt_data() {
        QTest::addColumn<Moment>("moment");
        QTest::addColumn<int>("ends");
        const std::pair<const char*, Moment> moments[] = {
            {"waiting for the page", Moment::WaitingForThePage},
            {"writing the page", Moment::WritingThePage},
            {"copying pictures", Moment::CopyingPictures}};
        for (const auto& [name, moment] : moments) {
            QTest::addRow("%s, once", name) << moment << 1;
            QTest::addRow("%s, twice", name) << moment << 2;
        }
    }
    void rendererEndDuringASaveFailsIt() {
        QFETCH(Moment, moment);
        QFETCH(int, ends);
        WindowHarness window;
        if (moment == Moment::CopyingPictures) {
            OpenWithMarkup(window,
                           WritePackage(documents_, "pictures.odt",
                                        MakeOdt(ContentXml("<text:p>Many pictures</text:p>"),
                                                Pictures(3000, 100))));
        } else if (moment == Moment::WritingThePage) {
            OpenWithMarkup(window, WritePackage(documents_, "book.odt", BigBook(300)));
        } else {
            window.Open(WritePackage(documents_, "book.odt", BigBook(2000)));
            window.dialogs.shown.clear();
        }
        DocumentPage& page = *window.form().WebBrowser->Document();
        const QString target = Target("report.html");
        const std::string old(405264, 'o');
        WriteFile(target.toStdString(), old);
        window.dialogs.files.push_back(target);
        window.dialogs.answers = {true};

        bool ended = false;
        bool pendingThen = false;
        const AtMoment at(
            [&] { return SaveIsAt(moment, targets().path()) && page.renderProcessPid() != 0; },
            [&] {
                pendingThen = page.MarkupPending();
                ended = EndRenderer(page);
            });
        window.form().SaveAsHTMLMenuItem->trigger();
        QVERIFY(ended);
        QCOMPARE(pendingThen, moment == Moment::WaitingForThePage);
        QStringList texts{FileQuestion(target), QStringLiteral("SaveAs HTML fail!")};
        QCOMPARE(window.dialogs.Texts(), texts);
        QVERIFY(ReadFile(target.toStdString()) == old);
        QStringList left = EntriesOf(targets().path());
        left.removeAll(QStringLiteral("Pictures"));
        QCOMPARE(left, QStringList{"report.html"});
        if (moment == Moment::CopyingPictures) {
            QCOMPARE(FilesBelow(targets() / "Pictures").size(),
                     EntriesOf(targets() / "Pictures").size());  // no cut copy among them
            QVERIFY(FilesBelow(targets() / "Pictures").size() < 3000);
        }
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

        // The document is shown again after the save, in a page and a renderer of its own.
        const HtmlView& view = *window.form().WebBrowser;
        const DocumentPage* const held = &page;
        QTRY_VERIFY_WITH_TIMEOUT(
            view.Document() != held && view.Document()->renderProcessPid() != 0, 30000);
        if (ends == 1) {
            const QString text = moment == Moment::CopyingPictures ? QStringLiteral("Many pictures")
                                                                   : QString::fromUtf8(kLastNote);
            QVERIFY(window.Markup().contains(text));
            QCOMPARE(window.dialogs.Texts(), texts);
            QVERIFY(!window.form().DocumentPath().isEmpty());
            return;
        }
        QVERIFY(EndRenderer(*view.Document()));
        texts << QStringLiteral("The document view stopped, and the document was closed.");
        QTRY_COMPARE_WITH_TIMEOUT(window.dialogs.Texts(), texts, 30000);
        QCOMPARE(window.form().DocumentPath(), QString());
        QCOMPARE(window.WorkFolders(), QStringList());
        QVERIFY(ReadFile(target.toStdString()) == old);
    }

    // A long copy's box comes up by itself and can be cancelled; while it is up, the window
    // takes no commands.
    void progressBoxCanBeCancelledAndHoldsTheWindow() {
        WindowHarness window;
        DocumentCommand command(window.form(), window.form().WebBrowser->Document());
        const QString label = QStringLiteral("Copying pictures...");
        QTRY_VERIFY_WITH_TIMEOUT((command.Progress(label, 1, 100), ShownCommandBox() != nullptr),
                                 30000);
        window.form().activateWindow();  // as a click on it would
        QTRY_VERIFY(window.form().isActiveWindow());
        QTest::keyClick(&window.form(), Qt::Key_O, Qt::ControlModifier);
        QTest::mouseClick(window.form().WebBrowser->focusProxy(), Qt::RightButton);
        QVERIFY(window.dialogs.dialogs.empty());
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        QVERIFY(!command.Ended());
        QTest::mouseClick(CommandBox()->findChild<QPushButton*>(), Qt::LeftButton);
        QVERIFY(!command.Progress(label, 2, 100));
        QCOMPARE(command.Ended(), DocumentCommand::End::Cancelled);
    }

    // The desktop's boxes belong to the window, so that they stay above it, open in the middle
    // of the screen with the keyboard, and are answered with the mouse.
    void boxesBelongToTheWindow() {
        DesktopDialogs dialogs;
        TViewForm form(dialogs, TestBinFolder());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QWidget* owner = nullptr;
        QPoint middle;
        bool focused = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &poll, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) {
                return;
            }
            poll.stop();
            owner = box->parentWidget();
            middle = box->geometry().center();
            QTRY_VERIFY(QGuiApplication::focusWindow() == box->windowHandle());
            focused = true;
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        poll.start(10);
        form.AboutMenuItem->trigger();
        QCOMPARE(owner, &form);
        QVERIFY(focused);
        const QPoint screenMiddle = form.screen()->availableGeometry().center();
        QVERIFY2((middle - screenMiddle).manhattanLength() < 40,
                 qPrintable(QStringLiteral("%1,%2").arg(middle.x()).arg(middle.y())));
    }

    // A window manager puts the caption, often in bold, beside three buttons in the title bar.
    void boxesLeaveRoomForTheirCaption() {
        DesktopDialogs dialogs;
        int width = 0;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &poll, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr && box->isVisible()) {
                poll.stop();
                width = box->width();
                box->button(QMessageBox::Ok)->click();
            }
        });
        poll.start(10);
        dialogs.ShowBox(PlainBox(QStringLiteral("SaveAs HTML fail!")));
        QFont bold = QApplication::font();
        bold.setBold(true);
        const int caption = QFontMetrics(bold).horizontalAdvance(QStringLiteral("Folivant"));
        QVERIFY2(width >= caption + 150, qPrintable(QStringLiteral("%1 wide").arg(width)));
    }
};

FOLIVANT_WINDOW_TEST_MAIN(SaveTest)
#include "save_test.moc"
