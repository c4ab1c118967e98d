// The window: its layout, menu, status bar, link label, and the life of a document from Open
// through extraction to Close and Exit.

#include <filesystem>

#include <sys/stat.h>

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

#include "AppInfo.h"
#include "FindBar.h"
#include "PanelStatusBar.h"
#include "RunViewer.h"
#include "window_harness.h"
#include "window_test_main.h"

using namespace testing_files;

namespace {

// Watches the window's events during an Open.
class OpenWatch : public QObject {
public:
    // The watcher filters the form's events from construction on and keeps the form by reference,
    // so the form must outlive it; Qt drops the filter by itself when the watcher is destroyed.
    explicit OpenWatch(TViewForm& form) : form_(form) { form.installEventFilter(this); }

    // The test sets this just before Open and clears it just after, so eventFilter can tell events
    // during Open from those after it.
    bool opening = false;
    // Paints seen while opening, once a work folder is named but before its content.xml exists,
    // and while the wait cursor is set; a count above zero means the window drew its busy state
    // before the archiver unpacked the package.
    int busyPaintsBeforeUnpacking = 0;
    // Key presses delivered to the form while opening is true.
    int inputDuringOpen = 0;
    // Key presses delivered once opening is false again.
    int inputAfterOpen = 0;

protected:
    // Every event goes on to the form, because the filter returns false; the watcher only counts.
    bool eventFilter(QObject*, QEvent* event) override {
        // The && chain short-circuits, so overrideCursor() is tested for null before shape() is
        // read, and the file check runs only once a work folder is named.
        if (event->type() == QEvent::Paint && opening && !form_.WorkFolder().isEmpty() &&
            !QFileInfo::exists(form_.WorkFolder() + "content.xml") &&
            QGuiApplication::overrideCursor() != nullptr &&
            QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor) {
            ++busyPaintsBeforeUnpacking;
        } else if (event->type() == QEvent::KeyPress) {
            // Only KeyPress is counted, not KeyRelease, so one QTest::keyClick adds one; the
            // conditional picks which counter to raise.
            ++(opening ? inputDuringOpen : inputAfterOpen);
        }
        return false;
    }

private:
    TViewForm& form_;
};

// A menu entry's caption as the user reads it, without the mark of its underlined letter.
QString Caption(const QAction* entry) {
    // text() is copied into a new QString so remove() can change it; every '&' goes, so "&Open..."
    // reads "Open...".
    return QString(entry->text()).remove(QLatin1Char('&'));
}

}  // namespace

// Each test slot builds its own WindowHarness, so no window, workspace or dialog script carries
// over from one slot to the next.
class WindowTest : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so documents written in a _data function still exist when
    // its test function runs.
    TempFolder documents_;
    // Writes a package named `name` inside documents_ whose content is `body`, a single paragraph
    // "x" unless given, and returns the file's path.
    QString Document(const std::string& name, const std::string& body = "<text:p>x</text:p>") {
        return WritePackage(documents_, name, MakeOdt(ContentXml(body)));
    }

    // A window whose archiver is a copy of its own opens a document; once `breakArchiver` has
    // damaged the copy, the next Open only says so, and the window keeps its document and its
    // workspace.
    template <typename BreakArchiver>
    void VerifyBrokenArchiverKeepsTheDocument(BreakArchiver breakArchiver) {
        // The harness is given this folder as its program folder, so the archiver it runs is the
        // copy made here, which the test may damage without touching the built one.
        TempFolder programFolder;
        // Both the 7z program and its 7z.so are copied, so a test can remove or damage either one
        // alone.
        for (const char* file : {"7z", "7z.so"}) {
            std::filesystem::copy_file(TestBinFolder().toStdString() + file, programFolder / file);
        }
        WindowHarness window(QString::fromStdString(programFolder.path()));
        const QString document = Document("shown.odt");
        window.Open(document);
        // The first Open must succeed without any box, so what follows compares against a document
        // really shown.
        QCOMPARE(window.dialogs.Texts(), QStringList());
        // Kept from before the archiver is broken, to prove afterwards that the failed Open left
        // this very folder in place.
        const QString folder = window.form().WorkFolder();
        breakArchiver(programFolder);
        window.Open(Document("other.odt"));
        // Exactly one box, with this text, whatever way the archiver was broken.
        QCOMPARE(window.dialogs.Texts(),
                 QStringList{QStringLiteral("Some files are error, please reinstall.")});
        QCOMPARE(window.dialogs.shown[0].caption, QStringLiteral("Error"));
        // Path, work folder, its content.xml and the count of work folders are all still those of
        // the first Open, so the failed Open made no second workspace.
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
        // QKeySequence::mnemonic turns the letter after '&' into its Alt sequence, e.g. "&File"
        // into "Alt+F"; a text with no mark gives an empty sequence, which reads "".
        for (QAction* menu : form.MainMenu->actions()) {
            menus << Caption(menu);
            menuLetters << QKeySequence::mnemonic(menu->text()).toString();
        }
        QCOMPARE(menus, (QStringList{"File", "Help"}));
        QCOMPARE(menuLetters, (QStringList{"Alt+F", "Alt+H"}));
        QStringList entries;
        QStringList entryLetters;
        for (QAction* entry : form.FileMenuItem->actions()) {
            // Separators are listed as "-", and since they have no text their letter comes out as
            // "".
            entries << (entry->isSeparator() ? QStringLiteral("-") : Caption(entry));
            entryLetters << QKeySequence::mnemonic(entry->text()).toString();
            // Every entry, separators included, must be enabled with no document open.
            QVERIFY(entry->isEnabled());
        }
        QCOMPARE(entries, (QStringList{"Open...", "Close", "-", "Save As HTML...", "Print...", "-",
                                       "Find...", "-", "Exit"}));
        QCOMPARE(entryLetters,
                 (QStringList{"Alt+O", "Alt+C", "", "Alt+A", "Alt+P", "", "Alt+F", "", "Alt+X"}));
        // Help holds one entry only, About.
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
        // Keys go to the focus proxy, the widget inside the view that really holds the keyboard,
        // so the test checks that the menu key still reaches the window while the page has focus.
        form.WebBrowser->setFocus();
        QTest::keyClick(form.WebBrowser->focusProxy(), key.key(), key.keyboardModifiers());
        // The menu pops up through the event loop, so the check polls until the File menu is the
        // active popup.
        QTRY_COMPARE(QApplication::activePopupWidget(), form.FileMenuItem);
        // Closes the popup so it does not stay open while the window is destroyed.
        form.FileMenuItem->close();
    }

    void ctrlOShowsTheOpenDialog() {
        WindowHarness window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.form()));
        window.form().activateWindow();
        // The shortcut is sent to the form itself, unlike the page keys tested below.
        QTest::keyClick(&window.form(), Qt::Key_O, Qt::ControlModifier);
        // Exactly one file dialog was asked for, and in Open mode; the scripted dialog gave no
        // file back.
        QCOMPARE(window.dialogs.dialogs.size(), size_t(1));
        QCOMPARE(window.dialogs.dialogs[0].mode, FileDialogSettings::Mode::Open);
        QVERIFY(window.dialogs.shown.empty());  // cancelled: nothing else happens
        // A cancelled Open must not create a workspace.
        QVERIFY(window.WorkFolders().isEmpty());
    }

    // The desktop's keys, given in the page, do what their commands do.
    void desktopKeysGiveTheirCommands_data() {
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<QString>("command");
        // Each row pairs a key with the menu command it must match; the checks below switch on the
        // command's name.
        QTest::newRow("Ctrl+W") << QKeyCombination(Qt::ControlModifier, Qt::Key_W) << "Close";
        QTest::newRow("Ctrl+Q") << QKeyCombination(Qt::ControlModifier, Qt::Key_Q) << "Exit";
        QTest::newRow("Ctrl+F") << QKeyCombination(Qt::ControlModifier, Qt::Key_F) << "Find";
        QTest::newRow("F3") << QKeyCombination(Qt::Key_F3) << "Find";
        QTest::newRow("Ctrl+P") << QKeyCombination(Qt::ControlModifier, Qt::Key_P) << "Print";
    }
    void desktopKeysGiveTheirCommands() {
        QFETCH(QKeyCombination, key);
        QFETCH(QString, command);
        WindowHarness window;
        TViewForm& form = window.form();
        window.Open(Document("keys.odt"));
        QVERIFY(window.WaitUntilLoaded());
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Queues one answer for the print dialog, so Print can show its dialog and end without
        // printing.
        window.dialogs.printTargets.push_back(QString());  // cancelled
        form.WebBrowser->setFocus();
        QTest::keyClick(form.WebBrowser->focusProxy(), key.key(), key.keyboardModifiers());
        // Only Exit hides the window; the check polls because the window goes through the event
        // loop.
        QTRY_COMPARE(form.isVisible(), command != "Exit");  // the program ends as the window goes
        // Only Close clears the document path; every other command leaves the loaded document.
        QTRY_COMPARE(form.DocumentPath().isEmpty(), command == "Close");
        QCOMPARE(form.FindPanel->isVisible(), command == "Find");
        // Exactly one print dialog for Print and none for any other key.
        QCOMPARE(window.dialogs.printDialogs, command == "Print" ? 1 : 0);
        // No command may bring up a message box.
        QVERIFY(window.dialogs.shown.empty());
    }

    // F11 fills the screen and gives it back, and so does Escape; Escape is the find bar's
    // first, and the page's while the window does not fill the screen.
    void fullScreenKeys() {
        WindowHarness window;
        TViewForm& form = window.form();
        window.Open(Document("screen.odt"));
        QVERIFY(window.WaitUntilLoaded());
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Adds a capture-phase keydown listener that counts every Escape reaching the page in
        // window.escapes, so the test can tell whether the page saw a key the window also handled.
        window.Evaluate(
            QStringLiteral("window.escapes = 0; document.addEventListener('keydown', (e) => {"
                           " if (e.key === 'Escape') ++window.escapes; }, true)"));
        QWidget* page = form.WebBrowser->focusProxy();
        form.WebBrowser->setFocus();
        // Events are processed after each click so the key's effect can take place before the next
        // check polls for it.
        const auto press = [](QWidget* widget, Qt::Key key) {
            QTest::keyClick(widget, key);
            QCoreApplication::processEvents();
        };
        press(page, Qt::Key_F11);
        QTRY_VERIFY(form.isFullScreen());
        press(page, Qt::Key_F11);
        QTRY_VERIFY(!form.isFullScreen());
        // Not full screen and no find bar: Escape belongs to the page, so the count goes from 0 to
        // 1.
        press(page, Qt::Key_Escape);
        QTRY_COMPARE(window.Evaluate(QStringLiteral("window.escapes")).toInt(), 1);
        press(page, Qt::Key_F11);
        QTRY_VERIFY(form.isFullScreen());
        form.FindMenuItem->trigger();
        QTRY_VERIFY(form.FindPanel->isVisible());
        // The find bar's field has focus here; its Escape closes the bar only and must leave full
        // screen on.
        press(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(form.FindPanel->isHidden());
        QVERIFY(form.isFullScreen());
        // With the bar closed the keyboard returns to the page, so the next Escape starts from the
        // page.
        QTRY_COMPARE(QApplication::focusWidget(), page);
        // Now in full screen, Escape leaves it and the page is not told, so the count stays 1.
        press(page, Qt::Key_Escape);
        QTRY_VERIFY(!form.isFullScreen());
        QCOMPARE(window.Evaluate(QStringLiteral("window.escapes")).toInt(), 1);
    }

    void linkLabelFollowsTheSecondPanel() {
        WindowHarness window;
        TViewForm& form = window.form();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Three widths, wider and narrower than the first, so the label must follow the panel both
        // ways.
        for (const int width : {626, 900, 420}) {
            form.resize(width, form.height());
            // The label fills the link panel's interior except 15 pixels on the right; e.g. an
            // interior 200 wide gives a label 185 wide. The check polls because layout after
            // resize happens in the event loop.
            const QRect panel = form.StatusBar->PanelInterior(TViewForm::LinkPanelIndex);
            QTRY_COMPARE(form.WebPanel->geometry(),
                         QRect(panel.left(), panel.top(), panel.width() - 15, panel.height()));
        }
        // The label is a child of the status bar, so it moves with it.
        QCOMPARE(form.WebPanel->parentWidget(), form.StatusBar);
        QCOMPARE(form.WebPanel->Caption(), QStringLiteral(FOLIVANT_SITE_HOST));
        QCOMPARE(form.WebPanel->cursor().shape(), Qt::PointingHandCursor);
    }

    void linkAndAboutNameTheSite() {
        WindowHarness window;
        // The catcher collects the URLs the window asks to open; exactly one, the site's, is
        // expected from the label.
        UrlCatcher catcher;
        window.form().WebPanelClick();
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl(QStringLiteral(FOLIVANT_SITE_URL))});

        // About must show exactly one box, naming the program, its version and the site.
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
        // Screen readers see the label through its accessible interface, which must exist and
        // report the Link role.
        QAccessibleInterface* link = QAccessible::queryAccessibleInterface(window.form().WebPanel);
        QVERIFY(link != nullptr);
        QCOMPARE(link->role(), QAccessible::Link);
        QCOMPARE(link->text(QAccessible::Name), QStringLiteral(FOLIVANT_SITE_HOST));
        QVERIFY(link->state().focusable);
        QAccessibleActionInterface* actions = link->actionInterface();
        QVERIFY(actions != nullptr);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Pressing through accessibility must give the same single URL as a click.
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
        // At start, before any document, the page's widget holds the keyboard.
        QVERIFY(form.WebBrowser->focusProxy()->hasFocus());
        window.Open(Document("no links.odt"));
        QVERIFY(window.WaitUntilLoaded());
        // Waits for painting as well as loading, so the focus and the picture grabbed next are
        // those of the shown page.
        window.WaitUntilPainted();
        QVERIFY(form.WebBrowser->focusProxy()->hasFocus());  // the new page's
        // Grabbed before Tab; after Tab the label's picture must differ, so its focus has to be
        // drawn.
        const QImage unfocused = form.WebPanel->grab().toImage();
        QTest::keyClick(form.WebBrowser->focusProxy(), Qt::Key_Tab);
        QTRY_VERIFY(form.WebPanel->hasFocus());
        QVERIFY(form.WebPanel->grab().toImage() != unfocused);

        UrlCatcher catcher;
        // Each of Return, Enter and Space on the focused label must open the site once.
        QTest::keyClick(form.WebPanel, Qt::Key(key));
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl(QStringLiteral(FOLIVANT_SITE_URL))});
        // Tab from the label must go back to the page rather than to another widget.
        QTest::keyClick(form.WebPanel, Qt::Key_Tab);
        QTRY_VERIFY(form.WebBrowser->focusProxy()->hasFocus());
    }

    // The engine's switches are set for its start only: the programs that the window starts (the
    // archiver, the desktop's browser for a link) get the environment the program was given.
    void engineStartLeavesTheEnvironmentAsItWas() {
        // Read before the harness exists, so the comparison after a document loads shows the
        // window's start left both variables as they were, set or not.
        const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        const bool accessibility =
            qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY");
        WindowHarness window;
        window.Open(Document("shown.odt"));
        QVERIFY(window.WaitUntilLoaded());
        QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), flags);
        QCOMPARE(qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"),
                 accessibility);
    }

    // Qt's override cursor stacks one level per setOverrideCursor; after two SetBusy(true) a
    // single SetBusy(false) must leave no override cursor, so SetBusy may hold at most one level.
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
        // The corpus row is added only when a corpus folder was configured, so the test also runs
        // without it.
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
        // The workspace lies under the harness's temporary path, in a folder ending "temp/".
        QVERIFY(form.WorkFolder().startsWith(window.TempPath()));
        QVERIFY(form.WorkFolder().endsWith(QStringLiteral("temp/")));
        QVERIFY(QFile::exists(form.WorkFolder() + "content.xml"));
        // The package's Pictures folder is unpacked as a folder too, not only content.xml.
        QVERIFY(QFileInfo(form.WorkFolder() + "Pictures").isDir());
        // 0x0077 covers every group and other bit of QFileDevice::Permissions, so the folder must
        // be readable, writable and enterable by its owner alone.
        QCOMPARE(QFileInfo(form.WorkFolder()).permissions() & 0x0077, QFile::Permissions());
        // The wait cursor set during Open must be gone once Open returns.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // The window blocks during Open; it paints once with the wait cursor before the archiver runs,
    // and no user input is served until Open has ended.
    void openPaintsBusyOnceAndServesNoInput() {
        WindowHarness window;
        TViewForm& form = window.form();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        OpenWatch watch(form);
        // The key is posted before Open starts, so it waits in the event queue; it counts as input
        // during Open only if Open handles queued input before returning.
        QCoreApplication::postEvent(&form, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, {}));
        watch.opening = true;
        window.Open(Document("watched.odt"));
        watch.opening = false;
        QCOMPARE(window.dialogs.Texts(), QStringList());
        // At least one paint with the wait cursor before content.xml appeared, so the user saw the
        // busy state while the archiver ran.
        QVERIFY(watch.busyPaintsBeforeUnpacking > 0);
        QCOMPARE(watch.inputDuringOpen, 0);
        QTRY_COMPARE(watch.inputAfterOpen, 1);  // the key was waiting all along
    }
    void failedOpensReportAndKeepTheDocumentNamed_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("bytes");
        // Three failures: a file that is not a zip, a path with no file behind it, and a file of
        // zero bytes.
        QTest::newRow("not a zip") << "notes.odt" << true << QByteArray("plain text, no package");
        QTest::newRow("typed name of no file") << "typed name.odt" << false << QByteArray();
        QTest::newRow("empty file") << "empty.odt" << true << QByteArray();
    }
    void failedOpensReportAndKeepTheDocumentNamed() {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        QFETCH(QByteArray, bytes);
        const QString path = QString::fromStdString(documents_.path()) + name;
        // The "typed name of no file" row writes nothing, so Open gets a path that does not exist.
        if (exists) {
            WriteFile(path.toStdString(), bytes.toStdString());
        }
        WindowHarness window;
        window.Open(path);
        TViewForm& form = window.form();
        // The box names only the file name, not its folder.
        QCOMPARE(window.dialogs.Texts(),
                 QStringList{QStringLiteral("Failed to open the file \"%1\".").arg(name)});
        QCOMPARE(window.dialogs.shown[0].caption, QStringLiteral("Error"));
        QCOMPARE(window.dialogs.shown[0].icon, BoxIcon::Error);
        // The title stays plain, yet the path is kept, so the failed document is still the
        // window's.
        QCOMPARE(form.windowTitle(), QStringLiteral("Folivant"));
        QCOMPARE(form.DocumentPath(), path);
        // A failed Open still leaves its one workspace, which goes only at Close.
        QCOMPARE(window.WorkFolders().size(), 1);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

        // The step on its own reports the same.
        QVERIFY(!form.ExtractDocument());
        // The direct call adds one box, identical to the one Open showed.
        QCOMPARE(window.dialogs.Texts().size(), 2);
        QCOMPARE(window.dialogs.Texts().last(), window.dialogs.Texts().first());

        form.CloseMenu->trigger();  // the failed open's folder goes at Close
        QVERIFY(window.WorkFolders().isEmpty());
        QVERIFY(form.DocumentPath().isEmpty());
        QVERIFY(form.WorkFolder().isEmpty());
    }

    // The desktop's document, given on the command line, opens once the window shows, as
    // File > "Open..." opens it, with its boxes.
    void documentOnTheCommandLineOpensAsOpenDoes_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("texts");
        const QString shown = Document("shown.odt");
        // A shown document gives the title "Folivant - " followed by its full path and no box.
        QTest::newRow("document") << shown << "Folivant - " + shown << QStringList();
        QTest::newRow("missing file")
            << QString::fromStdString(documents_ / "missing.odt") << "Folivant"
            << QStringList{QStringLiteral("Failed to open the file \"missing.odt\".")};
    }
    void documentOnTheCommandLineOpensAsOpenDoes() {
        QFETCH(QString, document);
        QFETCH(QString, caption);
        QFETCH(QStringList, texts);
        // TMPDIR is pointed at a fresh folder for this run, so the viewer's workspace is made
        // there and removed with it.
        const TempFolder temp;
        const ScopedTmpdir tmpdir(temp.path());
        ScriptedDialogs dialogs;
        QString seen;
        QTimer poll;
        // Every 10 ms the timer looks through top-level widgets for a TViewForm with a document;
        // it records that window's title and closes it, so RunViewer can return.
        connect(&poll, &QTimer::timeout, &poll, [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* form = qobject_cast<TViewForm*>(window);
                if (form != nullptr && !form->DocumentPath().isEmpty()) {
                    poll.stop();
                    seen = form->windowTitle();
                    form->close();
                }
            }
        });
        poll.start(10);
        // Should it never open, the window goes anyway and the test fails below.
        QTimer::singleShot(60000, &poll, [] { QApplication::closeAllWindows(); });
        // RunViewer must return 0 for both rows, the missing file included.
        QCOMPARE(RunViewer(dialogs, LocalPath(document)), 0);
        QCOMPARE(seen, caption);
        QCOMPARE(dialogs.Texts(), texts);
        // The command-line document opens without asking for a file.
        QVERIFY(dialogs.dialogs.empty());  // no Open dialog
    }

    // One .odt file dropped on the window opens as File > "Open..." opens it. The desktop is told
    // that it was copied, never moved, so that it leaves the file where it is.
    void droppedDocumentOpens() {
        WindowHarness window;
        TViewForm& form = window.form();
        const QString document = Document("dropped.odt");
        const auto data = UrlsData({QUrl::fromLocalFile(document)});
        // Copy and move are both offered with Shift held, yet the window must accept with
        // CopyAction only.
        const DragAnswer moving =
            DragOver(form, *data, Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier);
        QVERIFY(moving.accepted);
        QCOMPARE(moving.action, Qt::CopyAction);
        QVERIFY(DropOn(form, *data));
        // The drop returns before the document opens, so the title is polled.
        QTRY_COMPARE(form.windowTitle(), "Folivant - " + document);
        QCOMPARE(window.dialogs.Texts(), QStringList());
        QVERIFY(window.dialogs.dialogs.empty());
        // The dropped file is still where it was.
        QVERIFY(QFileInfo::exists(document));
    }

    void dropsOfAnythingElseAreRefused_data() {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("actions");
        const QUrl document = QUrl::fromLocalFile(Document("dropped.odt"));
        // All three actions offered, so a refusal cannot come from the actions for these rows.
        const int any = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QTest::newRow("two documents")
            << QList<QUrl>{document, QUrl::fromLocalFile(Document("second.odt"))} << "" << any;
        WriteFile(documents_ / "notes.txt", "notes");
        QTest::newRow("not an .odt")
            << QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(documents_ / "notes.txt"))}
            << "" << any;
        QTest::newRow("web address")
            << QList<QUrl>{QUrl(QStringLiteral("https://example.org/dropped.odt"))} << "" << any;
        QTest::newRow("file of another machine")
            << QList<QUrl>{QUrl(QStringLiteral("file://server/share/dropped.odt"))} << "" << any;
        // This row has no URLs, only the path as plain text.
        QTest::newRow("its path as text") << QList<QUrl>() << document.toLocalFile() << any;
        // This row offers a real .odt but only as a move, which the window must refuse.
        QTest::newRow("to be moved only")
            << QList<QUrl>{document} << "" << static_cast<int>(Qt::MoveAction);
    }
    void dropsOfAnythingElseAreRefused() {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, text);
        QFETCH(int, actions);
        WindowHarness window;
        TViewForm& form = window.form();
        QMimeData data;
        data.setUrls(urls);
        // Text is set only for the row that has it, so the other rows carry URLs only.
        if (!text.isEmpty()) {
            data.setText(text);
        }
        QVERIFY(!DragOver(form, data, Qt::DropActions(actions)).accepted);
        QVERIFY(!DropOn(form, data, Qt::DropActions(actions)));
        // Any Open queued by a drop would run here, before the checks.
        QCoreApplication::processEvents();  // where an Open would have been waiting
        QCOMPARE(form.windowTitle(), QStringLiteral("Folivant"));
        QVERIFY(form.DocumentPath().isEmpty());
        QCOMPARE(window.dialogs.Texts(), QStringList());
        QVERIFY(window.WorkFolders().isEmpty());
    }

    void secondOpenReplacesTheFirstFolder() {
        WindowHarness window;
        const QString document = Document("twice.odt");
        window.Open(document);
        const QString first = window.form().WorkFolder();
        window.Open(document);
        const QString second = window.form().WorkFolder();
        // Opening the same document again makes a new folder and removes the old one, leaving one
        // workspace.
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
        // Each listed file is removed from the program folder's copy, and the removal must
        // succeed.
        VerifyBrokenArchiverKeepsTheDocument([&removed](const TempFolder& programFolder) {
            for (const QString& file : removed) {
                QVERIFY(std::filesystem::remove(programFolder / file.toStdString()));
            }
        });
    }

    void damagedArchiverKeepsTheShownDocument() {
        VerifyBrokenArchiverKeepsTheDocument([](const TempFolder& programFolder) {
            // The 7z copy is cut to 1500 bytes, so it exists but cannot run as before.
            std::filesystem::resize_file(programFolder / "7z", 1500);  // truncated
        });
    }

    void closeWithoutDocumentOnlyBlanks() {
        WindowHarness window;
        window.form().CloseMenu->trigger();
        QCOMPARE(window.form().windowTitle(), QStringLiteral("Folivant"));
        QVERIFY(window.dialogs.shown.empty());
        // With no document, Close leaves the title plain and no box, and the view still reports a
        // page loaded in it.
        QVERIFY(window.form().WebBrowser->HasDocument());
    }

    void exitDeletesTheWorkFolder() {
        WindowHarness window;
        window.Open(Document("exit.odt"));
        const QString folder = window.form().WorkFolder();
        QVERIFY(QFileInfo::exists(folder));
        window.form().ExitMenuItem->trigger();
        // Exit hides the window; the folder is checked only after DestroyForm, once the form is
        // gone.
        QVERIFY(!window.form().isVisible());
        window.DestroyForm();
        QVERIFY(!QFileInfo::exists(folder));
    }

    // A temporary folder whose name is not valid text still holds the workspace: the document
    // shows with its picture, and its folder goes at Close.
    void workspaceInAFolderWhoseNameIsNotText() {
        const TempFolder outer;
        // The bytes \xff and \xfe are not valid UTF-8, so this folder's name cannot be read as
        // text.
        const std::string temp = outer / "t\xff\xfemp";
        // Made with owner-only permissions, and mkdir must succeed for the test to mean anything.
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
        // The picture is 40 by 20 pixels; a natural width of 40 shows the page loaded it from the
        // workspace inside this folder.
        QTRY_COMPARE(window.Evaluate(QStringLiteral("document.images[0].naturalWidth")).toInt(),
                     40);
        // Counts the entries directly in the temporary folder; the workspace is expected to be its
        // only entry while the document is open.
        const auto entries = [&temp] {
            return std::distance(std::filesystem::directory_iterator(temp),
                                 std::filesystem::directory_iterator());
        };
        QCOMPARE(entries(), 1);
        window.form().CloseMenu->trigger();
        // Close must remove the workspace, leaving the folder empty.
        QCOMPARE(entries(), 0);
    }
};

FOLIVANT_WINDOW_TEST_MAIN(WindowTest)
#include "window_test.moc"
