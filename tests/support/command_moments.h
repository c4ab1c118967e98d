#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <QApplication>
#include <QDir>
#include <QProgressDialog>
#include <QStringList>
#include <QTimer>

// What the tests of a command (Save As, Print) look at while it runs, and how they act at a
// chosen moment of it.

// The command's box of `label` (of any label when empty), shown or not yet, while there is one.
inline QProgressDialog* CommandBox(const QString& label = QString()) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QProgressDialog*>(window);
            box && (label.isEmpty() || box->labelText() == label)) {
            return box;
        }
    }
    return nullptr;
}

// The command's box once it is shown.
inline QProgressDialog* ShownCommandBox() {
    QProgressDialog* box = CommandBox();
    return box != nullptr && box->isVisible() ? box : nullptr;
}

// The command waits, in sight, for the page to load.
inline bool WaitsForThePage() {
    const QProgressDialog* box = ShownCommandBox();
    return box != nullptr && box->labelText() == QLatin1String("Waiting for the page to load...");
}

// The command writes a file in `folder`: its temporary file is there.
inline bool WritesIn(const std::string& folder) {
    return !QDir(QString::fromStdString(folder))
                .entryList({QStringLiteral(".folivant-*")}, QDir::Files | QDir::Hidden)
                .isEmpty();
}

// The names of every entry of `folder`, hidden ones too, sorted.
inline QStringList EntriesOf(const std::string& folder) {
    QStringList names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names << QString::fromStdString(entry.path().filename().string());
    }
    names.sort();
    return names;
}

// Runs `act` once, as soon as `moment` holds, while the command that the test starts next
// serves events.
class AtMoment : public QObject {
public:
    AtMoment(std::function<bool()> moment, std::function<void()> act)
        : moment_(std::move(moment)), act_(std::move(act)) {
        connect(&poll_, &QTimer::timeout, this, [this] {
            if (moment_()) {
                poll_.stop();
                seen = true;
                act_();
            }
        });
        poll_.start(0);
    }
    bool seen = false;

private:
    std::function<bool()> moment_;
    std::function<void()> act_;
    QTimer poll_;
};
