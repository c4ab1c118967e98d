// Documents opened one after another, and during each other's loads, for a minute: the program
// lives through every page that leaves the view, keeps one workspace at most, and leaves no
// view process behind.

#include <QElapsedTimer>

#include "big_book.h"
#include "view_processes.h"
#include "window_harness.h"
#include "window_test_main.h"

using namespace testing_files;

namespace {

enum class Step { OpenDuringLoad, CloseDuringLoad, OpenAfterPainting };

// A row runs until it has made its cycles and run its time, however busy the machine; one that
// has not made them long after fails.
constexpr int kCycles = 5;
constexpr qint64 kRunMs = 45000;
constexpr qint64 kGiveUpMs = 300000;

}  // namespace

Q_DECLARE_METATYPE(Step)

class ViewStressTest : public QObject {
    Q_OBJECT

private:
    TempFolder documents_;

    QString Book() { return WritePackage(documents_, "book.odt", BigBook(60)); }
    QString Small() {
        return WritePackage(documents_, "small.odt",
                            MakeOdt(ContentXml("<text:p>A short document</text:p>")));
    }

    // Waits until the view has drawn some of the page it loads, so that the next step takes a
    // page away while frames of it are on their way.
    static void WaitForFrames(WindowHarness& window) {
        QSignalSpy progress(window.form().WebBrowser, &QWebEngineView::loadProgress);
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() || !window.form().WebBrowser->IsLoading(),
                                 30000);
    }

private slots:
    void pagesReplacedForAMinute_data() {
        QTest::addColumn<Step>("step");
        QTest::newRow("open during a load") << Step::OpenDuringLoad;
        QTest::newRow("close during a load") << Step::CloseDuringLoad;
        QTest::newRow("open after painting") << Step::OpenAfterPainting;
    }
    void pagesReplacedForAMinute() {
        QFETCH(Step, step);
        const QString book = Book();
        const QString small = Small();
        auto window = std::make_unique<WindowHarness>();
        QVERIFY(QTest::qWaitForWindowExposed(&window->form()));
        QElapsedTimer running;
        running.start();
        int cycles = 0;
        while (cycles < kCycles || running.elapsed() < kRunMs) {
            QVERIFY2(running.elapsed() < kGiveUpMs,
                     qPrintable(QStringLiteral("only %1 cycles in %2 s")
                                    .arg(cycles)
                                    .arg(running.elapsed() / 1000)));
            window->Open(book);
            WaitForFrames(*window);
            switch (step) {
                case Step::OpenDuringLoad:
                    window->Open(small);
                    break;
                case Step::CloseDuringLoad:
                    window->form().CloseMenu->trigger();
                    break;
                case Step::OpenAfterPainting:
                    QVERIFY(window->WaitUntilLoaded());
                    window->Open(small);
                    QVERIFY(window->WaitUntilLoaded());
                    break;
            }
            QVERIFY(window->WorkFolders().size() <= 1);
            ++cycles;
        }
        qInfo("%d cycles in %lld ms", cycles, running.elapsed());
        QVERIFY(window->WaitUntilLoaded());
        window->form().CloseMenu->trigger();
        QCOMPARE(window->WorkFolders(), QStringList());
        window.reset();
        QTRY_COMPARE_WITH_TIMEOUT(view_processes::Renderers().size(), std::size_t{0}, 30000);
    }
};

FOLIVANT_WINDOW_TEST_MAIN(ViewStressTest)
#include "view_stress_test.moc"
