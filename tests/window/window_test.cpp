// The window: its layout, menu, status bar, link label, and the life of a document from Open
// through extraction to Close and Exit.

#include <filesystem>

#include <sys/stat.h>

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

#include "AppInfo.h"
#include "PanelStatusBar.h"
#include "window_harness.h"
#include "window_test_main.h"

using namespace testing_files;

namespace {

// Watches the window's events during an Open.
class OpenWatch : public QObject {
public:
    explicit OpenWatch(TViewForm& form) : form_(form) { form.installEventFilter(this); }

    bool opening = false;
    int busyPaintsBeforeUnpacking = 0;
    int inputDuringOpen = 0;
    int inputAfterOpen = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && opening && !form_.WorkFolder().isEmpty() &&
            !QFileInfo::exists(form_.WorkFolder() + "content.xml") &&
            QGuiApplication::overrideCursor() != nullptr &&
            QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor) {
            ++busyPaintsBeforeUnpacking;
        } else if (event->type() == QEvent::KeyPress) {
            ++(opening ? inputDuringOpen : inputAfterOpen);
        }
        return false;
    }

private:
    TViewForm& form_;
};

// A menu entry's caption as the user reads it, without the mark of its underlined letter.
QString Caption(const QAction* entry) {
    return QString(entry->text()).remove(QLatin1Char('&'));
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private:
    TempFolder documents_;
    QString Document(const std::string& name, const std::string& body = "<text:p>x</text:p>") {
        return WritePackage(documents_, name, MakeOdt(ContentXml(body)));
    }

    // A window whose archiver is a copy of its own opens a document; once `breakArchiver` has
    // damaged the copy, the next Open only says so, and the window keeps its document and its
    // workspace.
    template <typename BreakArchiver>
    void VerifyBrokenArchiverKeepsTheDocument(BreakArchiver breakArchiver) {
        TempFolder programFolder;
        for (const char* file : {"7z", "7z.so"}) {
            std::filesystem::copy_file(TestBinFolder().toStdString() + file, programFolder / file);
        }
        WindowHarness window(QString::fromStdString(programFolder.path()));
        const QString document = Document("shown.odt");
        window.Open(document);
        QCOMPARE(window.dialogs.Texts(), QStringList());
        const QString folder = window.form().WorkFolder();
        breakArchiver(programFolder);
        window.Open(Document("other.odt"));
        QCOMPARE(window.dialogs.Texts(),
                 QStringList{QStringLiteral("Some files are error, please reinstall.")});
        QCOMPARE(window.dialogs.shown[0].caption, QStringLiteral("Error"));
        QCOMPARE(window.form().DocumentPath(), document);
        QCOMPARE(window.form().WorkFolder(), folder);
        QVERIFY(QFileInfo::exists(folder + "content.xml"));
        QCOMPARE(window.WorkFolders().size(), 1);
    }

private slots:
    // Captions read as designed; each marks a letter of its own (underlined) for the keyboard.
    void menuHasTheDesignedEntries() {
        WindowHarness window;
        TViewForm& form = window.form();
        QCOMPARE(form.windowTitle(), QStringLiteral("Folivant"));
        QStringList menus;
        QStringList menuLetters;
        for (QAction* menu : form.MainMenu->actions()) {
            menus << Caption(menu);
            menuLetters << QKeySequence::mnemonic(menu->text()).toString();
        }
        QCOMPARE(menus, (QStringList{"File", "Help"}));
        QCOMPARE(menuLetters, (QStringList{"Alt+F", "Alt+H"}));
        QStringList entries;
        QStringList entryLetters;
        for (QAction* entry : form.FileMenuItem->actions()) {
            entries << (entry->isSeparator() ? QStringLiteral("-") : Caption(entry));
            entryLetters << QKeySequence::mnemonic(entry->text()).toString();
            QVERIFY(entry->isEnabled());
        }
        QCOMPARE(entries, (QStringList{"Open...", "Close", "-", "Save As HTML...", "-", "Exit"}));
        QCOMPARE(entryLetters, (QStringList{"Alt+O", "Alt+C", "", "Alt+A", "", "Alt+X"}));
        QCOMPARE(form.HelpMenuItem->actions().size(), 1);
        QCOMPARE(Caption(form.AboutMenuItem), QStringLiteral("About"));
        QCOMPARE(form.OpenMenuItem->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
        QCOMPARE(form.OpenDialog.filter, QStringLiteral("ODT Files (*.odt)"));
        QCOMPARE(form.SaveDialog.filter, QStringLiteral("HTML Files (*.html *.htm)"));
    }

    void menuKeysOpenTheFileMenu_data() {
        QTest::addColumn<QKeyCombination>("key");
        QTest::newRow("F10") << QKeyCombination(Qt::Key_F10);
        QTest::newRow("Alt+F") << QKeyCombination(Qt::AltModifier, Qt::Key_F);
    }
    void menuKeysOpenTheFileMenu() {
        QFETCH(QKeyCombination, key);
        WindowHarness window;
        TViewForm& form = window.form();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.WebBrowser->setFocus();
        QTest::keyClick(form.WebBrowser->focusProxy(), key.key(), key.keyboardModifiers());
        QTRY_COMPARE(QApplication::activePopupWidget(), form.FileMenuItem);
        form.FileMenuItem->close();
    }

    void ctrlOShowsTheOpenDialog() {
        WindowHarness window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.form()));
        window.form().activateWindow();
        QTest::keyClick(&window.form(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(window.dialogs.dialogs.size(), size_t(1));
        QCOMPARE(window.dialogs.dialogs[0].mode, FileDialogSettings::Mode::Open);
        QVERIFY(window.dialogs.shown.empty());  // cancelled: nothing else happens
        QVERIFY(window.WorkFolders().isEmpty());
    }

    void linkLabelFollowsTheSecondPanel() {
        WindowHarness window;
        TViewForm& form = window.form();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (const int width : {626, 900, 420}) {
            form.resize(width, form.height());
            const QRect panel = form.StatusBar->PanelInterior(TViewForm::LinkPanelIndex);
            QTRY_COMPARE(form.WebPanel->geometry(),
                         QRect(panel.left(), panel.top(), panel.width() - 15, panel.height()));
        }
        QCOMPARE(form.WebPanel->parentWidget(), form.StatusBar);
        QCOMPARE(form.WebPanel->Caption(), QStringLiteral(FOLIVANT_SITE_HOST));
        QCOMPARE(form.WebPanel->cursor().shape(), Qt::PointingHandCursor);
    }

    void linkAndAboutNameTheSite() {
        WindowHarness window;
        UrlCatcher catcher;
        window.form().WebPanelClick();
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl(QStringLiteral(FOLIVANT_SITE_URL))});

        window.form().AboutMenuItem->trigger();
        QCOMPARE(window.dialogs.shown.size(), size_t(1));
        const MessageBoxSpec& about = window.dialogs.shown[0];
        QCOMPARE(about.caption, QStringLiteral("About Folivant"));
        QVERIFY(about.text.contains(QStringLiteral("Folivant " FOLIVANT_VERSION)));
        QVERIFY(about.text.contains(QStringLiteral(FOLIVANT_SITE_URL)));
    }

    // What a screen reader is told of the link label, and its way to follow it.
    void linkLabelIsALinkToScreenReaders() {
        WindowHarness window;
        UrlCatcher catcher;
        QAccessibleInterface* link = QAccessible::queryAccessibleInterface(window.form().WebPanel);
        QVERIFY(link != nullptr);
        QCOMPARE(link->role(), QAccessible::Link);
        QCOMPARE(link->text(QAccessible::Name), QStringLiteral(FOLIVANT_SITE_HOST));
        QVERIFY(link->state().focusable);
        QAccessibleActionInterface* actions = link->actionInterface();
        QVERIFY(actions != nullptr);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl(QStringLiteral(FOLIVANT_SITE_URL))});
    }

    // The page has the keyboard, at start and once a document shows; Tab leads on to the link
    // label, which shows that it has the keyboard, Enter or Space opens the site, and Tab leads
    // back to the page.
    void linkLabelTakesTheKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void linkLabelTakesTheKeyboard() {
        QFETCH(int, key);
        WindowHarness window;
        TViewForm& form = window.form();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(form.WebBrowser->focusProxy()->hasFocus());
        window.Open(Document("no links.odt"));
        QVERIFY(window.WaitUntilLoaded());
        window.WaitUntilPainted();
        QVERIFY(form.WebBrowser->focusProxy()->hasFocus());  // the new page's
        const QImage unfocused = form.WebPanel->grab().toImage();
        QTest::keyClick(form.WebBrowser->focusProxy(), Qt::Key_Tab);
        QTRY_VERIFY(form.WebPanel->hasFocus());
        QVERIFY(form.WebPanel->grab().toImage() != unfocused);

        UrlCatcher catcher;
        QTest::keyClick(form.WebPanel, Qt::Key(key));
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl(QStringLiteral(FOLIVANT_SITE_URL))});
        QTest::keyClick(form.WebPanel, Qt::Key_Tab);
        QTRY_VERIFY(form.WebBrowser->focusProxy()->hasFocus());
    }

    void busyCursorIsASwitchNotACounter() {
        TViewForm::SetBusy(true);
        TViewForm::SetBusy(true);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        TViewForm::SetBusy(false);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void openUnpacksIntoAFreshPrivateFolder_data() {
        QTest::addColumn<QString>("document");
        QTest::newRow("built: sample.odt")
            << WritePackage(documents_, "sample.odt", MakeSampleOdt());
        if (!QStringLiteral(FOLIVANT_CORPUS_DIR).isEmpty()) {
            QTest::newRow("corpus: odfdo/chair.odt") << CorpusDocument("odfdo/chair.odt");
        }
    }
    void openUnpacksIntoAFreshPrivateFolder() {
        QFETCH(QString, document);
        WindowHarness window;
        window.Open(document);
        TViewForm& form = window.form();
        QCOMPARE(window.dialogs.Texts(), QStringList());
        QCOMPARE(form.DocumentPath(), document);
        QCOMPARE(form.DocumentName(), QFileInfo(document).fileName());
        QCOMPARE(window.WorkFolders().size(), 1);
        QVERIFY(form.WorkFolder().startsWith(window.TempPath()));
        QVERIFY(form.WorkFolder().endsWith(QStringLiteral("temp/")));
        QVERIFY(QFile::exists(form.WorkFolder() + "content.xml"));
        QVERIFY(QFileInfo(form.WorkFolder() + "Pictures").isDir());
        QCOMPARE(QFileInfo(form.WorkFolder()).permissions() & 0x0077, QFile::Permissions());
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // The window blocks during Open; it paints once with the wait cursor before the archiver runs,
    // and no user input is served until Open has ended.
    void openPaintsBusyOnceAndServesNoInput() {
        WindowHarness window;
        TViewForm& form = window.form();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        OpenWatch watch(form);
        QCoreApplication::postEvent(&form, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, {}));
        watch.opening = true;
        window.Open(Document("watched.odt"));
        watch.opening = false;
        QCOMPARE(window.dialogs.Texts(), QStringList());
        QVERIFY(watch.busyPaintsBeforeUnpacking > 0);
        QCOMPARE(watch.inputDuringOpen, 0);
        QTRY_COMPARE(watch.inputAfterOpen, 1);  // the key was waiting all along
    }
    void failedOpensReportAndKeepTheDocumentNamed_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not a zip") << "notes.odt" << true << QByteArray("plain text, no package");
        QTest::newRow("typed name of no file") << "typed name.odt" << false << QByteArray();
        QTest::newRow("empty file") << "empty.odt" << true << QByteArray();
    }
    void failedOpensReportAndKeepTheDocumentNamed() {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        QFETCH(QByteArray, bytes);
        const QString path = QString::fromStdString(documents_.path()) + name;
        if (exists) {
            WriteFile(path.toStdString(), bytes.toStdString());
        }
        WindowHarness window;
        window.Open(path);
        TViewForm& form = window.form();
        QCOMPARE(window.dialogs.Texts(),
                 QStringList{QStringLiteral("Failed to open the file \"%1\".").arg(name)});
        QCOMPARE(window.dialogs.shown[0].caption, QStringLiteral("Error"));
        QCOMPARE(window.dialogs.shown[0].icon, BoxIcon::Error);
        QCOMPARE(form.windowTitle(), QStringLiteral("Folivant"));
        QCOMPARE(form.DocumentPath(), path);
        QCOMPARE(window.WorkFolders().size(), 1);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

        // The step on its own reports the same.
        QVERIFY(!form.ExtractDocument());
        QCOMPARE(window.dialogs.Texts().size(), 2);
        QCOMPARE(window.dialogs.Texts().last(), window.dialogs.Texts().first());

        form.CloseMenu->trigger();  // the failed open's folder goes at Close
        QVERIFY(window.WorkFolders().isEmpty());
        QVERIFY(form.DocumentPath().isEmpty());
        QVERIFY(form.WorkFolder().isEmpty());
    }

    void secondOpenReplacesTheFirstFolder() {
        WindowHarness window;
        const QString document = Document("twice.odt");
        window.Open(document);
        const QString first = window.form().WorkFolder();
        window.Open(document);
        const QString second = window.form().WorkFolder();
        QVERIFY(first != second);
        QVERIFY(!QFileInfo::exists(first));
        QVERIFY(QFileInfo::exists(second));
        QCOMPARE(window.WorkFolders().size(), 1);
    }

    void missingArchiverLeavesTheOpenDocument_data() {
        QTest::addColumn<QStringList>("removed");
        QTest::newRow("neither 7z nor 7z.so") << QStringList{"7z", "7z.so"};
        QTest::newRow("no 7z.so") << QStringList{"7z.so"};
        QTest::newRow("no 7z") << QStringList{"7z"};
    }
    void missingArchiverLeavesTheOpenDocument() {
        QFETCH(QStringList, removed);
        VerifyBrokenArchiverKeepsTheDocument([&removed](const TempFolder& programFolder) {
            for (const QString& file : removed) {
                QVERIFY(std::filesystem::remove(programFolder / file.toStdString()));
            }
        });
    }

    void damagedArchiverKeepsTheShownDocument() {
        VerifyBrokenArchiverKeepsTheDocument([](const TempFolder& programFolder) {
            std::filesystem::resize_file(programFolder / "7z", 1500);  // truncated
        });
    }

    void closeWithoutDocumentOnlyBlanks() {
        WindowHarness window;
        window.form().CloseMenu->trigger();
        QCOMPARE(window.form().windowTitle(), QStringLiteral("Folivant"));
        QVERIFY(window.dialogs.shown.empty());
        QVERIFY(window.form().WebBrowser->HasDocument());
    }

    void exitDeletesTheWorkFolder() {
        WindowHarness window;
        window.Open(Document("exit.odt"));
        const QString folder = window.form().WorkFolder();
        QVERIFY(QFileInfo::exists(folder));
        window.form().ExitMenuItem->trigger();
        QVERIFY(!window.form().isVisible());
        window.DestroyForm();
        QVERIFY(!QFileInfo::exists(folder));
    }

    // A temporary folder whose name is not valid text still holds the workspace: the document
    // shows with its picture, and its folder goes at Close.
    void workspaceInAFolderWhoseNameIsNotText() {
        const TempFolder outer;
        const std::string temp = outer / "t\xff\xfemp";
        QCOMPARE(::mkdir(temp.c_str(), 0700), 0);
        WindowHarness window;
        const ScopedTmpdir tmpdir(temp);
        window.Open(WritePackage(
            documents_, "picture.odt",
            MakeOdt(
                ContentXml("<text:p>shown<draw:frame><draw:image xlink:href=\"Pictures/p.png\"/>"
                           "</draw:frame></text:p>"),
                {{"Pictures/p.png", SolidPng(Qt::red, 40, 20)}})));
        QCOMPARE(window.dialogs.Texts(), QStringList());
        QVERIFY(window.Markup().contains(QStringLiteral("shown")));
        QTRY_COMPARE(window.Evaluate(QStringLiteral("document.images[0].naturalWidth")).toInt(),
                     40);
        const auto entries = [&temp] {
            return std::distance(std::filesystem::directory_iterator(temp),
                                 std::filesystem::directory_iterator());
        };
        QCOMPARE(entries(), 1);
        window.form().CloseMenu->trigger();
        QCOMPARE(entries(), 0);
    }
};

FOLIVANT_WINDOW_TEST_MAIN(WindowTest)
#include "window_test.moc"
