// File > "Save As HTML...": the questions, the messages, the saved page and its Pictures folder.

#include <filesystem>

#include <sys/stat.h>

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

}  // namespace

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
        fresh.Navigate(target);
        QVERIFY(WindowHarness::WaitUntilLoaded(fresh));
        QVERIFY(WindowHarness::EvaluateIn(fresh, "document.body.textContent")
                    .toString()
                    .contains(QStringLiteral("Ünïcode ß 中文 text")));
        QTRY_COMPARE(WindowHarness::EvaluateIn(fresh, "document.images[0].naturalWidth").toInt(),
                     30);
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
            << QList<bool>{true, false} << 2 << false << false;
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
};

FOLIVANT_WINDOW_TEST_MAIN(SaveTest)
#include "save_test.moc"
