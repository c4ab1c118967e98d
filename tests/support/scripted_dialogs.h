#pragma once

#include <deque>
#include <optional>
#include <vector>

#include <QPrinter>
#include <QString>

#include "UserDialogs.h"

// Answers the window's boxes and file dialogs from a script and records what was shown.
class ScriptedDialogs : public UserDialogs {
public:
    bool ShowBox(const MessageBoxSpec& box) override {
        shown.push_back(box);
        if (box.buttons != BoxButtons::YesNo) {
            return true;
        }
        if (answers.empty()) {
            return false;  // an unexpected question is answered No, as Escape would
        }
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }

    std::optional<QString> ChooseFile(const FileDialogSettings& settings) override {
        dialogs.push_back(settings);
        if (files.empty() || files.front().isEmpty()) {
            if (!files.empty()) {
                files.pop_front();
            }
            return std::nullopt;  // cancelled
        }
        const QString chosen = files.front();
        files.pop_front();
        return chosen;
    }

    // Prints to the next of `printTargets`, or cancels.
    bool SetUpPrinter(QPrinter& printer) override {
        ++printDialogs;
        if (printTargets.empty() || printTargets.front().isEmpty()) {
            if (!printTargets.empty()) {
                printTargets.pop_front();
            }
            return false;  // cancelled
        }
        const QString target = printTargets.front();
        printTargets.pop_front();
        if (target.startsWith(QLatin1String("printer:"))) {
            printer.setOutputFormat(QPrinter::NativeFormat);
            printer.setPrinterName(target.mid(8));
        } else {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(target);
        }
        return true;
    }

    // The texts of the boxes shown so far.
    QStringList Texts() const {
        QStringList texts;
        for (const MessageBoxSpec& box : shown) {
            texts << box.text;
        }
        return texts;
    }

    std::deque<QString> files;  // an empty name cancels
    std::deque<bool> answers;   // for Yes/No boxes
    std::vector<MessageBoxSpec> shown;
    std::vector<FileDialogSettings> dialogs;
    // PDF files, or "printer:" and a printer's name; an empty one cancels.
    std::deque<QString> printTargets;
    int printDialogs = 0;
};
