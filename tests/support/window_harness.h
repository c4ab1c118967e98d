#pragma once

#include <csignal>
#include <memory>

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QEventLoop>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include "DocumentPage.h"
#include "HtmlView.h"
#include "ViewForms.h"
#include "scripted_dialogs.h"
#include "test_files.h"

inline QString TestBinFolder() {
    return QStringLiteral(FOLIVANT_TEST_BIN_DIR "/");
}
inline QString CorpusDocument(const QString& name) {
    return QStringLiteral(FOLIVANT_CORPUS_DIR "/") + name;
}
// Adds a row "corpus: <path in the corpus>" for each document of the corpus, when there is a
// corpus folder.
inline void AddCorpusRows() {
    const QString corpus = QStringLiteral(FOLIVANT_CORPUS_DIR);
    if (corpus.isEmpty()) {
        return;
    }
    QDirIterator documents(corpus, {QStringLiteral("*.odt")}, QDir::Files,
                           QDirIterator::Subdirectories);
    while (documents.hasNext()) {
        const QString path = documents.next();
        QTest::newRow(qPrintable("corpus: " + QDir(corpus).relativeFilePath(path))) << path;
    }
}

// A window on scripted dialogs whose workspace folders go to a temporary folder of its own.
class WindowHarness {
public:
    explicit WindowHarness(const QString& programFolder = TestBinFolder())
        : form_(std::make_unique<TViewForm>(dialogs, programFolder)) {
        form_->show();
    }

    TViewForm& form() { return *form_; }
    // Ends the window as the program's end does.
    void DestroyForm() { form_.reset(); }

    // File > "Open..." with `path` chosen in the dialog.
    void Open(const QString& path) {
        dialogs.files.push_back(path);
        form_->OpenMenuItem->trigger();
    }

    // The markup of the page the view shows, once the view has it.
    QString Markup() {
        const DocumentPage& page = *form_->WebBrowser->Document();
        if (!QTest::qWaitFor([&page] { return !page.MarkupPending(); }, 120000)) {
            return QString();
        }
        return QString::fromUtf8(page.Markup().value_or(QByteArray()));
    }

    bool WaitUntilLoaded() { return WaitUntilLoaded(*form_->WebBrowser); }

    static bool WaitUntilLoaded(HtmlView& view) {
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        return !view.IsLoading() || loaded.wait(60000);
    }

    // Evaluates `script` on the loaded page, in a world of its own: the page itself runs no
    // scripts.
    QVariant Evaluate(const QString& script) { return EvaluateIn(*form_->WebBrowser, script); }

    static QVariant EvaluateIn(QWebEngineView& view, const QString& script) {
        struct Answer {
            QVariant value;
            QEventLoop loop;
        };
        const auto answer = std::make_shared<Answer>();  // outlives a late callback
        view.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                   [answer](const QVariant& value) {
                                       answer->value = value;
                                       answer->loop.quit();
                                   });
        QTimer::singleShot(30000, &answer->loop, &QEventLoop::quit);
        answer->loop.exec();
        return answer->value;
    }

    // A view of the browser's own, with nothing of ours, as large as the window's and shown (a
    // hidden view keeps no selection), once it has loaded `url`; none if it does not load.
    std::unique_ptr<QWebEngineView> PlainView(const QUrl& url) {
        auto plain = std::make_unique<QWebEngineView>();
        plain->resize(form_->WebBrowser->size());
        plain->show();
        QSignalSpy loaded(plain.get(), &QWebEngineView::loadFinished);
        plain->load(url);
        if (!loaded.wait(60000)) {
            return nullptr;
        }
        return plain;
    }

    // What a view of the browser's own gives as the markup of `url`.
    QString PlainMarkupOf(const QUrl& url) {
        const std::unique_ptr<QWebEngineView> plain = PlainView(url);
        if (!plain) {
            return QString();
        }
        struct Answer {
            QString markup;
            QEventLoop loop;
        };
        const auto answer = std::make_shared<Answer>();  // outlives a late callback
        plain->page()->toHtml([answer](const QString& markup) {
            answer->markup = markup;
            answer->loop.quit();
        });
        QTimer::singleShot(30000, &answer->loop, &QEventLoop::quit);
        answer->loop.exec();
        return answer->markup;
    }

    // The view takes no input, and has not laid out its page, before it has painted it.
    void WaitUntilPainted() {
        QTRY_VERIFY(Evaluate(QStringLiteral("performance.getEntriesByName("
                                            "'first-contentful-paint').length"))
                        .toInt() > 0);
    }

    // Clicks `point` of the view and waits until the page has had the click (a listener in the
    // tests' script world notes it); one more round trip lets whatever the click queued in the
    // page run before the caller checks what it did.
    void ClickAndWait(const QPoint& point) {
        Evaluate(
            QStringLiteral("window.clickArrived = false; document.addEventListener("
                           "'click', () => { window.clickArrived = true; }, true)"));
        QTest::mouseClick(form_->WebBrowser->focusProxy(), Qt::LeftButton, {}, point);
        const QString arrived = QStringLiteral("window.clickArrived === true");
        QTRY_VERIFY_WITH_TIMEOUT(Evaluate(arrived).toBool(), 10000);
        Evaluate(arrived);
    }

    // The workspace folders now in the temporary folder.
    QStringList WorkFolders() const {
        return QDir(QString::fromStdString(temp_.path()))
            .entryList({QStringLiteral("*temp")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
    QString TempPath() const { return QString::fromStdString(temp_.path()); }

    ScriptedDialogs dialogs;

private:
    // In this order, so that the window, which deletes its workspace, goes first.
    testing_files::TempFolder temp_;
    testing_files::ScopedTmpdir tmpdir_{temp_.path()};
    std::unique_ptr<TViewForm> form_;
};

// Receives, while it lives, the URLs of `schemes` handed to the desktop
// (QDesktopServices::openUrl) instead of the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    explicit UrlCatcher(QStringList schemes = {"http", "https", "mailto", "file"})
        : schemes_(std::move(schemes)) {
        for (const QString& scheme : schemes_) {
            QDesktopServices::setUrlHandler(scheme, this, "handle");
        }
    }
    ~UrlCatcher() override {
        for (const QString& scheme : schemes_) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }

    QList<QUrl> urls;

public slots:
    void handle(const QUrl& url) { urls << url; }

private:
    QStringList schemes_;
};

// Drags of `data` over the middle of the window's view, as the desktop's drag gives them to the
// window. Whether the window takes the drag, and as what; where the desktop would drop it.
struct DragAnswer {
    bool accepted;
    Qt::DropAction action;
};
inline QPoint MiddleOfView(TViewForm& form) {
    return form.WebBrowser->mapTo(&form, form.WebBrowser->rect().center());
}
inline DragAnswer EnterAndMove(TViewForm& form, const QMimeData& data, Qt::DropActions actions,
                               Qt::KeyboardModifiers modifiers) {
    QDragEnterEvent enter(MiddleOfView(form), actions, &data, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(form.windowHandle(), &enter);
    QDragMoveEvent move(MiddleOfView(form), actions, &data, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(form.windowHandle(), &move);
    return {move.isAccepted(), move.dropAction()};
}
// A drag that passes over the window and leaves it.
inline DragAnswer DragOver(TViewForm& form, const QMimeData& data,
                           Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction,
                           Qt::KeyboardModifiers modifiers = {}) {
    const DragAnswer answer = EnterAndMove(form, data, actions, modifiers);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(form.windowHandle(), &leave);
    return answer;
}
// A drag that ends in a drop, also where the drag was refused (the desktop would not drop then);
// whether the window took the drop.
inline bool DropOn(TViewForm& form, const QMimeData& data,
                   Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
    EnterAndMove(form, data, actions, {});
    QDropEvent drop(MiddleOfView(form), actions, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(form.windowHandle(), &drop);
    return drop.isAccepted();
}
inline std::unique_ptr<QMimeData> UrlsData(const QList<QUrl>& urls) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

// A picture of one colour, as PNG bytes.
inline std::string SolidPng(Qt::GlobalColor colour, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Writes a package into `folder` and returns its path.
inline QString WritePackage(const testing_files::TempFolder& folder, const std::string& name,
                            const std::string& bytes) {
    testing_files::WriteFile(folder / name, bytes);
    return QString::fromStdString(folder / name);
}

// Ends the renderer of `page` as the system's out-of-memory killer would, and waits until the
// page has seen it; false when it has not.
inline bool EndRenderer(DocumentPage& page) {
    QSignalSpy ended(&page, &DocumentPage::RendererEnded);
    const qint64 renderer = page.renderProcessPid();
    return renderer > 0 && ::kill(static_cast<pid_t>(renderer), SIGKILL) == 0 && ended.wait(30000);
}
