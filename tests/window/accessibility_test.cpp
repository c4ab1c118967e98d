// A screen reader reads the page: the view builds its accessibility tree while the desktop's
// accessibility bus says that a screen reader or another assistive technology is on, and only
// then. The desktop is a session bus of the test's own with a stand-in for the accessibility bus
// on it, on a real X server, where Qt's accessibility reads that bus. What Qt and the view have
// read belongs to the process, so every row needs a process of its own, as CTest gives it.

#include <optional>

#include <QAccessible>
#include <QProcess>

#include "private_session_bus.h"
#include "window_harness.h"
#include "window_test_main.h"

using namespace testing_files;

namespace {

// The desktop's accessibility bus while it lives, saying what `status` names: "screen-reader",
// "enabled" (another assistive technology), or neither.
class AccessibilityBus {
public:
    explicit AccessibilityBus(const QStringList& status) {
        EndWithTheTest(process_);
        process_.start(TestBinFolder() + QStringLiteral("fake_accessibility_bus"), status);
        while (!Ready() && process_.waitForReadyRead(30000)) {
        }
    }
    ~AccessibilityBus() {
        process_.terminate();
        process_.waitForFinished(10000);
    }

    bool Ready() { return Answered().contains(QLatin1String("ready")); }
    // "ready", then the questions that it answered, as they came.
    QStringList Answered() {
        lines_ << QString::fromLocal8Bit(process_.readAllStandardOutput())
                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return lines_;
    }

private:
    QProcess process_;
    QStringList lines_;
};

struct Node {
    QAccessible::Role role;
    QString name;
};

void AddNodes(QAccessibleInterface* node, QList<Node>& nodes) {
    if (node == nullptr || !node->isValid()) {
        return;
    }
    nodes.append({node->role(), node->text(QAccessible::Name)});
    for (int child = 0; child < node->childCount(); ++child) {
        AddNodes(node->child(child), nodes);
    }
}

// The names of the nodes of `role` in the view's accessibility tree, in the order a screen
// reader reads them.
QStringList Named(HtmlView& view, QAccessible::Role role) {
    QList<Node> nodes;
    AddNodes(QAccessible::queryAccessibleInterface(&view), nodes);
    QStringList names;
    for (const Node& node : nodes) {
        if (node.role == role) {
            names << node.name;
        }
    }
    return names;
}

const QStringList kHeadings{QStringLiteral("Chapter one"), QStringLiteral("Chapter two")};

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

public:
    // Before anything of Qt's reads the session bus; and nothing from the test's own surroundings
    // turns accessibility on.
    AccessibilityTest() {
        qputenv("DBUS_SESSION_BUS_ADDRESS", session_.Address().toLocal8Bit());
        for (const char* variable : {"AT_SPI_BUS_ADDRESS", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON",
                                     "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"}) {
            qunsetenv(variable);
        }
    }

private:
    PrivateSessionBus session_;
    TempFolder documents_;
    int rows_ = 0;

    QString Document() {
        return WritePackage(
            documents_, "chapters.odt",
            MakeOdt(ContentXml(
                "<text:h text:outline-level=\"1\">Chapter one</text:h>"
                "<text:p>A paragraph with <text:a xlink:type=\"simple\" "
                "xlink:href=\"https://example.org/\">a link</text:a> in it.</text:p>"
                "<text:list><text:list-item><text:p>An item</text:p></text:list-item>"
                "<text:list-item><text:p>Another item</text:p></text:list-item></text:list>"
                "<text:h text:outline-level=\"2\">Chapter two</text:h>")));
    }

    // Opens the document in `window` and waits until the page is on the screen.
    void OpenAndShow(WindowHarness& window) {
        QVERIFY(QTest::qWaitForWindowExposed(&window.form()));
        window.Open(Document());
        QVERIFY(window.WaitUntilLoaded());
        window.WaitUntilPainted();
    }

    // The headings, the link, the list and the text of the page, as a screen reader reads them.
    static void VerifyTheTreeHoldsThePage(HtmlView& view) {
        QTRY_COMPARE_WITH_TIMEOUT(Named(view, QAccessible::Heading), kHeadings, 30000);
        QCOMPARE(Named(view, QAccessible::Link), QStringList{QStringLiteral("a link")});
        QCOMPARE(Named(view, QAccessible::List).size(), 1);
        QCOMPARE(Named(view, QAccessible::ListItem).size(), 2);
        const QStringList text = Named(view, QAccessible::StaticText);
        QVERIFY2(text.contains(QStringLiteral("A paragraph with ")), qPrintable(text.join('|')));
        QVERIFY2(text.contains(QStringLiteral("Another item")), qPrintable(text.join('|')));
    }

private slots:
    void initTestCase() { QVERIFY2(!session_.Address().isEmpty(), "no session bus"); }

    void init() {
        if (++rows_ > 1) {
            QSKIP("needs a process of its own, as CTest runs each row");
        }
    }

    void treeOfThePageForAssistiveTechnology_data() {
        QTest::addColumn<QStringList>("status");
        QTest::newRow("screen reader") << QStringList{QStringLiteral("screen-reader")};
        QTest::newRow("other assistive technology") << QStringList{QStringLiteral("enabled")};
    }
    void treeOfThePageForAssistiveTechnology() {
        QFETCH(QStringList, status);
        AccessibilityBus desktop(status);
        QVERIFY(desktop.Ready());
        WindowHarness window;
        OpenAndShow(window);
        VerifyTheTreeHoldsThePage(*window.form().WebBrowser);
    }

    // Once the page is on the screen, the tree is not coming: Qt has asked the desktop, when there
    // was anyone to ask, and left its accessibility off.
    void noTreeWithoutAssistiveTechnology_data() {
        QTest::addColumn<bool>("accessibilityBus");
        QTest::newRow("no accessibility bus") << false;
        QTest::newRow("nothing on") << true;
    }
    void noTreeWithoutAssistiveTechnology() {
        QFETCH(bool, accessibilityBus);
        std::optional<AccessibilityBus> desktop;
        if (accessibilityBus) {
            desktop.emplace(QStringList());
            QVERIFY(desktop->Ready());
        }
        WindowHarness window;
        OpenAndShow(window);
        if (desktop) {
            QTRY_VERIFY_WITH_TIMEOUT(
                desktop->Answered().contains(QLatin1String("IsEnabled")) &&
                    desktop->Answered().contains(QLatin1String("ScreenReaderEnabled")),
                30000);
        }
        window.Evaluate(QStringLiteral("1"));  // a round trip to the page's renderer
        QVERIFY(!QAccessible::isActive());
        HtmlView& view = *window.form().WebBrowser;
        QCOMPARE(Named(view, QAccessible::Heading), QStringList());
        QCOMPARE(Named(view, QAccessible::Link), QStringList());
        QCOMPARE(Named(view, QAccessible::StaticText), QStringList());
    }

    // A screen reader started after the document shows, with the desktop's accessibility bus.
    void treeOnceAScreenReaderStarts() {
        WindowHarness window;
        OpenAndShow(window);
        QCOMPARE(Named(*window.form().WebBrowser, QAccessible::Heading), QStringList());
        AccessibilityBus desktop({QStringLiteral("screen-reader")});
        QVERIFY(desktop.Ready());
        VerifyTheTreeHoldsThePage(*window.form().WebBrowser);
    }
};

FOLIVANT_WINDOW_TEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
