// Every hostile document through File > "Open...": Open ends with the expected message or
// page, nothing outside the workspace is written, read or reached, the view runs and fetches
// nothing, the workspace goes at Close, at the next Open and at Exit, and the window goes on
// working.

#include <filesystem>
#include <utility>

#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

#include "hostile_cases.h"
#include "window_harness.h"
#include "window_test_main.h"

using namespace hostile;
using testing_files::ScopedTmpdir;

namespace {

std::vector<std::pair<QString, DocumentCase>> AllCases() {
    std::vector<std::pair<QString, DocumentCase>> cases;
    const auto add = [&cases](const char* family, const std::vector<DocumentCase>& familyCases) {
        for (const DocumentCase& hostileCase : familyCases) {
            cases.emplace_back(QStringLiteral("%1: %2").arg(family, hostileCase.name), hostileCase);
        }
    };
    const auto packaged = [](const std::vector<ContentCase>& contents) {
        std::vector<DocumentCase> documents;
        for (const ContentCase& content : contents) {
            documents.push_back(Packaged(content));
        }
        return documents;
    };
    add("archive", ArchiveCases());
    add("path", PathCases());
    add("content", packaged(ContentCases()));
    add("view", packaged(ViewCases()));
    return cases;
}

QString FileName(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QStringList ExpectedMessages(Outcome outcome, const QString& document) {
    switch (outcome) {
        case Outcome::OpenFailed:
            return {QStringLiteral("Failed to open the file \"%1\".").arg(FileName(document))};
        case Outcome::ReadFailed:
            return {QStringLiteral("Failed to read file \"%1\".").arg(FileName(document))};
        case Outcome::Page:
            break;
    }
    return {};
}

// Every entry below `folder`, links included and not followed, sorted.
QStringList EntriesBelow(const std::string& folder) {
    QStringList entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        entries << QString::fromStdString(entry.path().lexically_relative(folder).string());
    }
    entries.sort();
    return entries;
}

// Elements and attributes through which a page could run or load something of its own.
const QString kActiveContent = QStringLiteral(
    "document.querySelectorAll('script, iframe, frame, object, embed, link, style, base, form, "
    "meta[http-equiv]').length + [...document.querySelectorAll('*')].filter("
    "e => [...e.attributes].some(a => a.name.startsWith('on'))).length");

// QtWebEngine needs minutes to lay out a paragraph of 20 MB (1 MB: 3 s, 4 MB: 20 to 30 s), far
// longer than the rest of the suite; the core table still converts it.
const QStringList kTooSlowForTheView = {QStringLiteral("content: a 20 MB paragraph")};

// The middle of the page's first link, brought into view; null when there is none.
const QString kFirstLink = QStringLiteral(
    "(() => { const a = document.querySelector('a[href]'); if (!a) return null; "
    "a.scrollIntoView(); const r = a.getBoundingClientRect(); "
    "return [r.left + r.width / 2, r.top + r.height / 2]; })()");

}  // namespace

class HostileWindowTest : public QObject {
    Q_OBJECT

private:
    // What was handed to the desktop's browser or mail program.
    UrlCatcher desktop_{{"http", "https", "mailto"}};

    // File > "Open..." with `document`, under the deadline, until the view has loaded what it
    // shows; returns the view's markup.
    static QString Open(WindowHarness& window, const QString& document, const QString& what) {
        QElapsedTimer timer;
        timer.start();
        const QString markup = WithinLimit(what.toStdString(), [&] {
            window.Open(document);
            return window.Markup();
        });
        qInfo("%s: shown after %lld ms", qPrintable(what), timer.elapsed());
        return markup;
    }

    // Clicks the page's first link, if it has one, and lets the view act on it.
    static void ClickFirstLink(WindowHarness& window) {
        if (window.Evaluate(kFirstLink).toList().size() != 2) {
            return;
        }
        window.WaitUntilPainted();  // the link's place is known once the page is laid out
        const QVariantList middle = window.Evaluate(kFirstLink).toList();
        window.ClickAndWait(QPoint(middle.value(0).toInt(), middle.value(1).toInt()));
    }

    // A document whose pictures sit beside links out of the workspace, and an empty folder to
    // save it into.
    struct SaveScene {
        Sandbox sandbox;
        const QString document = QFile::decodeName(WritePicturesWithLinks(sandbox).c_str());
        const testing_files::TempFolder saved;
        const QString page = QString::fromStdString(saved / "page.html");
        const ScopedTmpdir temp{sandbox.temp()};
        WindowHarness window;
    };

    // Plants `what` at the target of Save As HTML, in `saved`, aiming at the sandbox's files.
    static void Plant(const QString& what, const Sandbox& sandbox,
                      const testing_files::TempFolder& saved) {
        const auto link = [](const std::string& target, const std::string& at) {
            QCOMPARE(::symlink(target.c_str(), at.c_str()), 0);
        };
        if (what == "page") {
            link(sandbox.documents() + "planted.html", saved / "page.html");
        } else if (what == "Pictures") {
            link(sandbox.documents(), saved / "Pictures");
        } else {
            QVERIFY(std::filesystem::create_directory(saved / "Pictures"));
            link(sandbox.documents() + "victim.png", saved / "Pictures/image.png");
        }
    }

    static void VerifyOutcome(WindowHarness& window, const QString& document, Outcome expected) {
        TViewForm& form = window.form();
        QCOMPARE(window.dialogs.Texts(), ExpectedMessages(expected, document));
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        if (expected != Outcome::Page) {
            QCOMPARE(window.dialogs.shown[0].caption, QStringLiteral("Error"));
            QCOMPARE(form.windowTitle(), QStringLiteral("Folivant"));
            return;
        }
        QCOMPARE(form.windowTitle(), QStringLiteral("Folivant - ") + document);
        const QUrl page = QUrl::fromLocalFile(form.WorkFolder() + "content.html");
        QCOMPARE(form.WebBrowser->url(), page);
        QCOMPARE(window.Evaluate(kActiveContent).toInt(), 0);
        ClickFirstLink(window);
        QCOMPARE(form.WebBrowser->url().adjusted(QUrl::RemoveFragment), page);
        const QString markup = window.Markup();
        QVERIFY(markup.contains(QLatin1String(kChosenText)));
        QVERIFY(!markup.contains(QLatin1String(kScriptRanText)));
        QVERIFY(!markup.contains(QLatin1String(kSecretText)));
    }

    // The sandbox's intrusions, and the addresses the view handed to the desktop.
    QString Intrusions(Sandbox& sandbox, const QString& workspace = {}) {
        QString found = QString::fromStdString(sandbox.Intrusions(workspace.toStdString()));
        for (const QUrl& url : std::exchange(desktop_.urls, {})) {
            found += QStringLiteral("handed to the desktop: ") + url.toString() + '\n';
        }
        return found;
    }

private slots:
    void init() { desktop_.urls.clear(); }

    void opensEveryDocumentSafely_data() {
        QTest::addColumn<int>("index");
        const auto cases = AllCases();
        for (std::size_t i = 0; i < cases.size(); ++i) {
            QTest::newRow(qPrintable(cases[i].first)) << static_cast<int>(i);
        }
    }
    void opensEveryDocumentSafely() {
        QFETCH(int, index);
        const auto [what, hostileCase] = AllCases()[static_cast<std::size_t>(index)];
        if (kTooSlowForTheView.contains(what)) {
            QSKIP("The view takes minutes to show this page");
        }
        Sandbox sandbox;
        const QString document = QFile::decodeName(hostileCase.write(sandbox).c_str());
        const QString plain = QFile::decodeName(WritePlainDocument(sandbox, "plain.odt").c_str());
        const ScopedTmpdir temp(sandbox.temp());
        WindowHarness window;
        const ChangeBetweenArchiverRuns change(hostileCase, sandbox,
                                               QFile::encodeName(document).toStdString());
        sandbox.Settle();

        Open(window, document, what);
        VerifyOutcome(window, document, hostileCase.expected);
        QCOMPARE(Intrusions(sandbox, window.form().WorkFolder()), QString());
        if (QTest::currentTestFailed()) {
            return;
        }

        // The workspace goes at Close, at the next Open and at Exit; the next document opens.
        window.form().CloseMenu->trigger();
        QCOMPARE(Intrusions(sandbox), QString());
        Open(window, document, what);
        window.dialogs.shown.clear();
        QVERIFY(Open(window, plain, "the next document").contains(QLatin1String(kChosenText)));
        QCOMPARE(window.dialogs.Texts(), QStringList());
        QCOMPARE(Intrusions(sandbox, window.form().WorkFolder()), QString());
        Open(window, document, what);
        window.DestroyForm();
        QCOMPARE(Intrusions(sandbox), QString());
    }

    // The clicks of the table must land: a web link at the same place goes to the browser.
    void clickReachesTheFirstLink() {
        Sandbox sandbox;
        const std::string url = sandbox.LoopbackUrl("clicked");
        const std::string document = sandbox.documents() + "link.odt";
        testing_files::WriteFile(document, testing_files::MakeOdt(testing_files::ContentXml(
                                               "<text:p><text:a xlink:href=\"" + url +
                                               "\">a link to click</text:a></text:p>")));
        const ScopedTmpdir temp(sandbox.temp());
        WindowHarness window;
        Open(window, QString::fromStdString(document), QStringLiteral("web link"));
        ClickFirstLink(window);
        QCOMPARE(desktop_.urls, QList<QUrl>{QUrl(QString::fromStdString(url))});
    }

    // Save As HTML copies the package's own pictures: never a link, nor what one points at.
    void saveAsHtmlCopiesOnlyThePackagesPictures() {
        SaveScene scene;
        Open(scene.window, scene.document, "pictures with links");
        QCOMPARE(scene.window.dialogs.Texts(), QStringList());
        scene.sandbox.Settle();

        scene.window.dialogs.files.push_back(scene.page);
        WithinLimit("Save As HTML", [&] {
            scene.window.form().SaveAsHTMLMenuItem->trigger();
            return true;
        });
        QCOMPARE(scene.window.dialogs.Texts(),
                 QStringList{QStringLiteral("Document have saved to \"%1\".").arg(scene.page)});
        QCOMPARE(EntriesBelow(scene.saved.path()),
                 (QStringList{"Pictures", "Pictures/image.png", "page.html"}));
        QCOMPARE(testing_files::ReadFile(scene.saved / "Pictures/image.png"),
                 std::string(kPictureBytes));
        QCOMPARE(Intrusions(scene.sandbox, scene.window.form().WorkFolder()), QString());
    }

    // Another user's links at the target: the page is written anew beside a link at its name, a
    // Pictures link is refused, and links inside Pictures are replaced, never written through.
    void saveAsHtmlNeverWritesThroughLinksAtTheTarget_data() {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QStringList>("expected");  // the texts shown, {page} and {folder} filled
        QTest::addColumn<QStringList>("entries");   // what the target folder then holds
        const QString fileQuestion =
            QStringLiteral("The file \"{page}\" file already exists. Do you want to overwrite it?");
        const QString folderQuestion = QStringLiteral(
            "The folder \"{folder}Pictures\" already exists. Do you want to overwrite it?");
        const QString saved = QStringLiteral("Document have saved to \"{page}\".");
        QTest::newRow("dangling link at the page's name")
            << "page" << QStringList{fileQuestion, saved}
            << QStringList{"Pictures", "Pictures/image.png", "page.html"};
        QTest::newRow("Pictures a link to a folder outside")
            << "Pictures" << QStringList{folderQuestion, "Cannot create \"Pictures\" folder."}
            << QStringList{"Pictures", "page.html"};
        QTest::newRow("links inside Pictures")
            << "inside Pictures" << QStringList{folderQuestion, saved}
            << QStringList{"Pictures", "Pictures/image.png", "page.html"};
    }
    void saveAsHtmlNeverWritesThroughLinksAtTheTarget() {
        QFETCH(QString, planted);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, entries);
        SaveScene scene;
        testing_files::WriteFile(scene.sandbox.documents() + "victim.png", "victim");
        Open(scene.window, scene.document, "pictures with links");
        QCOMPARE(scene.window.dialogs.Texts(), QStringList());
        Plant(planted, scene.sandbox, scene.saved);
        scene.sandbox.Settle();

        scene.window.dialogs.files.push_back(scene.page);
        scene.window.dialogs.answers = {true};
        scene.window.form().SaveAsHTMLMenuItem->trigger();
        expected.replaceInStrings("{page}", scene.page)
            .replaceInStrings("{folder}", QString::fromStdString(scene.saved.path()));
        QCOMPARE(scene.window.dialogs.Texts(), expected);
        QCOMPARE(EntriesBelow(scene.saved.path()), entries);
        QVERIFY(!std::filesystem::is_symlink(scene.saved / "page.html"));
        QVERIFY(testing_files::ReadFile(scene.saved / "page.html").find(kChosenText) !=
                std::string::npos);
        if (entries.contains("Pictures/image.png")) {
            QVERIFY(!std::filesystem::is_symlink(scene.saved / "Pictures/image.png"));
            QCOMPARE(testing_files::ReadFile(scene.saved / "Pictures/image.png"),
                     std::string(kPictureBytes));
        }
        QCOMPARE(Intrusions(scene.sandbox, scene.window.form().WorkFolder()), QString());
    }
};

FOLIVANT_WINDOW_TEST_MAIN(HostileWindowTest)
#include "hostile_window_test.moc"
