#include "ViewForms.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include <QApplication>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFile>
#include <QMenuBar>
#include <QMimeData>
#include <QPrinter>
#include <QUrl>
#include <QVBoxLayout>

#include "AppInfo.h"
#include "DocumentCommand.h"
#include "DocumentPage.h"
#include "FindBar.h"
#include "HtmlView.h"
#include "LocalPaths.h"
#include "PagePdf.h"
#include "PanelStatusBar.h"
#include "folivant/file_copy.h"
#include "folivant/files.h"
#include "folivant/messages.h"
#include "folivant/page_file.h"
#include "folivant/replacing_file.h"
#include "folivant/workspace.h"

namespace messages = folivant::messages;

namespace {

// The layout's sizes are given in units of 1/120 inch, so that the window keeps its proportions
// on any screen; Qt's logical pixels are 1/96 inch.
constexpr double kDesignScale = 0.8;
constexpr int Scaled(int designUnits) {
    return static_cast<int>(designUnits * kDesignScale + 0.5);
}

const std::string kBlankPage = "about:blank";

// A large page takes seconds to load and its markup a second or two more; one that has not come
// by then never will.
constexpr std::chrono::milliseconds kPageWait = std::chrono::minutes(5) + std::chrono::seconds(30);
// The engine takes a minute or two to lay out a book of thousands of pages for print.
constexpr std::chrono::milliseconds kPrintWait = std::chrono::minutes(10);
// A file is written in pieces of this size.
constexpr qsizetype kPieceBytes = qsizetype{1} << 20;

// Up to and including the last "/".
QString FolderPart(const QString& path) {
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ApplicationTitle() {
    return QCoreApplication::applicationName();
}

// The view fills the window's middle; the find bar, while it is shown, takes a line below it.
QWidget* ViewAbove(QWidget* view, QWidget* bar) {
    auto* middle = new QWidget;
    auto* layout = new QVBoxLayout(middle);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view, 1);
    layout->addWidget(bar);
    return middle;
}

// The desktop's keys for `command`, with the key most desktops give it: the keys of the
// desktop's scheme can lack it.
QList<QKeySequence> DesktopKeys(QKeySequence::StandardKey command, const QKeySequence& usual) {
    return DistinctKeys(QKeySequence::keyBindings(command) << usual);
}

bool PrintsToFile(const QPrinter& printer) {
    return printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
}

QFont DesignFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Sans Serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(Scaled(13));
    return font;
}

// Restores the default cursor on every path out of a long operation.
class BusyCursor {
public:
    BusyCursor() { TViewForm::SetBusy(true); }
    ~BusyCursor() { TViewForm::SetBusy(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Shows a long copy's progress in the command's box; the copy stops between two pictures once
// the command has ended (Cancel, the window closed, the document lost).
class CopyProgress : public folivant::CopyObserver {
public:
    explicit CopyProgress(DocumentCommand& command) : command_(command) {}

    void Progress(std::size_t copied, std::size_t total) override {
        command_.Progress(QStringLiteral("Copying pictures..."), copied, total);
    }
    bool Cancelled() override { return command_.Ended().has_value(); }

private:
    DocumentCommand& command_;
};

// The .odt file on this machine that a drag carries, when it carries that one file alone and
// lets it be copied.
std::optional<std::string> DroppedDocument(const QDropEvent& drag) {
    const QList<QUrl> urls = drag.mimeData()->urls();
    if (urls.size() != 1 || !(drag.possibleActions() & Qt::CopyAction) ||
        !urls.front().fileName().endsWith(QLatin1String(".odt"), Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    return LocalFilePath(urls.front());
}

}  // namespace

TViewForm::TViewForm(UserDialogs& dialogs, const QString& programFolder, QWidget* parent)
    : QMainWindow(parent),
      WebBrowser(new HtmlView(this)),
      FindPanel(new FindBar(*WebBrowser, this)),
      StatusBar(new PanelStatusBar(this)),
      WebPanel(new LinkLabel(QStringLiteral(FOLIVANT_SITE_HOST), this)),
      OpenDialog{FileDialogSettings::Mode::Open,
                 QStringLiteral("ODT Files (*.odt)"),
                 QStringLiteral("odt"),
                 {}},
      SaveDialog{FileDialogSettings::Mode::Save,
                 QStringLiteral("HTML Files (*.html *.htm)"),
                 QStringLiteral("html"),
                 {}},
      dialogs_(dialogs) {
    dialogs_.SetOwner(this);
    setAcceptDrops(true);
    setWindowTitle(ApplicationTitle());
    setFont(DesignFont());
    setCentralWidget(ViewAbove(WebBrowser, FindPanel));
    setStatusBar(StatusBar);
    StatusBar->setFixedHeight(Scaled(19));
    StatusBar->SetPanels({{Scaled(95)}, {Scaled(200)}, {Scaled(50)}});
    WebPanel->resize(Scaled(146), Scaled(25));
    WebPanel->setFont(DesignFont());
    CreateFileMenu();
    CreateHelpMenu();
    AddMenuKey();
    AddWindowKeys();
    resize(Scaled(782), Scaled(510) + MainMenu->sizeHint().height());
    connect(StatusBar, &PanelStatusBar::PanelPlaced, this, &TViewForm::StatusBarDrawPanel);
    connect(WebPanel, &LinkLabel::clicked, this, &TViewForm::WebPanelClick);
    connect(WebBrowser, &HtmlView::RendererGone, this, &TViewForm::ViewStopped);
    FormCreate(programFolder);
}

TViewForm::~TViewForm() {
    FormDestroy();
}

void TViewForm::CreateFileMenu() {
    MainMenu = menuBar();
    FileMenuItem = MainMenu->addMenu(QStringLiteral("&File"));
    OpenMenuItem = FileMenuItem->addAction(QStringLiteral("&Open..."));
    OpenMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    CloseMenu = FileMenuItem->addAction(QStringLiteral("&Close"));
    CloseMenu->setShortcuts(DesktopKeys(QKeySequence::Close, QKeySequence(Qt::CTRL | Qt::Key_W)));
    N2 = FileMenuItem->addSeparator();
    SaveAsHTMLMenuItem = FileMenuItem->addAction(QStringLiteral("Save &As HTML..."));
    PrintMenuItem = FileMenuItem->addAction(QStringLiteral("&Print..."));
    PrintMenuItem->setShortcuts(QKeySequence::Print);
    N1 = FileMenuItem->addSeparator();
    FindMenuItem = FileMenuItem->addAction(QStringLiteral("&Find..."));
    FindMenuItem->setShortcuts(QKeySequence::Find);
    N3 = FileMenuItem->addSeparator();
    ExitMenuItem = FileMenuItem->addAction(QStringLiteral("E&xit"));
    ExitMenuItem->setShortcuts(DesktopKeys(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));
    BindCommand(OpenMenuItem, &TViewForm::OpenMenuItemClick);
    BindCommand(CloseMenu, &TViewForm::CloseMenuClick);
    BindCommand(SaveAsHTMLMenuItem, &TViewForm::SaveAsHTMLMenuItemClick);
    BindCommand(PrintMenuItem, &TViewForm::PrintMenuItemClick);
    BindCommand(FindMenuItem, &TViewForm::FindMenuItemClick);
    BindCommand(ExitMenuItem, &TViewForm::ExitMenuItemClick);
}

void TViewForm::CreateHelpMenu() {
    HelpMenuItem = MainMenu->addMenu(QStringLiteral("&Help"));
    AboutMenuItem = HelpMenuItem->addAction(QStringLiteral("&About"));
    BindCommand(AboutMenuItem, &TViewForm::AboutMenuItemClick);
}

// F10 opens the first menu, as on the desktop; Alt with a caption's underlined letter opens its
// menu.
void TViewForm::AddMenuKey() {
    auto* menuKey = new QAction(this);
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    connect(menuKey, &QAction::triggered, this,
            [this] { MainMenu->setActiveAction(FileMenuItem->menuAction()); });
    addAction(menuKey);
}

// The desktop's keys for finding again and for filling the screen. Escape leaves the full
// screen too; otherwise it is left to the page and the find bar.
void TViewForm::AddWindowKeys() {
    AddKeys(*this, QKeySequence::keyBindings(QKeySequence::FindNext),
            [this] { FindPanel->FindNext(); });
    AddKeys(*this, QKeySequence::keyBindings(QKeySequence::FindPrevious),
            [this] { FindPanel->FindPrevious(); });
    AddKeys(*this, DesktopKeys(QKeySequence::FullScreen, QKeySequence(Qt::Key_F11)),
            [this] { setWindowState(windowState() ^ Qt::WindowFullScreen); });
    leaveFullScreen_ = AddKeys(*this, {QKeySequence(Qt::Key_Escape)},
                               [this] { setWindowState(windowState() & ~Qt::WindowFullScreen); });
    leaveFullScreen_->setEnabled(false);
}

void TViewForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        leaveFullScreen_->setEnabled(isFullScreen());
    }
}

void TViewForm::BindCommand(QAction* action, void (TViewForm::*handler)()) {
    connect(action, &QAction::triggered, this,
            [this, handler] { RunCommand([this, handler] { (this->*handler)(); }); });
}

// As the menu runs a command: a failure that the command does not catch reaches the default
// error report.
void TViewForm::RunCommand(const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& failure) {
        ShowDefaultErrorReport(failure.what());
    }
}

void TViewForm::ShowDefaultErrorReport(const char* failure) {
    dialogs_.ShowBox(ErrorReportBox(QString::fromUtf8(failure)));
}

// The view could not show its page again after its renderer ended: the document is closed, so
// that the caption no longer names a document that nothing shows. Without a document the blank
// page simply comes back.
void TViewForm::ViewStopped() {
    if (!FDocumentPath.empty()) {
        ShowError(messages::kViewStopped);
    }
    CloseDocument();
}

std::optional<QString> TViewForm::Execute(FileDialogSettings& dialog) {
    std::optional<QString> chosen = dialogs_.ChooseFile(dialog);
    if (chosen) {
        dialog.fileName = *chosen;
    }
    return chosen;
}

void TViewForm::FormCreate(const QString& programFolder) {
    FProgramFolder = LocalPath(WithTrailingSlash(programFolder));
    FDocumentPath.clear();
    FDocumentName.clear();
    FWorkFolder.clear();
    StatusBar->setFont(font());
    StatusBar->SetOwnerDrawn(LinkPanelIndex, true);
    WebPanel->setParent(StatusBar);
    WebPanel->show();
    WebBrowser->setFocus();  // the page has the keyboard, not the link label that Tab reaches
}

void TViewForm::FormDestroy() {
    CloseDocument();
}

// Raised when an owner-drawn panel moves or changes size; the label, a child of the bar, is
// then painted with it.
void TViewForm::StatusBarDrawPanel(PanelStatusBar*, int panel, const QRect& rect) {
    if (panel == LinkPanelIndex) {
        WebPanel->setGeometry(rect.left(), rect.top(), rect.width() - 15, rect.height());
    }
}

void TViewForm::WebPanelClick() {
    QDesktopServices::openUrl(QUrl(QStringLiteral(FOLIVANT_SITE_URL)));
}

void TViewForm::AboutMenuItemClick() {
    dialogs_.ShowBox(AboutBox());
}

void TViewForm::FindMenuItemClick() {
    FindPanel->Open();
}

void TViewForm::ExitMenuItemClick() {
    close();
}

void TViewForm::SetBusy(bool busy) {
    if (busy && QGuiApplication::overrideCursor() == nullptr) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    while (!busy && QGuiApplication::overrideCursor() != nullptr) {
        QGuiApplication::restoreOverrideCursor();
    }
}

void TViewForm::CloseDocument() {
    const BusyCursor busy;
    FindPanel->Clear();
    WebBrowser->Navigate(kBlankPage);
    setWindowTitle(ApplicationTitle());
    FDocumentPath.clear();
    FDocumentName.clear();
    if (!FWorkFolder.empty()) {
        folivant::DeleteFolder(FWorkFolder);
        FWorkFolder.clear();
    }
}

// CloseDocument blanks the view and the caption; blanking them before it too would only cost
// the view another page.
void TViewForm::CloseMenuClick() {
    CloseDocument();
}

void TViewForm::OpenMenuItemClick() {
    const std::optional<QString> chosen = Execute(OpenDialog);
    if (chosen) {
        OpenDocumentFile(LocalPath(*chosen));
    }
}

void TViewForm::OpenDocumentFile(const std::string& path) {
    folivant::OpenDocument(*this, FProgramFolder, path);
}

void TViewForm::OpenDocumentFileLater(const std::string& path) {
    DocumentCommand::WhenNoneRuns(
        this, [this, path] { RunCommand([this, &path] { OpenDocumentFile(path); }); });
}

void TViewForm::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

// Copied, never moved: a move would have the desktop delete the file once it is dropped.
void TViewForm::dragMoveEvent(QDragMoveEvent* event) {
    if (DroppedDocument(*event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// Opened once the drop has ended, so that the desktop's drag does not wait for the Open and its
// boxes.
void TViewForm::dropEvent(QDropEvent* event) {
    const std::optional<std::string> document = DroppedDocument(*event);
    if (!document) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    OpenDocumentFileLater(*document);
}

void TViewForm::ShowError(const std::string& message) {
    dialogs_.ShowBox(ErrorBox(QString::fromStdString(message)));
}

bool TViewForm::CheckTools() {
    return folivant::CheckTools(FProgramFolder, *this);
}

void TViewForm::NameDocument(const folivant::OpenedDocument& document) {
    FWorkFolder = document.workFolder;
    FDocumentPath = document.path;
    FDocumentName = document.name;
}

// The window blocks while the document is unpacked and converted; painted once now, it shows the
// wait cursor instead of the closed dialog's remains. Painting serves no user input.
void TViewForm::ShowBusy(bool busy) {
    SetBusy(busy);
    if (busy) {
        repaint();
    }
}

bool TViewForm::ExtractDocument() {
    return folivant::ExtractDocument(FProgramFolder, CurrentDocument(), *this);
}

bool TViewForm::ConvertDocument() {
    return folivant::ConvertDocument(CurrentDocument(), *this);
}

void TViewForm::ShowPage() {
    WebBrowser->Navigate(CurrentDocument().PagePath());
    setWindowTitle(ApplicationTitle() + QStringLiteral(" - ") + DocumentPath());
}

folivant::OpenedDocument TViewForm::CurrentDocument() const {
    return {FDocumentPath, FDocumentName, FWorkFolder};
}

void TViewForm::ShowInformation(const std::string& message) {
    dialogs_.ShowBox(InformationBox(QString::fromStdString(message)));
}

bool TViewForm::Confirm(const std::string& question) {
    return dialogs_.ShowBox(ConfirmBox(QString::fromStdString(question)));
}

// The command holds the document from its first question on, so that a renderer end meanwhile
// cannot close it under the questions or the save.
void TViewForm::SaveAsHTMLMenuItemClick() {
    if (FDocumentPath.empty()) {
        ShowInformation(messages::kDocumentNotLoaded);
        return;
    }
    DocumentCommand command(*this, WebBrowser->Document());
    const std::optional<QString> chosen = Execute(SaveDialog);
    if (!chosen) {
        return;
    }
    const std::string target = LocalPath(*chosen);
    const std::string targetFolder = LocalPath(WithTrailingSlash(FolderPart(*chosen)));
    const std::string pictures = FWorkFolder + "Pictures";
    const std::string targetPictures = targetFolder + "Pictures";
    // Every question comes first: nothing at the target changes before the last one is answered.
    // An old page, or a link under its name, is replaced only by a page that is whole.
    if ((folivant::IsNonFolderEntry(target) && !Confirm(messages::FileExists(target))) ||
        (folivant::IsFolder(pictures) && folivant::IsFolder(targetPictures) &&
         !Confirm(messages::FolderExists(targetFolder)))) {
        return;
    }
    if (SaveWithPictures(command, *chosen, pictures, targetPictures)) {
        ShowInformation(messages::Saved(target));
    }
}

// False, after its message, when the save did not complete. The page takes the place of the
// file at the target only once its pictures are copied, and not at all when the document was
// lost meanwhile: what the view shows then is no longer the document.
bool TViewForm::SaveWithPictures(DocumentCommand& command, const QString& fileName,
                                 const std::string& pictures, const std::string& targetPictures) {
    const BusyCursor busy;
    try {
        const std::unique_ptr<folivant::ReplacingFile> page =
            SaveBrowserDocument(command, *WebBrowser, fileName);
        if (page == nullptr) {
            return false;
        }
        const bool copied = CopyPictures(command, pictures, targetPictures);
        command.Serve();
        if (command.Ended() == DocumentCommand::End::DocumentLost) {
            ShowSaveFailed();
            return false;
        }
        page->Commit();
        return copied;
    } catch (const folivant::FileFailure& failure) {
        return ReplaceFailed(failure);
    }
}

// False, after its message, for a file that could not take the place of the one at its name,
// which keeps what it had. Any other failure to write goes on to the default error report, with
// the system's reason.
bool TViewForm::ReplaceFailed(const folivant::FileFailure& failure) {
    if (failure.step() != folivant::FileFailure::Step::Replace) {
        throw;
    }
    ShowError(failure.what());
    return false;
}

// False, after its message, when not every picture was copied: the save did not complete.
bool TViewForm::CopyPictures(DocumentCommand& command, const std::string& pictures,
                             const std::string& targetPictures) {
    if (!folivant::IsFolder(pictures)) {
        return true;
    }
    // A link there would lead the copy into whatever folder it names.
    if (folivant::IsLink(targetPictures) ||
        (!folivant::IsFolder(targetPictures) && !folivant::CreateFolder(targetPictures))) {
        ShowError(messages::kCannotCreatePictures);
        return false;
    }
    CopyProgress progress(command);
    const folivant::CopyOutcome outcome = folivant::CopyFiles(pictures, targetPictures, progress);
    command.CloseBox();  // before any other box shows
    if (outcome.Complete() || command.Ended() == DocumentCommand::End::WindowClosed ||
        command.Ended() == DocumentCommand::End::DocumentLost) {
        return outcome.Complete();
    }
    if (outcome.firstFailure) {
        ShowError(messages::PicturesNotCopied(outcome.firstFailure->path,
                                              outcome.firstFailure->reason, outcome.notCopied,
                                              outcome.files));
    } else {
        ShowInformation(messages::PictureCopyCancelled(outcome.notCopied, outcome.files));
    }
    return false;
}

// The view's page, written whole under a temporary name beside the target; none, after its
// message, when no page could be had. The file at the target keeps what it had. A failure to
// write is thrown.
std::unique_ptr<folivant::ReplacingFile> TViewForm::SaveBrowserDocument(DocumentCommand& command,
                                                                        HtmlView& view,
                                                                        const QString& fileName) {
    if (!view.HasDocument()) {
        ShowInformation(messages::kDocumentNotLoaded);
        return nullptr;
    }
    const std::optional<QByteArray> markup = PageMarkup(command, *view.Document());
    if (!markup) {
        return nullptr;
    }
    // The byte-order mark tells any browser later that the page is UTF-8.
    auto file = WriteInPieces(command, fileName, folivant::kUtf8Bom, *markup);
    if (file == nullptr) {
        ShowSaveFailed();
    }
    return file;
}

// The markup of the document's page, waited for in sight and cancellably while the page still
// loads; none, after its message, when there is none to have. A user who cancelled or closed the
// window is told nothing.
std::optional<QByteArray> TViewForm::PageMarkup(DocumentCommand& command, DocumentPage& page) {
    const bool given = WaitForPage(command, page, &DocumentPage::MarkupSettled,
                                   [&page] { return !page.MarkupPending(); });
    const std::optional<QByteArray> markup = given ? page.Markup() : std::nullopt;
    if (!markup && !command.EndedByUser()) {
        ShowSaveFailed();
    }
    return markup;
}

// Waits in sight and cancellably while the page still loads, until `ready` holds, asked again at
// each `settled` of the page; false when the command ended first.
template <typename Signal>
bool TViewForm::WaitForPage(DocumentCommand& command, DocumentPage& page, Signal settled,
                            const std::function<bool()>& ready) {
    const bool done = command.WaitUntil(QStringLiteral("Waiting for the page to load..."), &page,
                                        settled, ready, kPageWait);
    command.CloseBox();
    return done;
}

// `head`, then `bytes`, written whole under a temporary name beside `fileName`; in pieces, so
// that a lost document is seen meanwhile. None when it was: the file at the name keeps what it
// had. Throws a FileFailure.
std::unique_ptr<folivant::ReplacingFile> TViewForm::WriteInPieces(DocumentCommand& command,
                                                                  const QString& fileName,
                                                                  std::string_view head,
                                                                  const QByteArray& bytes) {
    auto file = std::make_unique<folivant::ReplacingFile>(LocalPath(fileName));
    file->Write(head);
    for (qsizetype written = 0; written < bytes.size(); written += kPieceBytes) {
        file->Write(std::string_view(bytes.constData() + written,
                                     std::min(kPieceBytes, bytes.size() - written)));
        command.Serve();
        if (command.Ended() == DocumentCommand::End::DocumentLost) {
            return nullptr;
        }
    }
    return file;
}

void TViewForm::ShowSaveFailed() {
    dialogs_.ShowBox(PlainBox(QString::fromUtf8(messages::kSaveFailed)));
}

// The whole document is printed, also what the view has not laid out: once it has loaded. The
// command holds the document from the print dialog on.
void TViewForm::PrintMenuItemClick() {
    if (FDocumentPath.empty()) {
        ShowInformation(messages::kDocumentNotLoaded);
        return;
    }
    DocumentCommand command(*this, WebBrowser->Document());
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!dialogs_.SetUpPrinter(*printer)) {
        return;
    }
    const BusyCursor busy;
    DocumentPage& page = *WebBrowser->Document();
    if (!WaitForPage(command, page, &DocumentPage::LoadEnded,
                     [&page] { return !page.IsLoading(); })) {
        ShowPrintFailed(command);
    } else if (PrintsToFile(*printer)) {
        PrintToFile(command, page, *printer);
    } else {
        PrintOnPrinter(command, std::move(printer));
    }
}

// False, after its message, when no PDF took the place of the file at the printer's file name:
// it keeps what it had.
bool TViewForm::PrintToFile(DocumentCommand& command, DocumentPage& page, const QPrinter& printer) {
    const PagePdf pdf(page, printer.pageLayout(), printer.pageRanges());
    command.WaitUntil(
        QStringLiteral("Printing..."), &pdf, &PagePdf::Settled, [&pdf] { return !pdf.Pending(); },
        kPrintWait);
    try {
        std::unique_ptr<folivant::ReplacingFile> file;
        if (!command.Ended() && pdf.Pdf()) {
            file = WriteInPieces(command, printer.outputFileName(), {}, *pdf.Pdf());
        }
        command.CloseBox();
        if (file == nullptr || command.Ended()) {
            ShowPrintFailed(command);
            return false;
        }
        file->Commit();
        return true;
    } catch (const folivant::FileFailure& failure) {
        command.CloseBox();
        return ReplaceFailed(failure);
    }
}

// False, after its message, when the printer did not print. The engine needs the printer until
// it has printed, also when the command has ended before: the view's connection keeps it.
bool TViewForm::PrintOnPrinter(DocumentCommand& command, std::unique_ptr<QPrinter> printer) {
    struct Outcome {
        bool ended = false;
        bool printed = false;
    };
    const auto outcome = std::make_shared<Outcome>();
    QPrinter* const device = printer.get();
    connect(
        WebBrowser, &QWebEngineView::printFinished, WebBrowser,
        [outcome, kept = std::shared_ptr<QPrinter>(std::move(printer))](bool printed) {
            *outcome = {true, printed};
        },
        Qt::SingleShotConnection);
    WebBrowser->print(device);
    const bool ended = command.WaitUntil(
        QStringLiteral("Printing..."), WebBrowser, &QWebEngineView::printFinished,
        [outcome] { return outcome->ended; }, kPrintWait);
    command.CloseBox();
    if (!ended || !outcome->printed) {
        ShowPrintFailed(command);
        return false;
    }
    return true;
}

// A user who cancelled or closed the window is told nothing.
void TViewForm::ShowPrintFailed(const DocumentCommand& command) {
    if (!command.EndedByUser()) {
        ShowError(messages::kPrintFailed);
    }
}
