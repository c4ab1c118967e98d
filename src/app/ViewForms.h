#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QMainWindow>

#include "LocalPaths.h"
#include "UserDialogs.h"
#include "folivant/open_document.h"

namespace folivant {
class FileFailure;
class ReplacingFile;
}  // namespace folivant

class DocumentCommand;
class DocumentPage;
class FindBar;
class HtmlView;
class LinkLabel;
class PanelStatusBar;
class QAction;
class QMenu;
class QMenuBar;
class QPrinter;

// The viewer's one window: it wires the menu commands to the core and shows what it reports. It
// hosts Open, whose steps run in the core.
class TViewForm final : public QMainWindow, private folivant::OpenHost {
    Q_OBJECT
public:
    // `programFolder` is the folder of the running program (with a trailing "/"), where the
    // archiver is looked for.
    TViewForm(UserDialogs& dialogs, const QString& programFolder, QWidget* parent = nullptr);
    ~TViewForm() override;

    // The status panel that hosts the link label.
    static constexpr int LinkPanelIndex = 1;

    // Components, in the order the window creates them.
    HtmlView* const WebBrowser;
    FindBar* const FindPanel;  // below the view, shown by Find
    PanelStatusBar* const StatusBar;
    LinkLabel* const WebPanel;
    QMenuBar* MainMenu = nullptr;
    QMenu* FileMenuItem = nullptr;
    QAction* OpenMenuItem = nullptr;
    QAction* CloseMenu = nullptr;
    QAction* N2 = nullptr;
    QAction* SaveAsHTMLMenuItem = nullptr;
    QAction* PrintMenuItem = nullptr;
    QAction* N1 = nullptr;
    QAction* FindMenuItem = nullptr;
    QAction* N3 = nullptr;
    QAction* ExitMenuItem = nullptr;
    QMenu* HelpMenuItem = nullptr;
    QAction* AboutMenuItem = nullptr;
    FileDialogSettings OpenDialog;
    FileDialogSettings SaveDialog;

    // The document state, as text.
    QString ProgramFolder() const { return FromLocalPath(FProgramFolder); }
    QString WorkFolder() const { return FromLocalPath(FWorkFolder); }
    QString DocumentPath() const { return FromLocalPath(FDocumentPath); }
    QString DocumentName() const { return FromLocalPath(FDocumentName); }

    // Command handlers. Bound to the menu, a failure they do not catch reaches the default
    // error report; called directly, it reaches the caller.
    void OpenMenuItemClick();
    void CloseMenuClick();
    void SaveAsHTMLMenuItemClick();
    void PrintMenuItemClick();
    void FindMenuItemClick();
    void ExitMenuItemClick();
    void AboutMenuItemClick();
    void WebPanelClick();
    void StatusBarDrawPanel(PanelStatusBar* statusBar, int panel, const QRect& rect);

    // File > "Open..." after its dialog, for `path`, a full path as the file system names it.
    // The desktop's documents come here too: the one on the command line, a dropped one.
    void OpenDocumentFile(const std::string& path);
    // The same once the event loop runs next and no command works on the shown document; a
    // failure it does not catch reaches the default error report.
    void OpenDocumentFileLater(const std::string& path);

    // The wait cursor, application-wide; not counted: one false undoes any number of trues.
    static void SetBusy(bool busy);

    // Open's steps for the document the state names, each reporting its failure in a box, under
    // the names the window's design gives them. Open runs them in the core (OpenDocument); these
    // let a test run a single step on the window's own document.
    bool CheckTools();
    bool ExtractDocument();
    bool ConvertDocument();

protected:
    // A drag of one .odt file, which the window may copy, is taken; any other is refused.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormCreate(const QString& programFolder);
    void FormDestroy();
    void CreateFileMenu();
    void CreateHelpMenu();
    void AddMenuKey();
    void AddWindowKeys();
    void BindCommand(QAction* action, void (TViewForm::*handler)());
    void RunCommand(const std::function<void()>& command);
    void ShowDefaultErrorReport(const char* failure);
    void ViewStopped();
    void ShowError(const std::string& message) override;
    void ShowInformation(const std::string& message);
    bool Confirm(const std::string& question);
    std::optional<QString> Execute(FileDialogSettings& dialog);

    void CloseDocument() override;
    void NameDocument(const folivant::OpenedDocument& document) override;
    void ShowBusy(bool busy) override;
    void ShowPage() override;
    folivant::OpenedDocument CurrentDocument() const;
    bool SaveWithPictures(DocumentCommand& command, const QString& fileName,
                          const std::string& pictures, const std::string& targetPictures);
    std::unique_ptr<folivant::ReplacingFile> SaveBrowserDocument(DocumentCommand& command,
                                                                 HtmlView& view,
                                                                 const QString& fileName);
    std::optional<QByteArray> PageMarkup(DocumentCommand& command, DocumentPage& page);
    template <typename Signal>
    bool WaitForPage(DocumentCommand& command, DocumentPage& page, Signal settled,
                     const std::function<bool()>& ready);
    std::unique_ptr<folivant::ReplacingFile> WriteInPieces(DocumentCommand& command,
                                                           const QString& fileName,
                                                           std::string_view head,
                                                           const QByteArray& bytes);
    bool ReplaceFailed(const folivant::FileFailure& failure);
    bool PrintToFile(DocumentCommand& command, DocumentPage& page, const QPrinter& printer);
    bool PrintOnPrinter(DocumentCommand& command, std::unique_ptr<QPrinter> printer);
    void ShowPrintFailed(const DocumentCommand& command);
    bool CopyPictures(DocumentCommand& command, const std::string& pictures,
                      const std::string& targetPictures);
    void ShowSaveFailed();

    UserDialogs& dialogs_;
    QAction* leaveFullScreen_ = nullptr;  // Escape, only while the window fills the screen
    // Paths as the file system names them, so that a name that is not valid text still names
    // the same file.
    std::string FProgramFolder;
    std::string FWorkFolder;
    std::string FDocumentPath;
    std::string FDocumentName;
};
