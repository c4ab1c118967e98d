#pragma once

#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

class QPrinter;

// The modal boxes and file dialogs of the window. They go through `UserDialogs` so that tests can
// answer them and read exactly what was shown.

enum class BoxIcon { None, Error, Information, Question };
enum class BoxButtons { Ok, YesNo };

struct MessageBoxSpec {
    QString caption;
    BoxIcon icon;
    QString text;
    BoxButtons buttons;
};

MessageBoxSpec ErrorBox(const QString& text);
MessageBoxSpec InformationBox(const QString& text);
MessageBoxSpec ConfirmBox(const QString& text);
// No icon; the application title as caption.
MessageBoxSpec PlainBox(const QString& text);
// The report of a failure that no command caught: a full stop is added unless the text already
// ends in "." or a character of lower code (a space, "!" or ")").
MessageBoxSpec ErrorReportBox(const QString& failure);
MessageBoxSpec AboutBox();

struct FileDialogSettings {
    enum class Mode { Open, Save };
    Mode mode;
    QString filter;         // in Qt's form: "ODT Files (*.odt)"
    QString defaultSuffix;  // added to a typed name without one
    QString fileName;       // the name chosen last time; the dialog opens with it
};

class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    // The window the boxes and dialogs belong to: they stand above it.
    virtual void SetOwner(QWidget* window) { (void)window; }
    // Shows a modal box and waits for it; true when the user answered Yes or pressed OK.
    // In a Yes/No box, Yes is the default and Escape or closing the box counts as No.
    virtual bool ShowBox(const MessageBoxSpec& box) = 0;
    // Shows a file dialog; the chosen full path, or none when the user cancelled. The file or
    // its folder need not exist.
    virtual std::optional<QString> ChooseFile(const FileDialogSettings& settings) = 0;
    // Shows the print dialog on `printer`, whose settings it changes to the user's choice: a
    // printer, or a PDF file. False when the user cancelled.
    virtual bool SetUpPrinter(QPrinter& printer) = 0;
};

// The real dialogs of the desktop.
class DesktopDialogs : public UserDialogs {
public:
    void SetOwner(QWidget* window) override { owner_ = window; }
    bool ShowBox(const MessageBoxSpec& box) override;
    std::optional<QString> ChooseFile(const FileDialogSettings& settings) override;
    bool SetUpPrinter(QPrinter& printer) override;

private:
    QPointer<QWidget> owner_;
};
