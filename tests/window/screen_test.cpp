// The window on a real X server, as the user sees it: what the view puts on the screen when a
// load is cut short, the processor time the program takes at rest, what the program prints in a
// terminal, and its end on the signals of logging out, closing the terminal and kill.

#include <csignal>

#include <unistd.h>

#include <QDirIterator>
#include <QProcess>
#include <QScreen>

#include "big_book.h"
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

// Whether the program with process id `pid` shows its window within a minute.
bool WindowShown(qint64 pid) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {"search", "--sync", "--onlyvisible", "--pid",
                                              QString::number(pid), "--name", "^Folivant$"});
    if (!xdotool.waitForFinished(60000)) {
        xdotool.kill();
        xdotool.waitForFinished();
        return false;
    }
    return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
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
        QTest::qWait(1000);  // the view's processes start
        const double blank = CpuSecondsOver(3s);
        QVERIFY2(blank < 0.3, qPrintable(QStringLiteral("blank window: %1 s in 3 s").arg(blank)));

        window.Open(Book(1000));
        QVERIFY(window.WaitUntilLoaded());
        double loaded = 0;
        // Once the view has finished its own work after the load.
        QTRY_VERIFY2_WITH_TIMEOUT((loaded = CpuSecondsOver(3s)) < 0.3,
                                  qPrintable(QStringLiteral("book: %1 s in 3 s").arg(loaded)),
                                  30000);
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
        QVERIFY(WindowShown(program.processId()));
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), QString());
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
};

FOLIVANT_WINDOW_TEST_MAIN(ScreenTest)
#include "screen_test.moc"
