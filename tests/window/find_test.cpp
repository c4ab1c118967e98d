// Find in the page: what the bar finds in a book of thousands of pages, also while it loads,
// how its keys move between the matches and give the keyboard back, and what happens to it when
// the page under it is replaced.

#include <QApplication>
#include <QLineEdit>

#include "FindBar.h"
#include "big_book.h"
#include "window_harness.h"
#include "window_test_main.h"

using namespace testing_files;

namespace {

// A book of thousands of pages may take this long to load, and a search in it as long again, on
// a busy machine.
constexpr int kBookTimeoutMs = 240000;

// Opens `book` and waits until it has loaded.
bool OpenBook(WindowHarness& window, const QString& book) {
    window.Open(book);
    return QTest::qWaitFor([&window] { return !window.form().WebBrowser->IsLoading(); },
                           kBookTimeoutMs);
}

QString Status(WindowHarness& window) {
    return window.form().FindPanel->Status();
}

// Ctrl+F in the page, then `text` typed into the bar.
void TypeIntoTheBar(WindowHarness& window, const QString& text) {
    window.form().WebBrowser->setFocus();
    QTest::keyClick(window.form().WebBrowser->focusProxy(), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(window.form().FindPanel->isVisible());
    QTest::keyClicks(QApplication::focusWidget(), text);
}

}  // namespace

class FindTest : public QObject {
    Q_OBJECT

private:
    TempFolder documents_;

    QString Document(const std::string& name, const std::string& body) {
        return WritePackage(documents_, name, MakeOdt(ContentXml(body)));
    }

private slots:
    // Blocks out of sight, in the view's groups, are searched too: the book's notes come last.
    void findsAnywhereInABigBook_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");
        QTest::newRow("the last note") << QString::fromUtf8(kLastNote) << "1 of 1";
        QTest::newRow("case-blind") << "THE LAST NOTE of the Book"
                                    << "1 of 1";
        QTest::newRow("headings 500 and 5000") << "Chapter 500"
                                               << "1 of 2";
        QTest::newRow("notes 499 and 4990 to 4999") << "Note 499"
                                                    << "1 of 11";
        QTest::newRow("nowhere") << "Folivant"
                                 << "No matches";
    }
    void findsAnywhereInABigBook() {
        QFETCH(QString, text);
        QFETCH(QString, status);
        WindowHarness window;
        QVERIFY(OpenBook(window, WritePackage(documents_, "book.odt", BigBook(5000))));
        TypeIntoTheBar(window, text);
        QTRY_COMPARE_WITH_TIMEOUT(Status(window), status, kBookTimeoutMs);
        if (status != QLatin1String("No matches")) {
            // The match is brought into sight, far down the book.
            const double scrolled =
                window.Evaluate("scrollY / (document.scrollingElement.scrollHeight - innerHeight)")
                    .toDouble();
            QVERIFY2(scrolled > 0.05, qPrintable(QString::number(scrolled)));
        }
    }

    // Enter and F3 go on, Shift with them back, round past either end.
    void nextAndPreviousGoRound() {
        WindowHarness window;
        window.Open(Document("three.odt",
                             "<text:p>alpha one</text:p><text:p>Alpha two</text:p>"
                             "<text:p>ALPHA three</text:p>"));
        QVERIFY(window.WaitUntilLoaded());
        TypeIntoTheBar(window, QStringLiteral("alpha"));
        QTRY_COMPARE(Status(window), QStringLiteral("1 of 3"));
        struct Step {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            const char* status;
        };
        const Step steps[] = {{Qt::Key_Return, {}, "2 of 3"},
                              {Qt::Key_F3, {}, "3 of 3"},
                              {Qt::Key_F3, {}, "1 of 3"},
                              {Qt::Key_F3, Qt::ShiftModifier, "3 of 3"},
                              {Qt::Key_Return, Qt::ShiftModifier, "2 of 3"},
                              {Qt::Key_Enter, {}, "3 of 3"}};
        for (const Step& step : steps) {
            QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
            QTRY_COMPARE(Status(window), QString::fromLatin1(step.status));
        }
    }

    // Escape closes the bar, ends the highlight and gives the keyboard back to the page, where it
    // stays: not on the page's next link. The bar opens again on the same text.
    void escapeGivesTheKeyboardBackToThePage() {
        WindowHarness window;
        window.Open(Document("words.odt",
                             "<text:p>find me</text:p><text:p><text:a "
                             "xlink:href=\"https://example.org/\">a link</text:a>"
                             "</text:p>"));
        QVERIFY(window.WaitUntilLoaded());
        QVERIFY(QTest::qWaitForWindowActive(&window.form()));
        TypeIntoTheBar(window, QStringLiteral("find"));
        QTRY_COMPARE(Status(window), QStringLiteral("1 of 1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        FindBar& bar = *window.form().FindPanel;
        QVERIFY(bar.isHidden());
        QCOMPARE(bar.Text(), QStringLiteral("find"));  // offered again when the bar opens
        QTRY_COMPARE(QApplication::focusWidget(), window.form().WebBrowser->focusProxy());
        QCOMPARE(window.Evaluate(QStringLiteral("document.activeElement.tagName")).toString(),
                 QStringLiteral("BODY"));
        QTest::keyClick(window.form().WebBrowser->focusProxy(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(bar.isVisible());
        QCOMPARE(qobject_cast<QLineEdit*>(QApplication::focusWidget())->selectedText(),
                 QStringLiteral("find"));
        QTRY_COMPARE(Status(window), QStringLiteral("1 of 1"));
    }

    // What the bar finds while the page loads is what is there; once it has loaded the bar
    // searches again, and finds what came last.
    void findDuringALoadSearchesAgainAtItsEnd() {
        WindowHarness window;
        window.Open(WritePackage(documents_, "book.odt", BigBook(5000)));
        QVERIFY(window.form().WebBrowser->IsLoading());
        TypeIntoTheBar(window, QString::fromUtf8(kLastNote));
        QTRY_COMPARE_WITH_TIMEOUT(Status(window), QStringLiteral("1 of 1"), kBookTimeoutMs * 2);
        QVERIFY(!window.form().WebBrowser->IsLoading());
    }

    // A new document is searched afresh.
    void openAndCloseClearTheBar_data() {
        QTest::addColumn<bool>("openAnother");
        QTest::newRow("Close") << false;
        QTest::newRow("Open") << true;
    }
    void openAndCloseClearTheBar() {
        QFETCH(bool, openAnother);
        WindowHarness window;
        window.Open(Document("first.odt", "<text:p>word</text:p>"));
        QVERIFY(window.WaitUntilLoaded());
        TypeIntoTheBar(window, QStringLiteral("word"));
        QTRY_COMPARE(Status(window), QStringLiteral("1 of 1"));
        if (openAnother) {
            window.Open(Document("second.odt", "<text:p>word</text:p>"));
        } else {
            window.form().CloseMenu->trigger();
        }
        FindBar& bar = *window.form().FindPanel;
        QVERIFY(bar.isHidden());
        QCOMPARE(bar.Text(), QString());
        QCOMPARE(Status(window), QString());
    }

    // The page whose renderer ended is replaced by a new one showing the document again: the
    // bar stays, and searches that one once it has loaded.
    void aPageShownAgainIsSearchedToo() {
        WindowHarness window;
        QVERIFY(OpenBook(window, WritePackage(documents_, "book.odt", BigBook(300))));
        TypeIntoTheBar(window, QString::fromUtf8(kLastNote));
        QTRY_COMPARE_WITH_TIMEOUT(Status(window), QStringLiteral("1 of 1"), kBookTimeoutMs);
        DocumentPage* const first = window.form().WebBrowser->Document();
        QVERIFY(EndRenderer(*first));
        QTRY_VERIFY_WITH_TIMEOUT(window.form().WebBrowser->Document() != first, 30000);
        QVERIFY(window.form().FindPanel->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(Status(window), QStringLiteral("1 of 1"), kBookTimeoutMs);
        QVERIFY(!window.form().WebBrowser->IsLoading());
    }
};

FOLIVANT_WINDOW_TEST_MAIN(FindTest)
#include "find_test.moc"
