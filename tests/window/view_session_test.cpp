// The view in a session of use: Save As at any moment of a load, renderers that end,
// Close and Open during a load, and what history, the context menu and odd links can do to
// the shown document.

#include <functional>

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QMimeData>
#include <QWebEngineHistory>
#include <QtNumeric>

#include "PanelStatusBar.h"

#include "big_book.h"
#include "view_processes.h"
#include "window_harness.h"
#include "window_test_main.h"

using namespace testing_files;

namespace {

const std::string kLinks =
    "<text:p><text:a xlink:href=\"#target\">to the end</text:a></text:p>"
    "<text:p><text:a xlink:href=\"LINK\">the odd link</text:a></text:p>"
    "<text:p><text:bookmark text:name=\"target\"/>Text of the linked document</text:p>";

// The middle of the first element matching `selector`, brought into view.
QPoint MiddleOf(WindowHarness& window, const QString& selector) {
    const QVariantList middle =
        window
            .Evaluate(QStringLiteral("(() => { const e = document.querySelector('%1');"
                                     " e.scrollIntoView(); const r = e.getBoundingClientRect();"
                                     " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                          .arg(selector))
            .toList();
    return middle.size() == 2 ? QPoint(middle[0].toInt(), middle[1].toInt()) : QPoint();
}

void Click(WindowHarness& window, const QString& selector, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = {}) {
    window.WaitUntilPainted();
    QTest::mouseClick(window.form().WebBrowser->focusProxy(), button, modifiers,
                      MiddleOf(window, selector));
}

// The addresses the view went to, from `urls` (a spy on urlChanged), that are not in `page`.
QStringList PlacesOutside(const QSignalSpy& urls, const QUrl& page) {
    QStringList outside;
    for (const QList<QVariant>& change : urls) {
        const QUrl url = change.at(0).toUrl();
        if (url.adjusted(QUrl::RemoveFragment) != page) {
            outside << url.toString();
        }
    }
    return outside;
}

// The most `distance` (a script) comes to over the next 30 frames of the view.
double MostOverFrames(WindowHarness& window, const QString& distance) {
    window.Evaluate(QStringLiteral("window.drift = {frames: 0, most: 0};"
                                   "(function watch() {"
                                   "  drift.most = Math.max(drift.most, %1);"
                                   "  if (++drift.frames < 30) requestAnimationFrame(watch);"
                                   "})();")
                        .arg(distance));
    if (!QTest::qWaitFor(
            [&window] { return window.Evaluate(QStringLiteral("drift.frames")).toInt() == 30; },
            30000)) {
        return qInf();
    }
    return window.Evaluate(QStringLiteral("drift.most")).toDouble();
}

// The page's top-level blocks, in or out of the view's groups, given to the function `%1`
// with a test for a group.
const QString kWithBlocks = QStringLiteral(
    "((isGroup) => (%1)([...document.body.children].flatMap("
    "    (e) => isGroup(e) ? [...e.children] : [e]), isGroup))("
    "    (e) => e.localName.startsWith('folivant-group-'))");

struct Copied {
    QString text;
    QString html;
};

// What a Copy of the view's selection puts on the clipboard.
Copied CopyOf(QWebEngineView& view) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    view.pageAction(QWebEnginePage::Copy)->trigger();
    const auto given = [clipboard] {
        const QMimeData* data = clipboard->mimeData();
        return data != nullptr && data->hasHtml();
    };
    if (!QTest::qWaitFor(given, 30000)) {
        return {};
    }
    return {clipboard->text(), clipboard->mimeData()->html()};
}

// Ends the renderer of the view's page as the system's out-of-memory killer would, and waits
// until another renderer shows the view's page; false when none does.
bool RendererReplaced(HtmlView& view) {
    const auto renderer = [&view] { return view.page()->renderProcessPid(); };
    if (!QTest::qWaitFor([&] { return renderer() != 0; }, 30000)) {
        return false;
    }
    const qint64 ended = renderer();
    return view_processes::KillRenderers() > 0 &&
           QTest::qWaitFor([&] { return renderer() != ended && renderer() != 0; }, 30000);
}

}  // namespace

class ViewSessionTest : public QObject {
    Q_OBJECT

private:
    TempFolder documents_;
    TempFolder targets_;

    QString Book(int pages) {
        return WritePackage(documents_, "book" + std::to_string(pages) + ".odt", BigBook(pages));
    }
    QString Linked(const std::string& link) {
        std::string body = kLinks;
        body.replace(body.find("LINK"), 4, link);
        return WritePackage(documents_, "links.odt", MakeOdt(ContentXml(body)));
    }
    QString WithPictures() {
        return WritePackage(
            documents_, "pictures.odt",
            MakeOdt(ContentXml("<text:p>Text with a picture<draw:frame svg:width=\"1cm\" "
                               "svg:height=\"1cm\"><draw:image xlink:href=\"Pictures/p.png\"/>"
                               "</draw:frame></text:p>"),
                    {{"Pictures/p.png", SolidPng(Qt::red, 20, 20)}}));
    }

    // Save As to a fresh target; returns the target.
    QString SaveAs(WindowHarness& window, const std::string& name) {
        const QString target = QString::fromStdString(targets_ / name);
        window.dialogs.shown.clear();
        window.dialogs.files.push_back(target);
        window.form().SaveAsHTMLMenuItem->trigger();
        return target;
    }
    QString Saved(const std::string& name) {
        return QString::fromStdString("Document have saved to \"" + (targets_ / name) + "\".");
    }

    // In-page movement: clicks the link to the end and waits until the view is there.
    static void MoveWithinPage(WindowHarness& window) {
        Click(window, QStringLiteral("a[href=\"#target\"]"));
        QTRY_COMPARE(window.form().WebBrowser->url().fragment(), QStringLiteral("target"));
    }

private slots:
    // Placing the label must not make the status bar paint again, or it paints for ever.
    void statusBarRestsOnceShown() {
        WindowHarness window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.form()));
        QSignalSpy placed(window.form().StatusBar, &PanelStatusBar::PanelPlaced);
        int paints = 0;
        struct PaintCounter : QObject {
            int* count;
            explicit PaintCounter(int* count) : count(count) {}
            bool eventFilter(QObject*, QEvent* event) override {
                *count += event->type() == QEvent::Paint;
                return false;
            }
        } counter(&paints);
        window.form().StatusBar->installEventFilter(&counter);
        window.form().StatusBar->update();
        QTest::qWait(2000);
        QVERIFY2(paints <= 5, qPrintable(QStringLiteral("%1 paints in 2 s").arg(paints)));
        QCOMPARE(placed.count(), 0);
    }

    // Also once a note link has been followed while the page loaded: the page's load still ends.
    void saveDuringTheLoadWritesTheWholePage_data() {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("link");  // followed during the load
        QTest::newRow("during the load") << 1000 << QString();
        QTest::newRow("after a link during the load")
            << 3000 << QStringLiteral("a[href=\"#footnote-3\"]");
    }
    void saveDuringTheLoadWritesTheWholePage() {
        QFETCH(int, pages);
        QFETCH(QString, link);
        WindowHarness window;
        window.Open(Book(pages));
        HtmlView& view = *window.form().WebBrowser;
        if (!link.isEmpty()) {
            Click(window, link);
            QTRY_VERIFY_WITH_TIMEOUT(view.url().hasFragment(), 30000);
            QVERIFY(view.IsLoading());
            QTRY_VERIFY_WITH_TIMEOUT(!view.Document()->MarkupPending(), 60000);
        } else {
            QVERIFY(view.IsLoading());
        }
        const std::string name = "loading-" + std::to_string(pages) + ".html";
        SaveAs(window, name);
        QCOMPARE(window.dialogs.Texts(), QStringList{Saved(name)});
        const std::string page = ReadFile(targets_ / name);
        QVERIFY(page.find(kLastNote) != std::string::npos);
        QVERIFY(page.find("</html>") != std::string::npos);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // A renderer that ends is replaced, and the page shown again, once: a second one that ends
    // as soon as it has started stops the view, and the document is closed.
    void renderersThatEndShowThePageAgainOnce_data() {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<int>("kills");
        QTest::newRow("after the load, once") << true << 1;
        QTest::newRow("during the load, once") << false << 1;
        QTest::newRow("after the load, twice") << true << 2;
        QTest::newRow("during the load, twice") << false << 2;
    }
    void renderersThatEndShowThePageAgainOnce() {
        QFETCH(bool, loaded);
        QFETCH(int, kills);
        WindowHarness window;
        const QString document = loaded ? WithPictures() : Book(1000);
        window.Open(document);
        HtmlView& view = *window.form().WebBrowser;
        const QUrl page = QUrl::fromLocalFile(window.form().WorkFolder() + "content.html");
        if (loaded) {
            QVERIFY(window.WaitUntilLoaded());
        } else {
            // The page's own renderer has started on it.
            QTRY_COMPARE(view.url(), page);
            QVERIFY(view.IsLoading());
        }
        QSignalSpy gone(&view, &HtmlView::RendererGone);
        for (int kill = 0; kill < kills; ++kill) {
            QVERIFY(RendererReplaced(view));
            if (loaded) {
                QVERIFY(window.WaitUntilLoaded());  // shown again, before it ends again
            }
        }

        if (kills == 1) {
            QVERIFY(window.Markup().contains(
                QString::fromUtf8(loaded ? "Text with a picture" : kLastNote)));
            QCOMPARE(view.url(), page);
            QCOMPARE(gone.count(), 0);
            SaveAs(window, "shown again.html");
            QCOMPARE(window.dialogs.Texts(), QStringList{Saved("shown again.html")});
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, 30000);
        QCOMPARE(window.dialogs.Texts(),
                 QStringList{"The document view stopped, and the document was closed."});
        QCOMPARE(window.dialogs.shown[0].caption, QStringLiteral("Error"));
        QCOMPARE(window.form().windowTitle(), QStringLiteral("Folivant"));
        QVERIFY(window.WaitUntilLoaded());
        QCOMPARE(view.url(), QUrl(QStringLiteral("about:blank")));
        QCOMPARE(window.WorkFolders(), QStringList());
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

        QCOMPARE(window.form().DocumentPath(), QString());
        window.dialogs.shown.clear();
        window.Open(WithPictures());
        QVERIFY(window.Markup().contains(QStringLiteral("Text with a picture")));
        QCOMPARE(window.dialogs.Texts(), QStringList());
    }

    // Without a document the blank view simply comes back, however often its renderer ends: no
    // message speaks of a document.
    void withoutADocumentTheBlankViewComesBack() {
        WindowHarness window;
        HtmlView& view = *window.form().WebBrowser;
        window.form().CloseMenu->trigger();
        for (int kill = 0; kill < 2; ++kill) {
            QVERIFY(RendererReplaced(view));
        }
        QVERIFY(window.WaitUntilLoaded());
        QCOMPARE(view.url(), QUrl(QStringLiteral("about:blank")));
        QCOMPARE(window.dialogs.Texts(), QStringList());
        window.Open(WithPictures());
        QVERIFY(window.Markup().contains(QStringLiteral("Text with a picture")));
    }

    // Close and Open during a load: only the open document's page is ever shown or saved.
    void closeAndOpenDuringALoadLeaveNothingOfIt() {
        WindowHarness window;
        window.Open(Book(1000));
        window.form().CloseMenu->trigger();
        QVERIFY(window.WaitUntilLoaded());
        QCOMPARE(window.form().WebBrowser->url(), QUrl(QStringLiteral("about:blank")));
        QCOMPARE(window.Evaluate(QStringLiteral("document.body.childElementCount")).toInt(), 0);

        window.Open(Book(1000));
        window.Open(WithPictures());
        SaveAs(window, "second.html");
        QCOMPARE(window.dialogs.Texts(), QStringList{Saved("second.html")});
        const std::string page = ReadFile(targets_ / "second.html");
        QVERIFY(page.find("Text with a picture") != std::string::npos);
        QVERIFY(page.find("Chapter") == std::string::npos);
    }

    void historyAndReloadStayOnTheDocument() {
        WindowHarness window;
        window.Open(WithPictures());
        QVERIFY(window.WaitUntilLoaded());
        window.Open(Linked("#target"));
        QVERIFY(window.WaitUntilLoaded());
        HtmlView& view = *window.form().WebBrowser;
        const QUrl page = view.url();
        QVERIFY(!view.history()->canGoBack());
        QSignalSpy urls(&view, &QWebEngineView::urlChanged);

        QWidget* input = view.focusProxy();
        for (const Qt::MouseButton button : {Qt::BackButton, Qt::ForwardButton}) {
            QTest::mouseClick(input, button, {}, QPoint(10, 10));
        }
        for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Right}) {
            QTest::keyClick(input, key, Qt::AltModifier);
        }
        QTest::keyClick(input, Qt::Key_F5);
        QTest::keyClick(input, Qt::Key_Backspace);
        for (const auto action :
             {QWebEnginePage::Back, QWebEnginePage::Forward, QWebEnginePage::Reload,
              QWebEnginePage::ReloadAndBypassCache, QWebEnginePage::ViewSource}) {
            view.pageAction(action)->trigger();  // as the context menu's entries do
        }
        MoveWithinPage(window);  // comes after anything the keys and buttons set off
        QCOMPARE(PlacesOutside(urls, page), QStringList());
        QVERIFY(window.Markup().contains(QStringLiteral("Text of the linked document")));
    }

    void contextMenuOffersOnlyWhatWorksOnThePage() {
        WindowHarness window;
        window.Open(Linked("#target"));
        QVERIFY(window.WaitUntilLoaded());
        HtmlView& view = *window.form().WebBrowser;
        QVERIFY(QTest::qWaitForWindowExposed(&window.form()));
        Click(window, QStringLiteral("a[href=\"#target\"]"), Qt::RightButton);
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        const QList<QAction*> offered = menu->actions();
        menu->close();
        QCOMPARE(offered, (QList<QAction*>{view.pageAction(QWebEnginePage::CopyLinkToClipboard),
                                           view.pageAction(QWebEnginePage::SelectAll)}));
    }

    // The view skips the layout of blocks out of sight: what the user does with a large page
    // must not notice it.
    void skippedBlocksAreThereForTheUser() {
        WindowHarness window;
        window.Open(Book(1000));
        QVERIFY(window.WaitUntilLoaded());
        QCOMPARE(window.Evaluate(QStringLiteral("document.adoptedStyleSheets.length")).toInt(), 1);

        // A note link near the end lands with its note at the top, and going back up from there
        // moves the note by just as much.
        const QString noteTop = QStringLiteral(
            "Math.round(document.querySelector('a[name=\"footnote-900\"]')"
            ".getBoundingClientRect().top)");
        QSignalSpy urls(window.form().WebBrowser, &QWebEngineView::urlChanged);
        window.Evaluate(
            QStringLiteral("document.querySelector('a[href=\"#footnote-900\"]')"
                           ".scrollIntoView()"));
        Click(window, QStringLiteral("a[href=\"#footnote-900\"]"));
        QVERIFY(urls.wait());
        QTRY_VERIFY(std::abs(window.Evaluate(noteTop).toInt()) <= 1);
        QVERIFY(MostOverFrames(window, "Math.abs(" + noteTop + ")") <= 1);
        const int landed = window.Evaluate(noteTop).toInt();
        window.Evaluate(QStringLiteral("window.scrollBy(0, -300)"));
        // Once the blocks brought into sight are laid out.
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(window.Evaluate(noteTop).toInt() - landed - 300) <= 1,
                                 30000);

        // Select All and Copy take the whole text.
        HtmlView& view = *window.form().WebBrowser;
        view.pageAction(QWebEnginePage::SelectAll)->trigger();
        QGuiApplication::clipboard()->clear();
        QTRY_VERIFY_WITH_TIMEOUT(view.hasSelection(), 60000);
        view.pageAction(QWebEnginePage::Copy)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(
            QGuiApplication::clipboard()->text().contains(QLatin1String(kLastNote)), 60000);
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY(copied.startsWith(QStringLiteral("Chapter 1\n")));
        QVERIFY(copied.contains(QStringLiteral("Chapter 537\n")));

        // The page's markup is the view's without the sheet, to the byte.
        const QString plain = window.PlainMarkupOf(view.url().adjusted(QUrl::RemoveFragment));
        QVERIFY(!plain.isEmpty());
        QVERIFY(plain == window.Markup());
    }

    // A group of blocks is laid out on its own: the blocks on either side of its edges must
    // stand as far apart as in a view without groups, headings after paragraphs too.
    void groupEdgesAddNoGap() {
        WindowHarness window;
        window.Open(Book(60));  // 1260 blocks, a heading every 21
        QVERIFY(window.WaitUntilLoaded());
        // The first block of every group but the first.
        const QString edges = kWithBlocks.arg(QStringLiteral(
            "(blocks, isGroup) => JSON.stringify([...document.body.children].filter(isGroup)"
            "    .slice(1).map((group) => blocks.indexOf(group.firstElementChild)))"));
        // From the bottom of the block before each edge to the top of the one after it.
        const QString gaps = kWithBlocks.arg(QStringLiteral(
            "(blocks) => JSON.stringify(%1.map((i) => blocks[i].getBoundingClientRect().top -"
            "    blocks[i - 1].getBoundingClientRect().bottom))"));
        const QString firstBlocks = window.Evaluate(edges).toString();
        QVERIFY(firstBlocks.contains(QStringLiteral("1050")));  // a heading after a paragraph

        const std::unique_ptr<QWebEngineView> plain =
            window.PlainView(window.form().WebBrowser->url());
        QVERIFY(plain);
        const QJsonArray expected =
            QJsonDocument::fromJson(
                WindowHarness::EvaluateIn(*plain, gaps.arg(firstBlocks)).toString().toUtf8())
                .array();
        const QJsonArray firsts = QJsonDocument::fromJson(firstBlocks.toUtf8()).array();
        QCOMPARE(expected.size(), firsts.size());
        // Blocks out of sight are not laid out: each edge is measured once it is in sight.
        for (qsizetype edge = 0; edge < firsts.size(); ++edge) {
            const QString first = QString::number(firsts[edge].toInt());
            window.Evaluate(kWithBlocks.arg("(blocks) => blocks[" + first + "].scrollIntoView()"));
            QTRY_COMPARE(QJsonDocument::fromJson(
                             window.Evaluate(gaps.arg("[" + first + "]")).toString().toUtf8())
                             .array()[0]
                             .toDouble(),
                         expected[edge].toDouble());
        }
    }

    // Groups out of sight stand in at an estimated height: the scroll range must stay near the
    // page's real height, also when the page opens with one very tall block (a long contents).
    void scrollRangeIsNearThePagesHeight() {
        std::string opening = "<text:p>Contents";
        for (int line = 0; line < 3000; ++line) {
            opening += "<text:line-break/>Entry " + std::to_string(line);
        }
        const QString book =
            WritePackage(documents_, "tall-opening.odt", BigBook(1000, opening + "</text:p>"));
        WindowHarness window;
        window.Open(book);
        QVERIFY(window.WaitUntilLoaded());
        const std::unique_ptr<QWebEngineView> plain =
            window.PlainView(window.form().WebBrowser->url());
        QVERIFY(plain);
        const QString range = QStringLiteral("document.scrollingElement.scrollHeight");
        const double real = WindowHarness::EvaluateIn(*plain, range).toDouble();
        const double estimated = window.Evaluate(range).toDouble();
        QVERIFY2(estimated > real / 2 && estimated < real * 2,
                 qPrintable(QStringLiteral("%1 px for %2 px").arg(estimated).arg(real)));
    }

    // A copy of a selection that spans groups, made either way or of the whole page, gives the
    // text and markup that a view without groups gives, and the selection stays as it was.
    void copiedSelectionIsThePagesOwn_data() {
        QTest::addColumn<QString>("select");  // given the page's blocks; none: Select All
        const QString between = QStringLiteral(
            "(b) => { const text = (e) => document.createTreeWalker(e, NodeFilter.SHOW_TEXT)"
            ".nextNode(); getSelection().setBaseAndExtent(%1); }");
        QTest::newRow("across two group edges") << between.arg("text(b[40]), 3, text(b[120]), 2");
        QTest::newRow("backwards") << between.arg("text(b[120]), 2, text(b[40]), 3");
        QTest::newRow("Select All") << QString();
    }
    void copiedSelectionIsThePagesOwn() {
        QFETCH(QString, select);
        WindowHarness window;
        window.Open(Book(60));
        QVERIFY(window.WaitUntilLoaded());
        HtmlView& view = *window.form().WebBrowser;
        const std::unique_ptr<QWebEngineView> plain = window.PlainView(view.url());
        QVERIFY(plain);
        for (QWebEngineView* each : {static_cast<QWebEngineView*>(&view), plain.get()}) {
            if (select.isEmpty()) {
                each->pageAction(QWebEnginePage::SelectAll)->trigger();
            } else {
                WindowHarness::EvaluateIn(*each, kWithBlocks.arg(select));
            }
            QTRY_VERIFY_WITH_TIMEOUT(each->hasSelection(), 60000);
        }
        QVERIFY(window
                    .Evaluate(QStringLiteral(
                        "[...document.body.children].filter((e) => e.localName.startsWith("
                        "'folivant-group-') && getSelection().getRangeAt(0).intersectsNode(e))"
                        ".length"))
                    .toInt() >= 3);
        const QString selection = QStringLiteral(
            "((s) => JSON.stringify([s.toString(), s.anchorNode.textContent.slice(0, 40), "
            "s.anchorOffset, s.focusNode.textContent.slice(0, 40), s.focusOffset]))"
            "(getSelection())");
        const QString selected = window.Evaluate(selection).toString();

        const Copied copied = CopyOf(view);
        const Copied expected = CopyOf(*plain);
        QVERIFY(!expected.html.isEmpty());
        QCOMPARE(copied.text, expected.text);
        QVERIFY(copied.html == expected.html);
        QVERIFY(window.Evaluate(selection).toString() == selected);
    }

    // While the page loads only its first blocks are there; a jump asked for then goes where it
    // was asked once the page has loaded, and stays there.
    void jumpsDuringTheLoadLand_data() {
        QTest::addColumn<QString>("link");  // none: Ctrl+End
        QTest::addColumn<QString>("landed");
        QTest::newRow("Ctrl+End") << QString()
                                  << QStringLiteral(
                                         "Math.abs(document.scrollingElement.scrollHeight - "
                                         "innerHeight - document.scrollingElement.scrollTop)");
        QTest::newRow("note link")
            << QStringLiteral("a[href=\"#footnote-3\"]")
            << QStringLiteral(
                   "Math.abs(document.querySelector('a[name=\"footnote-3\"]')"
                   ".getBoundingClientRect().top)");
    }
    void jumpsDuringTheLoadLand() {
        QFETCH(QString, link);
        QFETCH(QString, landed);
        WindowHarness window;
        window.Open(Book(3000));
        HtmlView& view = *window.form().WebBrowser;
        window.WaitUntilPainted();
        if (link.isEmpty()) {
            QTest::keyClick(view.focusProxy(), Qt::Key_End, Qt::ControlModifier);
        } else {
            window.Evaluate("document.querySelector('" + link + "').click()");
        }
        QVERIFY(view.IsLoading());
        QVERIFY(window.WaitUntilLoaded());
        QTRY_VERIFY_WITH_TIMEOUT(window.Evaluate(landed).toDouble() <= 1, 30000);
        // And stays there, as the blocks in sight are laid out.
        QVERIFY(MostOverFrames(window, landed) <= 1);
    }

    void picturesShow() {
        WindowHarness window;
        window.Open(WithPictures());
        QVERIFY(window.WaitUntilLoaded());
        QTRY_COMPARE(window.Evaluate(QStringLiteral("document.images[0].naturalWidth")).toInt(),
                     20);
        QTRY_VERIFY(
            window.Evaluate(QStringLiteral("document.images[0].getBoundingClientRect().height"))
                .toDouble() > 10);
    }

    // The keys a reader reaches for after a jump within the page, and a tab's clicks, which
    // move within the page as plain clicks do.
    void backAndForwardKeysStayWithinThePage() {
        WindowHarness window;
        window.Open(Linked("#target"));
        QVERIFY(window.WaitUntilLoaded());
        HtmlView& view = *window.form().WebBrowser;
        const QUrl page = view.url();
        QSignalSpy urls(&view, &QWebEngineView::urlChanged);
        QWidget* input = view.focusProxy();
        const auto key = [input](Qt::Key pressed, Qt::KeyboardModifiers modifiers = {}) {
            return [=] { QTest::keyClick(input, pressed, modifiers); };
        };
        const auto click = [&window](Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
            return [=, &window] {
                Click(window, QStringLiteral("a[href=\"#target\"]"), button, modifiers);
            };
        };
        const QString target = QStringLiteral("target");
        const std::vector<std::pair<std::function<void()>, QString>> steps = {
            {[&window] { MoveWithinPage(window); }, target},
            {key(Qt::Key_Left, Qt::AltModifier), QString()},
            {key(Qt::Key_Right, Qt::AltModifier), target},
            {key(Qt::Key_Backspace), QString()},
            {[input] { QTest::mouseClick(input, Qt::ForwardButton, {}, QPoint(10, 10)); }, target},
            {key(Qt::Key_Left, Qt::AltModifier), QString()},
            {click(Qt::MiddleButton, {}), target},
            {key(Qt::Key_Left, Qt::AltModifier), QString()},
            {click(Qt::LeftButton, Qt::ControlModifier), target},
            {key(Qt::Key_Left, Qt::AltModifier), QString()},
            {key(Qt::Key_Left, Qt::AltModifier), QString()},  // at the first place: stays
        };
        for (const auto& [step, fragment] : steps) {
            step();
            QTRY_COMPARE(view.url().fragment(), fragment);
        }
        MoveWithinPage(window);  // comes after anything the last key set off
        QCOMPARE(PlacesOutside(urls, page), QStringList());
    }

    // Zoom keys step as a browser's do, and a new Open shows its page at the zoom chosen.
    void zoomKeysZoomThePage() {
        WindowHarness window;
        window.Open(WithPictures());
        QVERIFY(window.WaitUntilLoaded());
        HtmlView& view = *window.form().WebBrowser;
        QWidget* input = view.focusProxy();
        const auto zoomAfter = [&](Qt::Key key) {
            QTest::keyClick(input, key, Qt::ControlModifier);
            return view.zoomFactor();
        };
        QCOMPARE(zoomAfter(Qt::Key_Plus), 1.1);
        QCOMPARE(zoomAfter(Qt::Key_Equal), 1.25);
        QCOMPARE(zoomAfter(Qt::Key_Minus), 1.1);
        QCOMPARE(zoomAfter(Qt::Key_0), 1.0);
        QCOMPARE(zoomAfter(Qt::Key_Minus), 0.9);
        QCOMPARE(zoomAfter(Qt::Key_Plus), 1.0);
        for (int step = 0; step < 20; ++step) {
            zoomAfter(Qt::Key_Plus);
        }
        QCOMPARE(view.zoomFactor(), 5.0);
        QCOMPARE(zoomAfter(Qt::Key_Minus), 4.0);
        QTRY_COMPARE(window.Evaluate(QStringLiteral("window.devicePixelRatio")).toDouble(), 4.0);

        window.Open(Linked("#target"));
        QVERIFY(window.WaitUntilLoaded());
        QCOMPARE(view.zoomFactor(), 4.0);
        QTRY_COMPARE(window.Evaluate(QStringLiteral("window.devicePixelRatio")).toDouble(), 4.0);
    }

    // A tab's clicks (middle, Ctrl, Shift) take the way of a plain click.
    void oddLinksStayOnTheDocument_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("handedOver");  // to the desktop
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        const QString mail = QStringLiteral(
            "mailto:someone@example.invalid?subject=Hi&amp;attach=/etc/passwd&amp;"
            "ATTACHMENT=%2Fetc%2Fshadow&amp;%61ttach=x&amp;body=text");
        const QString mailWithout =
            QStringLiteral("mailto:someone@example.invalid?subject=Hi&body=text");
        const QString web = QStringLiteral("https://example.invalid/a?b=c");
        const struct {
            const char* name;
            QString link;
            QString handedOver;
        } links[] = {
            {"about:", "about:version", {}},
            {"protocol-relative", "//example.invalid/path", {}},
            {"another file", "content.xml", {}},
            {"mail with attachments", mail, mailWithout},
            {"mail with attachments named as mail programs trim them",
             "mailto:someone@example.invalid?subject=Hi&amp;attach%20=/etc/passwd&amp;"
             "attach+=/etc/shadow&amp;+%09Attachment%20+=x&amp;body=text",
             mailWithout},
            {"web", web, web},
        };
        for (const auto& link : links) {
            QTest::newRow(link.name)
                << link.link << link.handedOver << Qt::LeftButton << Qt::KeyboardModifiers();
        }
        const struct {
            const char* name;
            Qt::MouseButton button;
            Qt::KeyboardModifiers modifiers;
        } tabClicks[] = {{"middle click", Qt::MiddleButton, {}},
                         {"Ctrl click", Qt::LeftButton, Qt::ControlModifier},
                         {"Shift click", Qt::LeftButton, Qt::ShiftModifier}};
        for (const auto& click : tabClicks) {
            for (const auto& link : {links[0], links[3], links[5]}) {
                QTest::addRow("%s, %s", link.name, click.name)
                    << link.link << link.handedOver << click.button << click.modifiers;
            }
        }
    }
    void oddLinksStayOnTheDocument() {
        QFETCH(QString, link);
        QFETCH(QString, handedOver);
        QFETCH(Qt::MouseButton, button);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        UrlCatcher desktop;
        WindowHarness window;
        window.Open(Linked(link.toStdString()));
        QVERIFY(window.WaitUntilLoaded());
        const QUrl page = window.form().WebBrowser->url();
        QSignalSpy urls(window.form().WebBrowser, &QWebEngineView::urlChanged);
        Click(window, QStringLiteral("a[href]:not([href^=\"#\"])"), button, modifiers);
        if (!handedOver.isEmpty()) {
            QTRY_COMPARE(desktop.urls, QList<QUrl>{QUrl(handedOver)});
        }
        MoveWithinPage(window);
        QCOMPARE(PlacesOutside(urls, page), QStringList());
        QVERIFY(window.Markup().contains(QStringLiteral("Text of the linked document")));
        if (handedOver.isEmpty()) {
            QCOMPARE(desktop.urls, QList<QUrl>());
        }
    }
};

FOLIVANT_WINDOW_TEST_MAIN(ViewSessionTest)
#include "view_session_test.moc"
