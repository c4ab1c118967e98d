// File > "Print...": a book printed to a PDF file whole, with the text of its page; a print given
// while the page loads; renderer ends during a print; and the failures it says.

#include <filesystem>

#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>

#include "big_book.h"
#include "command_moments.h"
#include "window_harness.h"
#include "window_test_main.h"

using namespace testing_files;
namespace fs = std::filesystem;

namespace {

const QString kPrintFailed = QStringLiteral("The document could not be printed.");

// The moments of a print at which a test acts.
enum class Moment { WaitingForThePage, WritingThePdf };

// The text of a PDF file, as poppler's pdftotext reads it back; empty when it cannot.
QString PdfText(const QString& path) {
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {"-enc", "UTF-8", path, "-"});
    if (!pdftotext.waitForFinished(120000) || pdftotext.exitCode() != 0) {
        return QString();
    }
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

QString WithoutSpaces(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\s+")));
    return text;
}

// Where `a` and `b` first differ, with some text of each from there; empty when they do not.
QString FirstDifference(const QString& a, const QString& b) {
    qsizetype at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) {
        ++at;
    }
    if (at == a.size() && at == b.size()) {
        return QString();
    }
    return QStringLiteral("at %1 of %2/%3: \"%4\" / \"%5\"")
        .arg(at)
        .arg(a.size())
        .arg(b.size())
        .arg(a.mid(at, 60), b.mid(at, 60));
}

// Whether a print into `folder` is at `moment`. The engine ends the program when the page's
// renderer ends, or the page goes, in the first moments of making a PDF, so the tests act
// before it starts or once it has come.
bool PrintIsAt(Moment moment, const std::string& folder) {
    switch (moment) {
        case Moment::WaitingForThePage:
            return WaitsForThePage();
        case Moment::WritingThePdf:
            return WritesIn(folder);
    }
    return false;
}

}  // namespace

Q_DECLARE_METATYPE(Moment)

class PrintTest : public QObject {
    Q_OBJECT

private:
    TempFolder documents_;
    std::unique_ptr<TempFolder> targetsFolder_;
    QString Target(const std::string& name) {
        return QString::fromStdString(*targetsFolder_ / name);
    }
    QString Book(int pages) {
        return WritePackage(documents_, "book-" + std::to_string(pages) + ".odt", BigBook(pages));
    }

private slots:
    void init() { targetsFolder_ = std::make_unique<TempFolder>(); }

    void withoutDocumentNothingIsAsked() {
        WindowHarness window;
        window.form().PrintMenuItem->trigger();
        QCOMPARE(window.dialogs.Texts(), QStringList{"Document not loaded."});
        QCOMPARE(window.dialogs.shown[0].caption, QStringLiteral("Information"));
        QCOMPARE(window.dialogs.printDialogs, 0);
    }

    void cancelledDialogPrintsNothing() {
        WindowHarness window;
        window.Open(
            WritePackage(documents_, "plain.odt", MakeOdt(ContentXml("<text:p>plain</text:p>"))));
        window.dialogs.printTargets.push_back(QString());
        window.form().PrintMenuItem->trigger();
        QCOMPARE(window.dialogs.printDialogs, 1);
        QCOMPARE(window.dialogs.Texts(), QStringList());
        QCOMPARE(EntriesOf(targetsFolder_->path()), QStringList());
    }

    // Given while the page loads, the print waits for it, and then prints every block, those the
    // view skips out of sight too: the PDF's text is the page's, to its last note. An old file
    // at the target is replaced.
    void aBookPrintedDuringItsLoadIsWhole() {
        WindowHarness window;
        window.Open(Book(1000));
        QVERIFY(window.form().WebBrowser->IsLoading());
        const QString target = Target("book.pdf");
        WriteFile(target.toStdString(), "old");
        window.dialogs.printTargets.push_back(target);
        const AtMoment waiting(WaitsForThePage, [] {});
        window.form().PrintMenuItem->trigger();
        QVERIFY(waiting.seen);
        QCOMPARE(window.dialogs.Texts(), QStringList());
        QCOMPARE(EntriesOf(targetsFolder_->path()), QStringList{"book.pdf"});
        const QString printed = PdfText(target);
        QVERIFY2(!printed.isEmpty(), "no text read back (pdftotext is in poppler-utils)");
        QVERIFY(printed.trimmed().endsWith(QString::fromUtf8(kLastNote)));
        const QString page =
            window.Evaluate(QStringLiteral("document.body.textContent")).toString();
        const QString difference = FirstDifference(WithoutSpaces(printed), WithoutSpaces(page));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // The wait for the page, and the print itself, end by Cancel or by closing the window; then
    // nothing is said or written.
    void printCanBeEnded_data() {
        QTest::addColumn<Moment>("moment");
        QTest::addColumn<bool>("closeWindow");
        QTest::newRow("waiting, Cancel") << Moment::WaitingForThePage << false;
        QTest::newRow("waiting, window closed") << Moment::WaitingForThePage << true;
        QTest::newRow("printing, Cancel") << Moment::WritingThePdf << false;
        QTest::newRow("printing, window closed") << Moment::WritingThePdf << true;
    }
    void printCanBeEnded() {
        QFETCH(Moment, moment);
        QFETCH(bool, closeWindow);
        WindowHarness window;
        window.Open(Book(1000));
        if (moment != Moment::WaitingForThePage) {
            QVERIFY(window.WaitUntilLoaded());
        }
        window.dialogs.printTargets.push_back(Target("book.pdf"));
        const AtMoment end([&] { return PrintIsAt(moment, targetsFolder_->path()); },
                           [&] {
                               if (closeWindow) {
                                   window.form().close();
                               } else {
                                   QTest::mouseClick(CommandBox()->findChild<QPushButton*>(),
                                                     Qt::LeftButton);
                               }
                           });
        window.form().PrintMenuItem->trigger();
        QVERIFY(end.seen);
        QCOMPARE(window.dialogs.Texts(), QStringList());
        QCOMPARE(EntriesOf(targetsFolder_->path()), QStringList());
        QCOMPARE(window.form().isVisible(), !closeWindow);
        QCOMPARE(CommandBox(), nullptr);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // A renderer that ends during a print fails it with its message; the old file at the target
    // keeps its bytes and nothing is left beside it. The document is shown again afterwards.
    void rendererEndDuringAPrintFailsIt_data() {
        QTest::addColumn<Moment>("moment");
        QTest::newRow("waiting for the page") << Moment::WaitingForThePage;
        QTest::newRow("writing the PDF") << Moment::WritingThePdf;
    }
    void rendererEndDuringAPrintFailsIt() {
        QFETCH(Moment, moment);
        WindowHarness window;
        window.Open(Book(moment == Moment::WaitingForThePage ? 2000 : 1000));
        if (moment != Moment::WaitingForThePage) {
            QVERIFY(window.WaitUntilLoaded());
        }
        DocumentPage& page = *window.form().WebBrowser->Document();
        const QString target = Target("book.pdf");
        const std::string old(405264, 'o');
        WriteFile(target.toStdString(), old);
        window.dialogs.printTargets.push_back(target);
        bool ended = false;
        const AtMoment end(
            [&] { return PrintIsAt(moment, targetsFolder_->path()); },
            [&] {
                ended = QTest::qWaitFor([&page] { return page.renderProcessPid() > 0; }, 30000) &&
                        EndRenderer(page);
            });
        window.form().PrintMenuItem->trigger();
        QVERIFY(ended);
        QCOMPARE(window.dialogs.Texts(), QStringList{kPrintFailed});
        QCOMPARE(window.dialogs.shown[0].caption, QStringLiteral("Error"));
        QVERIFY(ReadFile(target.toStdString()) == old);
        QCOMPARE(EntriesOf(targetsFolder_->path()), QStringList{"book.pdf"});
        QTRY_VERIFY_WITH_TIMEOUT(window.form().WebBrowser->Document() != &page, 30000);
        QVERIFY(window.Markup().contains(QString::fromUtf8(kLastNote)));
        QVERIFY(!window.form().DocumentPath().isEmpty());
    }

    // A print that fails says so, and never that it printed.
    void failuresAreSaid_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("text");
        QTest::newRow("no such printer") << "printer:No such printer" << kPrintFailed;
        QTest::newRow("a folder at the file's name")
            << "folder.pdf"
            << "Cannot create file \"%1\". Is a directory.";
    }
    void failuresAreSaid() {
        QFETCH(QString, target);
        QFETCH(QString, text);
        if (!target.startsWith(QLatin1String("printer:"))) {
            target = Target(target.toStdString());
            fs::create_directory(target.toStdString());
            text = text.arg(target);
        }
        WindowHarness window;
        window.Open(
            WritePackage(documents_, "plain.odt", MakeOdt(ContentXml("<text:p>plain</text:p>"))));
        window.dialogs.printTargets.push_back(target);
        window.form().PrintMenuItem->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(window.dialogs.Texts(), QStringList{text}, 60000);
        QCOMPARE(CommandBox(), nullptr);
    }
};

FOLIVANT_WINDOW_TEST_MAIN(PrintTest)
#include "print_test.moc"
