// Opening documents all the way to the shown page: a built document and the corpus of real
// documents, the page file, the page's structure in the view, pictures, and conversion failures.

#include <QDirIterator>
#include <QRegularExpression>
#include <QWebEngineLoadingInfo>
#include <QXmlStreamReader>

#include "window_harness.h"
#include "window_test_main.h"

using namespace testing_files;

namespace {

// Whitespace runs as one space; the zero-width no-break space that some documents start their
// text with is not kept by the view.
QString Normalized(QString text) {
    // Removed first, because the view never keeps this character; a document whose text opens with
    // it would otherwise never match what the page shows.
    text.remove(QChar(0xFEFF));
    // Every run of whitespace, tabs and line breaks included, becomes one space, and the ends are
    // trimmed, so "  a\t\n b " turns into "a b".
    return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")).trimmed();
}

// Text the page must show: the document body's text, except what the page leaves out by design
// or keeps in attributes (recorded deletions, image descriptions, embedded picture data,
// annotation authors and dates, and the entries a table of contents stores, which the page
// regenerates from the headings).
QStringList ShownTextOf(const QString& contentXml) {
    QFile file(contentXml);
    file.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&file);
    // A stack of qualified element names from the root to the current node: each start element
    // pushes and each end element pops, so path.contains asks whether any enclosing element has
    // that name.
    QStringList path;
    QStringList texts;
    // Character data under any enclosing element named here is left out of the expected text.
    const QStringList hidden = {"text:tracked-changes", "svg:desc", "office:binary-data",
                                "dc:creator", "dc:date"};
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            path << xml.qualifiedName().toString();
        } else if (xml.isEndElement()) {
            path.removeLast();
        } else if (xml.isCharacters() && path.contains(QStringLiteral("office:text"))) {
            // A table of contents keeps its title inside text:index-title within text:index-body,
            // so the title is still expected while the stored entries are not.
            const bool storedEntry = path.contains(QStringLiteral("text:index-body")) &&
                                     !path.contains(QStringLiteral("text:index-title"));
            const bool left = std::any_of(hidden.begin(), hidden.end(),
                                          [&](const QString& name) { return path.contains(name); });
            // Each character run is normalized on its own, so the result is a list of pieces; the
            // caller checks that each piece is in the page, not the order between pieces.
            const QString text = Normalized(xml.text().toString());
            // Runs that held only whitespace normalize to empty and are skipped.
            if (!text.isEmpty() && !storedEntry && !left) {
                texts << text;
            }
        }
    }
    // The pieces come out in document order.
    return texts;
}

}  // namespace

// Each slot builds its own WindowHarness, writes its packages into documents_, opens them and then
// checks the dialogs, the window title, the written page file or the live page through Evaluate.
class DisplayTest : public QObject {
    Q_OBJECT

private:
    // One temporary folder for the whole run, holding every package the slots write.
    TempFolder documents_;

    // Clicks the middle of the page's first element that `selector` selects.
    static void Click(WindowHarness& window, const QString& selector) {
        // Waits for painting first so that the rectangle the script measures belongs to the page
        // on the screen.
        window.WaitUntilPainted();
        // The script returns the centre of the element's box, for example x 10, width 60, y 20,
        // height 16 gives (40, 28); a missing entry reads as 0 through value().
        const QVariantList centre =
            window
                .Evaluate(QStringLiteral("(() => { const r = document.querySelector('%1')"
                                         ".getBoundingClientRect();"
                                         " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
                              .arg(selector))
                .toList();
        window.ClickAndWait(QPoint(centre.value(0).toInt(), centre.value(1).toInt()));
    }

private slots:
    // A built document always; the corpus's documents when there is a corpus folder.
    void documentsShowTheirText_data() {
        QTest::addColumn<QString>("document");
        // This row needs nothing outside the test, so the slot always has at least one row.
        QTest::newRow("built: sample.odt")
            << WritePackage(documents_, "sample.odt", MakeSampleOdt());
        AddCorpusRows();
    }
    void documentsShowTheirText() {
        QFETCH(QString, document);
        WindowHarness window;
        window.Open(document);
        // An empty dialog list means the conversion went through; the title then carries the full
        // path after "Folivant - ".
        QCOMPARE(window.dialogs.Texts(), QStringList());
        QCOMPARE(window.form().windowTitle(), QStringLiteral("Folivant - ") + document);
        // The body's text is read only after loading, so it comes from the page of this document.
        QVERIFY(window.WaitUntilLoaded());
        const QString shown =
            Normalized(window.Evaluate(QStringLiteral("document.body.textContent")).toString());
        // The expected text comes from the content.xml unpacked into the work folder, the same
        // file the page was built from.
        for (const QString& text : ShownTextOf(window.form().WorkFolder() + "content.xml")) {
            // The missing piece itself is the failure message, so a failure names the text that is
            // not shown.
            QVERIFY2(shown.contains(text), qPrintable(text));
        }
    }

    void pageFileIsUtf8WithCrLfLines() {
        WindowHarness window;
        const std::string body =
            "<text:p>é ß 中文</text:p><text:p>line&#10;inside&#13;text</text:p>";
        const QString document = WritePackage(documents_, "lines.odt", MakeOdt(ContentXml(body)));
        window.Open(document);
        const std::string page =
            ReadFile(window.form().WorkFolder().toStdString() + "content.html");
        // rfind from position 0 returning 0 means the file starts with the UTF-8 byte order mark
        // EF BB BF.
        QVERIFY(page.rfind("\xEF\xBB\xBF", 0) == 0);
        // The size check keeps substr in range and asks for more than the mark and one line
        // ending; the last two bytes must be CR LF.
        QVERIFY(page.size() > 5 && page.substr(page.size() - 2) == "\r\n");
        // Every LF needs a CR just before it and every CR an LF just after; the i > 0 and i + 1 <
        // size tests keep the index in range for a leading LF or a trailing CR.
        for (std::size_t i = 0; i < page.size(); ++i) {
            if (page[i] == '\n') {
                QVERIFY2(i > 0 && page[i - 1] == '\r', "a line feed without its carriage return");
            } else if (page[i] == '\r') {
                QVERIFY2(i + 1 < page.size() && page[i + 1] == '\n', "a lone carriage return");
            }
        }
        // The raw UTF-8 bytes of the source text appear unchanged, so they were written as
        // characters and not as character references.
        QVERIFY(page.find("é ß 中文") != std::string::npos);
    }

    void pageKeepsItsStructureInTheView() {
        WindowHarness window;
        const std::string body =
            "<text:h text:outline-level=\"1\">Title</text:h>"
            "<text:p text:style-name=\"After\"><text:span text:style-name=\"T\"/>after"
            "<text:bookmark text:name=\"mark\"/> end</text:p>"
            "<text:list text:style-name=\"L1\"/><text:p text:style-name=\"Last\">last</text:p>";
        window.Open(WritePackage(documents_, "structure.odt", MakeOdt(ContentXml(body))));
        QVERIFY(window.WaitUntilLoaded());
        // An empty anchor, span or list read as an open tag would swallow what follows it.
        QCOMPARE(window.Evaluate("document.querySelector('h1 > a').childNodes.length").toInt(), 0);
        QCOMPARE(
            window.Evaluate("document.querySelector('p.After').closest('a, span, h1') === null")
                .toBool(),
            true);
        // The view's own groups of blocks aside.
        QCOMPARE(window
                     .Evaluate("((parent) => parent.localName.startsWith('folivant-group-') ? "
                               "parent.parentElement : parent)("
                               "document.querySelector('p.Last').parentElement).tagName")
                     .toString(),
                 QStringLiteral("BODY"));
        // CSS1Compat is standards mode; a page parsed in quirks mode reports BackCompat.
        QCOMPARE(window.Evaluate("document.compatMode").toString(), QStringLiteral("CSS1Compat"));
    }

    void picturesResolveToTheUnpackedFolder() {
        WindowHarness window;
        const std::string body =
            "<text:p>before<draw:frame text:anchor-type=\"as-char\" svg:width=\"2cm\" "
            "svg:height=\"1cm\"><draw:image xlink:href=\"Pictures/red.png\"/>"
            "<svg:desc>A red box</svg:desc></draw:frame>after</text:p>";
        window.Open(WritePackage(
            documents_, "picture.odt",
            MakeOdt(ContentXml(body), {{"Pictures/red.png", SolidPng(Qt::red, 40, 20)}})));
        QVERIFY(window.WaitUntilLoaded());
        // getAttribute gives the attribute as written, not the absolute URL that the src property
        // would resolve it to.
        const QString src = window.Evaluate("document.images[0].getAttribute('src')").toString();
        QCOMPARE(src, QStringLiteral("Pictures/red.png"));
        // Joined onto the work folder, the same relative path must name a real file, so the
        // picture was unpacked where the page resolves it.
        QVERIFY(QFileInfo(window.form().WorkFolder() + src).isFile());
        // Retried because the picture decodes after loading; 40 is the PNG's pixel width, not the
        // frame's 2cm.
        QTRY_COMPARE(window.Evaluate("document.images[0].naturalWidth").toInt(), 40);
        // The description becomes the alt text, which is why ShownTextOf leaves svg:desc out of
        // the shown text.
        QCOMPARE(window.Evaluate("document.images[0].alt").toString(), QStringLiteral("A red box"));
    }

    void conversionFailuresReportAndWriteNoPage_data() {
        // Each row is a package that cannot be converted: no content.xml, a content.xml cut off
        // inside its first tag, or a folder entry named content.xml/.
        QTest::addColumn<QByteArray>("package");
        QTest::newRow("no content.xml") << QByteArray::fromStdString(
            MakeZip({{"mimetype", "application/vnd.oasis.opendocument.text"}}));
        QTest::newRow("not well-formed")
            << QByteArray::fromStdString(MakeOdt("<office:document-content"));
        QTest::newRow("content.xml is a folder")
            << QByteArray::fromStdString(MakeZip({{"content.xml/", "", ZipEntry::Kind::Folder}}));
    }
    void conversionFailuresReportAndWriteNoPage() {
        QFETCH(QByteArray, package);
        WindowHarness window;
        const QString document = WritePackage(documents_, "broken file.odt", package.toStdString());
        window.Open(document);
        // The message quotes only the file name, space included, not the whole path.
        QCOMPARE(window.dialogs.Texts(),
                 QStringList{QStringLiteral("Failed to read file \"broken file.odt\".")});
        QCOMPARE(window.dialogs.shown[0].caption, QStringLiteral("Error"));
        // The title falls back to the bare program name while DocumentPath still holds the path
        // that failed.
        QCOMPARE(window.form().windowTitle(), QStringLiteral("Folivant"));
        QCOMPARE(window.form().DocumentPath(), document);
        QVERIFY(!QFileInfo::exists(window.form().WorkFolder() + "content.html"));
        // A null override cursor means no busy cursor was left set on the failure path.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

        // The step on its own reports the same.
        QVERIFY(!window.form().ConvertDocument());
        // Calling the conversion again shows a second dialog, so the count is two and the second
        // text equals the first.
        QCOMPARE(window.dialogs.Texts().size(), 2);
        QCOMPARE(window.dialogs.Texts().last(), window.dialogs.Texts().first());
        QVERIFY(!QFileInfo::exists(window.form().WorkFolder() + "content.html"));
    }

    // The entity stays empty: the page shows the text around it, never the file.
    void externalEntityIsNotRead() {
        const std::string secret = documents_ / "secret.txt";
        WriteFile(secret, "SECRET-MARKER");
        // The DOCTYPE declaring an entity that points at the file goes in front; substr cuts off
        // as many characters as the XML declaration ContentXml's text starts with, because a
        // declaration may only stand first.
        const std::string content =
            "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY x SYSTEM \"file://" + secret + "\">]>" +
            ContentXml("<text:p>see &x; here</text:p>")
                .substr(std::string("<?xml version=\"1.0\" "
                                    "encoding=\"UTF-8\"?>")
                            .size());
        WindowHarness window;
        window.Open(WritePackage(documents_, "entity.odt", MakeOdt(content)));
        QCOMPARE(window.dialogs.Texts(), QStringList());
        const std::string page =
            ReadFile(window.form().WorkFolder().toStdString() + "content.html");
        // Two spaces: "see " and " here" stay around an entity that expands to nothing.
        QVERIFY(page.find("see  here") != std::string::npos);
        QVERIFY(page.find("SECRET-MARKER") == std::string::npos);
        // The live page in the view is checked as well as the written file.
        const QString markup = window.Markup();
        QVERIFY(markup.contains(QStringLiteral("see  here")));
        QVERIFY(!markup.contains(QStringLiteral("SECRET-MARKER")));
    }

    void linksStayInThePageOrGoToTheDesktop_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("handedToDesktop");  // empty: not followed at all
        QTest::addColumn<QString>("fragment");         // where the view is then
        QTest::newRow("note") << "#footnote-1"
                              << ""
                              << "footnote-1";
        QTest::newRow("web") << "https://example.invalid/page"
                             << "https://example.invalid/page"
                             << "";
        QTest::newRow("mail") << "mailto:someone@example.invalid"
                              << "mailto:someone@example.invalid"
                              << "";
        // Neither file row is followed or handed to the desktop.
        QTest::newRow("local file") << "file:///etc/hostname"
                                    << ""
                                    << "";
        QTest::newRow("relative file") << "content.xml"
                                       << ""
                                       << "";
    }
    void linksStayInThePageOrGoToTheDesktop() {
        QFETCH(QString, link);
        QFETCH(QString, handedToDesktop);
        QFETCH(QString, fragment);
        const std::string body = "<text:p><text:a xlink:href=\"" + link.toStdString() +
                                 "\">follow me</text:a><text:note><text:note-citation>1"
                                 "</text:note-citation><text:note-body><text:p>note</text:p>"
                                 "</text:note-body></text:note></text:p>";
        WindowHarness window;
        window.Open(WritePackage(documents_, "links.odt", MakeOdt(ContentXml(body))));
        QVERIFY(window.WaitUntilLoaded());
        UrlCatcher catcher;
        HtmlView& view = *window.form().WebBrowser;
        // Kept to check at the end that, with the fragment removed, the view is still on this
        // page, so no link took it elsewhere.
        const QUrl page = view.url();
        // "a[href]" picks the first link with a target, the "follow me" link, which comes before
        // the note in the paragraph.
        Click(window, QStringLiteral("a[href]"));
        if (!fragment.isEmpty()) {
            QTRY_COMPARE(view.url().fragment(), fragment);
        }
        if (!handedToDesktop.isEmpty()) {
            // Waits until something has arrived, because the hand-over can come after the click
            // returns, before the exact comparison.
            QTRY_VERIFY(!catcher.urls.isEmpty());
        }
        // Rows with an empty hand-over column need the list to stay empty.
        QCOMPARE(catcher.urls,
                 handedToDesktop.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(handedToDesktop)});
        QCOMPARE(view.url().adjusted(QUrl::RemoveFragment), page);
    }

    void otherDocumentKindsShowAnEmptyBody() {
        // A package whose body is office:spreadsheet rather than office:text.
        const std::string spreadsheet = std::string(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
            "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
            "<office:spreadsheet><table:table><table:table-row><table:table-cell><text:p>cell"
            "</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet>"
            "</office:body></office:document-content>");
        WindowHarness window;
        const QString document = WritePackage(documents_, "sheet.ods", MakeOdt(spreadsheet));
        window.Open(document);
        QCOMPARE(window.dialogs.Texts(), QStringList());
        QCOMPARE(window.form().windowTitle(), QStringLiteral("Folivant - ") + document);
        QVERIFY(window.WaitUntilLoaded());
        // No error and a set title, yet the cell's text is not shown: the body has no elements.
        QCOMPARE(window.Evaluate("document.body.childElementCount").toInt(), 0);
    }

    void captionShowsANonAsciiPathUnchanged() {
        WindowHarness window;
        // An umlaut, a sharp s, CJK characters and spaces in one file name.
        const QString document = WritePackage(documents_, "Über straße 中文.odt",
                                              MakeOdt(ContentXml("<text:p>x</text:p>")));
        window.Open(document);
        QCOMPARE(window.dialogs.Texts(), QStringList());
        QCOMPARE(window.form().windowTitle(), QStringLiteral("Folivant - ") + document);
    }
};

// Sets up the application as window tests need and runs every slot of DisplayTest.
FOLIVANT_WINDOW_TEST_MAIN(DisplayTest)
#include "display_test.moc"
