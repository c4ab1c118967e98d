// The window on a real X server, as the user sees it: what the view puts on the screen when a
// load is cut short, the processor time the program takes at rest, where a command's box stands
// under a window manager, what the program prints in a terminal, its end on the signals of
// logging out, closing the terminal and kill, and that it leaves nothing in the user's home.

#include <csignal>
#include <filesystem>

#include <unistd.h>

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QScreen>
#include <QUrl>

#include "big_book.h"
#include "private_session_bus.h"
#include "view_processes.h"
#include "window_harness.h"
#include "window_test_main.h"

using namespace testing_files;

namespace {

// Pixels dark enough to be text, in the part of the screen where the view is, below `top`.
int DarkPixelsInView(TViewForm& form, int top = 0) {
    HtmlView& view = *form.WebBrowser;
    const QPoint origin = view.mapTo(&form, QPoint(0, 0));
    const QImage shot = form.screen()
                            ->grabWindow(form.winId(), origin.x(), origin.y() + top, view.width(),
                                         view.height() - top)
                            .toImage();
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            dark += qGray(shot.pixel(x, y)) < 100;
        }
    }
    return dark;
}

// The processor time that this process and the view's processes take over `time`.
double CpuSecondsOver(std::chrono::milliseconds time) {
    const double before = view_processes::FamilyCpuSeconds();
    QTest::qWait(static_cast<int>(time.count()));
    return view_processes::FamilyCpuSeconds() - before;
}

// The processor time of the first `reading`, from a series of them up to `deadline`, that takes
// less than `limit`; else that of the last. One sample per check, since each takes its own
// reading.
double CpuSecondsOnceAtRest(double limit, std::chrono::milliseconds deadline,
                            std::chrono::milliseconds reading = std::chrono::seconds(3)) {
    const QDeadlineTimer timer(deadline);
    double taken = 0;
    do {
        taken = CpuSecondsOver(reading);
    } while (taken >= limit && !timer.hasExpired());
    return taken;
}

// Runs `program` with `arguments` to its end; its output, trimmed.
QString Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// A picture of 1 by 1 pixel whose two frames, black and white, take turns every 0.1 s for ever.
std::string LoopingGif() {
    const std::string header("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff", 19);
    const std::string loop("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    const auto frame = [](char pixels) {
        return std::string("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8) +
               std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10) +
               std::string("\x02\x02", 2) + pixels + std::string("\x01\x00", 2);
    };
    return header + loop + frame('\x44') + frame('\x4c') + ";";
}

// The desktop's own boxes; only the file dialogs are answered from a script.
class DesktopBoxes : public DesktopDialogs {
public:
    std::optional<QString> ChooseFile(const FileDialogSettings&) override {
        if (files.empty()) {
            return std::nullopt;
        }
        const QString chosen = files.front();
        files.pop_front();
        return chosen;
    }
    std::deque<QString> files;
};

// A window manager on the X server while it lives, as on a desktop.
class WindowManager {
public:
    WindowManager() {
        process_.start(QStringLiteral("openbox"), {});
        const QDeadlineTimer deadline(30000);
        while (!Running() && !deadline.hasExpired()) {
            QTest::qWait(100);
        }
    }
    ~WindowManager() {
        process_.terminate();
        process_.waitForFinished(10000);
    }
    bool Running() {
        return process_.state() == QProcess::Running &&
               Run(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"})
                   .contains(QLatin1String("window id"));
    }

private:
    QProcess process_;
};

// The captions of the windows that the process `pid` shows.
QStringList WindowCaptionsOf(qint64 pid) {
    QStringList captions;
    const QString windows =
        Run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid", QString::number(pid)});
    for (const QString& window : windows.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        captions << Run(QStringLiteral("xdotool"), {"getwindowname", window});
    }
    return captions;
}

// The X windows the window manager stacks, bottom to top.
QList<WId> StackedWindows() {
    const QString listing =
        Run(QStringLiteral("xprop"), {"-root", "_NET_CLIENT_LIST_STACKING"}).section('#', 1);
    QList<WId> windows;
    for (const QString& id : listing.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        windows << id.trimmed().toULongLong(nullptr, 16);
    }
    return windows;
}

}  // namespace

class ScreenTest : public QObject {
    Q_OBJECT

private:
    TempFolder documents_;

    QString Book(int pages) {
        return WritePackage(documents_, "book" + std::to_string(pages) + ".odt", BigBook(pages));
    }
    QString Small() {
        return WritePackage(documents_, "small.odt",
                            MakeOdt(ContentXml("<text:p>A short document</text:p>")));
    }

    // Opens a book in `window` and waits until its text is on the screen while it still loads.
    void OpenBookAndSeeItLoad(WindowHarness& window) {
        QVERIFY(QTest::qWaitForWindowExposed(&window.form()));
        window.Open(Book(2000));
        QTRY_VERIFY_WITH_TIMEOUT(DarkPixelsInView(window.form(), 100) > 1000, 30000);
        QVERIFY(window.form().WebBrowser->IsLoading());
    }

private slots:
    void closeDuringALoadBlanksTheViewAtOnce() {
        WindowHarness window;
        OpenBookAndSeeItLoad(window);
        window.form().CloseMenu->trigger();
        QCOMPARE(DarkPixelsInView(window.form()), 0);
    }

    void openDuringALoadShowsOnlyTheNewDocument() {
        WindowHarness window;
        OpenBookAndSeeItLoad(window);
        window.Open(Small());
        QCOMPARE(DarkPixelsInView(window.form(), 100), 0);
        QVERIFY(window.WaitUntilLoaded());
        QTRY_VERIFY(DarkPixelsInView(window.form()) > 0);  // the short document's line
        QCOMPARE(DarkPixelsInView(window.form(), 100), 0);
    }

    void restingWindowTakesNoProcessorTime() {
        using namespace std::chrono_literals;
        WindowHarness window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.form()));
        const double blank = CpuSecondsOnceAtRest(0.3, 60s);  // once the view's processes start
        QVERIFY2(blank < 0.3, qPrintable(QStringLiteral("blank window: %1 s in 3 s").arg(blank)));

        window.Open(Book(1000));
        QVERIFY(window.WaitUntilLoaded());
        // The view's own work after the load ends with the page's markup fetched for Save As;
        // on a busy machine that can take long, so wait for it before measuring the rest.
        QTRY_VERIFY_WITH_TIMEOUT(!window.form().WebBrowser->Document()->MarkupPending(), 120000);
        const double loaded = CpuSecondsOnceAtRest(0.3, 60s);
        QVERIFY2(loaded < 0.3, qPrintable(QStringLiteral("book: %1 s in 3 s").arg(loaded)));
    }

    // Animations stop soon, and the pictures saved are still the package's own.
    void animatedPicturesComeToRest() {
        using namespace std::chrono_literals;
        std::string frames;
        for (int picture = 0; picture < 10; ++picture) {
            frames +=
                "<text:p><draw:frame svg:width=\"3cm\" svg:height=\"3cm\"><draw:image "
                "xlink:href=\"Pictures/loop.gif\"/></draw:frame></text:p>";
        }
        WindowHarness window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.form()));
        window.Open(
            WritePackage(documents_, "animated.odt",
                         MakeOdt(ContentXml(frames), {{"Pictures/loop.gif", LoopingGif()}})));
        QVERIFY(window.WaitUntilLoaded());
        QTRY_COMPARE(window.Evaluate(QStringLiteral("document.images[9].naturalWidth")).toInt(), 1);
        const double shown = CpuSecondsOnceAtRest(0.2, 40s, 10s);
        QVERIFY2(shown < 0.2,
                 qPrintable(QStringLiteral("animated pictures: %1 s in 10 s").arg(shown)));

        const TempFolder target;
        window.dialogs.files.push_back(QString::fromStdString(target / "page.html"));
        window.form().SaveAsHTMLMenuItem->trigger();
        QCOMPARE(ReadFile(target / "Pictures/loop.gif"), LoopingGif());
    }

    // Under a window manager, the error box that ends a save stands above the window, has the
    // keyboard, and takes a real click; the copy's progress box is gone by then.
    void errorBoxOfASaveStandsAboveTheWindow() {
        WindowManager manager;
        QVERIFY(manager.Running());
        const TempFolder temp;
        const ScopedTmpdir tmpdir(temp.path());
        const TempFolder target;
        std::filesystem::create_directories(target / "Pictures/p.png");  // in the picture's way
        DesktopBoxes dialogs;
        TViewForm form(dialogs, TestBinFolder());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        dialogs.files = {WritePackage(documents_, "picture.odt",
                                      MakeOdt(ContentXml("<text:p>x</text:p>"),
                                              {{"Pictures/p.png", "picture"}})),
                         QString::fromStdString(target / "page.html")};
        form.OpenMenuItem->trigger();
        QVERIFY(WindowHarness::WaitUntilLoaded(*form.WebBrowser));

        struct Seen {
            QString text;
            bool onTop = false;
            bool active = false;
            bool progressShown = false;
            bool clicked = false;
        } seen;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &poll, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) {
                return;
            }
            if (box->text().startsWith(QLatin1String("The folder"))) {
                box->button(QMessageBox::Yes)->click();  // the question before the copy
                return;
            }
            poll.stop();
            seen.text = box->text();
            connect(box, &QDialog::finished, &poll,
                    [&seen](int result) { seen.clicked = result == QMessageBox::Ok; });
            const QDeadlineTimer deadline(30000);
            while (!(seen.onTop = !StackedWindows().isEmpty() &&
                                  StackedWindows().constLast() == box->winId()) &&
                   !deadline.hasExpired()) {
                QTest::qWait(100);
            }
            QTRY_VERIFY_WITH_TIMEOUT(
                (seen.active = Run("xdotool", {"getactivewindow"}).toULongLong() == box->winId()),
                30000);
            for (QWidget* window : QApplication::topLevelWidgets()) {
                seen.progressShown |=
                    qobject_cast<QProgressDialog*>(window) != nullptr && window->isVisible();
            }
            const QPoint ok = box->button(QMessageBox::Ok)->mapToGlobal(QPoint(10, 10));
            Run("xdotool",
                {"mousemove", QString::number(ok.x()), QString::number(ok.y()), "click", "1"});
            // Should the click not arrive, the box goes anyway and the test fails below.
            QTimer::singleShot(30000, box, [box] { box->done(QMessageBox::Cancel); });
        });
        poll.start(50);
        form.SaveAsHTMLMenuItem->trigger();
        QVERIFY(seen.text.startsWith(QLatin1String("Cannot copy")));
        QVERIFY(seen.onTop);
        QVERIFY(seen.active);
        QVERIFY(!seen.progressShown);
        QVERIFY(seen.clicked);
    }

    // Started from a terminal in a desktop session, the program prints nothing on its way to its
    // window nor on its way out.
    void startAndEndPrintNothing() {
        const TempFolder runtime;  // the session's private folder, which Qt asks for
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           QString::fromStdString(runtime.path()));
        // As root the view's sandbox cannot start. Turned off through the variable, the engine
        // says so; through its flags, it does not.
        environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                           ::getuid() == 0 ? QStringLiteral("--disable-gpu --no-sandbox")
                                           : QStringLiteral("--disable-gpu"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(TestBinFolder() + QStringLiteral("folivant"), {});
        QVERIFY(program.waitForStarted());
        const QString window = Run(QStringLiteral("xdotool"),
                                   {"search", "--sync", "--onlyvisible", "--pid",
                                    QString::number(program.processId()), "--name", "^Folivant$"});
        QVERIFY2(!window.isEmpty(), "the program showed no window");
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), QString());
    }

    // The program as it runs, given a document on its command line as by the desktop, among Qt's
    // own options: the window shows the document under its caption, or the box of the failed
    // Open. A signal then ends it as usual.
    void documentOnTheCommandLineShows_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("caption");
        const QString small = Small();
        QTest::newRow("path") << QStringList{small} << "Folivant - " + small;
        const QString spaced = WritePackage(documents_, "with space.odt",
                                            MakeOdt(ContentXml("<text:p>spaced</text:p>")));
        QTest::newRow("file address")
            << QStringList{QUrl::fromLocalFile(spaced).toString(QUrl::FullyEncoded)}
            << "Folivant - " + spaced;
        QTest::newRow("relative path after Qt's options")
            << QStringList{"-style", "Fusion", "small.odt"} << "Folivant - " + small;
        QTest::newRow("missing file")
            << QStringList{QString::fromStdString(documents_ / "missing.odt")} << "Error";
    }
    void documentOnTheCommandLineShows() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, caption);
        const TempFolder temp;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(temp.path()));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(QString::fromStdString(documents_.path()));
        program.start(TestBinFolder() + QStringLiteral("folivant"), arguments);
        QVERIFY(program.waitForStarted());
        const QDeadlineTimer deadline(60000);
        QStringList captions;
        while (!(captions = WindowCaptionsOf(program.processId())).contains(caption) &&
               !deadline.hasExpired()) {
            QTest::qWait(200);
        }
        QVERIFY2(captions.contains(caption), qPrintable(captions.join(QStringLiteral(", "))));
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    // The program as it runs, its Open dialog answered by a script; then the signal.
    void terminationSignalsDeleteTheWorkspace_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void terminationSignalsDeleteTheWorkspace() {
        QFETCH(int, signalNumber);
        const TempFolder temp;
        const QString document = Small();
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(temp.path()));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(TestBinFolder() + QStringLiteral("scripted_viewer"), {document});
        QVERIFY(program.waitForStarted());
        const auto workspaces = [&temp] {
            return QDir(QString::fromStdString(temp.path()))
                .entryList({QStringLiteral("*temp")}, QDir::Dirs | QDir::NoDotAndDotDot);
        };
        QTRY_COMPARE_WITH_TIMEOUT(workspaces().size(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QString::fromStdString(temp.path()) +
                                                   workspaces()[0] + "/content.html"),
                                 30000);

        ::kill(static_cast<pid_t>(program.processId()), signalNumber);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(workspaces(), QStringList());
    }

    // The program keeps nothing under the user's home: started in a desktop session whose home
    // folder is empty, it opens a document in the desktop's own dialogs, saves it and exits, and
    // the folder is still empty.
    void homeStaysEmpty() {
        const TempFolder home;
        const TempFolder runtime;
        const TempFolder temp;
        const TempFolder target;
        const PrivateSessionBus session;
        QVERIFY(!session.Address().isEmpty());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"),
                           QDir::cleanPath(QString::fromStdString(home.path())));
        for (const char* unset : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
            environment.remove(QString::fromLatin1(unset));
        }
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           QString::fromStdString(runtime.path()));
        environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(temp.path()));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session.Address());
        const QString document = WritePackage(
            documents_, "picture.odt",
            MakeOdt(ContentXml("<text:p>shown<draw:frame><draw:image "
                               "xlink:href=\"Pictures/p.png\"/></draw:frame></text:p>"),
                    {{"Pictures/p.png", SolidPng(Qt::red, 40, 20)}}));
        const QString page = QString::fromStdString(target / "page.html");
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(TestBinFolder() + QStringLiteral("scripted_viewer"),
                      {document, QStringLiteral("save-as=") + page, QStringLiteral("exit")});
        QVERIFY(program.waitForFinished(120000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(ReadFile(target / "page.html").find("shown") != std::string::npos);
        QVERIFY(QFileInfo::exists(QString::fromStdString(target / "Pictures/p.png")));

        QStringList written;
        QDirIterator entries(QString::fromStdString(home.path()),
                             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            written << entries.next();
        }
        QVERIFY2(written.isEmpty(), qPrintable(written.join(QStringLiteral(", "))));
    }
};

FOLIVANT_WINDOW_TEST_MAIN(ScreenTest)
#include "screen_test.moc"
