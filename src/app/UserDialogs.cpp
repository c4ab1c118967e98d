#include "UserDialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPrintDialog>
#include <QScreen>

#include "AppInfo.h"

namespace {

MessageBoxSpec Box(const QString& caption, BoxIcon icon, const QString& text) {
    return {caption, icon, text, BoxButtons::Ok};
}

QMessageBox::Icon QtIcon(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Error:
            return QMessageBox::Critical;
        case BoxIcon::Information:
            return QMessageBox::Information;
        case BoxIcon::Question:
            return QMessageBox::Question;
        case BoxIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// A message box in the middle of its screen rather than of the window that owns it. It takes its
// size as it is shown, and only then can be placed.
class CentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

    // A box sizes itself to its text, and a short text left the caption cut in the title bar.
    // The window manager draws the caption in a font of its own, often bold, beside its buttons.
    void LeaveRoomForCaption() {
        QFont captionFont = font();
        captionFont.setBold(true);
        const int width =
            QFontMetrics(captionFont).horizontalAdvance(windowTitle()) + kTitleBarButtonsWidth;
        auto* grid = qobject_cast<QGridLayout*>(layout());
        grid->addItem(new QSpacerItem(width, 0), grid->rowCount(), 0, 1, grid->columnCount());
    }

    // Three buttons and the margins between them, as the common window managers draw them.
    static constexpr int kTitleBarButtonsWidth = 160;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        if (const QScreen* shown = screen()) {
            move(shown->availableGeometry().center() - rect().center());
        }
    }
};

}  // namespace

MessageBoxSpec ErrorBox(const QString& text) {
    return Box(QStringLiteral("Error"), BoxIcon::Error, text);
}

MessageBoxSpec InformationBox(const QString& text) {
    return Box(QStringLiteral("Information"), BoxIcon::Information, text);
}

MessageBoxSpec ConfirmBox(const QString& text) {
    return {QStringLiteral("Confirm"), BoxIcon::Question, text, BoxButtons::YesNo};
}

MessageBoxSpec PlainBox(const QString& text) {
    return Box(QCoreApplication::applicationName(), BoxIcon::None, text);
}

MessageBoxSpec ErrorReportBox(const QString& failure) {
    QString text = failure;
    if (!text.isEmpty() && text.back() > QLatin1Char('.')) {
        text += QLatin1Char('.');
    }
    return Box(QCoreApplication::applicationName(), BoxIcon::Error, text);
}

MessageBoxSpec AboutBox() {
    return Box(QStringLiteral("About Folivant"), BoxIcon::Information,
               QStringLiteral("Folivant %1\n\nA small viewer for OpenDocument Text (.odt) files: "
                              "it shows a document's text, lists, tables, pictures and notes, and "
                              "saves them as an HTML page.\n\n%2")
                   .arg(QStringLiteral(FOLIVANT_VERSION), QStringLiteral(FOLIVANT_SITE_URL)));
}

bool DesktopDialogs::ShowBox(const MessageBoxSpec& box) {
    // Owned by the window, so that it stays above it; placed in the middle of the screen.
    CentredMessageBox message(QtIcon(box.icon), box.caption, box.text, QMessageBox::NoButton,
                              owner_);
    message.LeaveRoomForCaption();
    if (box.buttons == BoxButtons::YesNo) {
        message.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        message.setDefaultButton(QMessageBox::Yes);
        message.setEscapeButton(QMessageBox::No);
        return message.exec() == QMessageBox::Yes;
    }
    message.setStandardButtons(QMessageBox::Ok);
    message.setDefaultButton(QMessageBox::Ok);
    message.exec();
    return true;
}

std::optional<QString> DesktopDialogs::ChooseFile(const FileDialogSettings& settings) {
    QFileDialog dialog(owner_);
    const bool save = settings.mode == FileDialogSettings::Mode::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(settings.filter);
    dialog.setDefaultSuffix(settings.defaultSuffix);
    if (!settings.fileName.isEmpty()) {
        dialog.selectFile(settings.fileName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

bool DesktopDialogs::SetUpPrinter(QPrinter& printer) {
    QPrintDialog dialog(&printer, owner_);
    return dialog.exec() == QDialog::Accepted;
}
