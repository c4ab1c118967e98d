#include "CommandProgress.h"

#include <limits>

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QWidget>

namespace {

// Often enough for the bar to move and Cancel to answer at once, rarely enough to cost nothing.
constexpr qint64 kServeIntervalMs = 50;

// The events through which the user would give the window a command.
bool IsInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
    }
}

int Clamped(std::size_t count) {
    return static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
}

}  // namespace

CommandProgress::CommandProgress(QWidget& window, const QString& label, int maximum)
    : window_(window), dialog_(label, QStringLiteral("Cancel"), 0, maximum, &window) {
    dialog_.setWindowTitle(QCoreApplication::applicationName());
    // Not modal: a modal box would keep the window from being closed.
    dialog_.setWindowModality(Qt::NonModal);
    dialog_.setAutoClose(false);
    dialog_.setAutoReset(false);
    dialog_.setMinimumDuration(500);
    connect(&dialog_, &QProgressDialog::canceled, this, &CommandProgress::Cancel);
    QCoreApplication::instance()->installEventFilter(this);
}

CommandProgress::~CommandProgress() = default;

void CommandProgress::Show() {
    dialog_.show();
}

void CommandProgress::SetProgress(std::size_t done, std::size_t total) {
    dialog_.setMaximum(Clamped(total));
    dialog_.setValue(Clamped(done));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - lastServed_ >= kServeIntervalMs) {
        lastServed_ = now;
        QCoreApplication::processEvents();
    }
}

bool CommandProgress::Wait(const std::function<bool()>& done) {
    QEventLoop loop;
    loop_ = &loop;
    while (!cancelled_ && !done()) {
        // A loop that the application's end has stopped returns at once: the command ends too.
        if (loop.exec() != 0) {
            Cancel();
        }
    }
    loop_ = nullptr;
    return !cancelled_;
}

void CommandProgress::Wake() {
    if (loop_ != nullptr) {
        loop_->quit();
    }
}

void CommandProgress::Cancel() {
    cancelled_ = true;
    Wake();
}

bool CommandProgress::eventFilter(QObject* target, QEvent* event) {
    if (target == &window_ && event->type() == QEvent::Close) {
        windowClosed_ = true;
        Cancel();
        return false;
    }
    if (!IsInput(event->type())) {
        return false;
    }
    // The menu's commands are actions of the window; the box's Escape is a shortcut of the box.
    if (qobject_cast<QAction*>(target) != nullptr) {
        return true;
    }
    const auto* widget = qobject_cast<QWidget*>(target);
    const auto* owner = widget != nullptr ? widget : qobject_cast<QWidget*>(target->parent());
    return owner != nullptr && owner->window() == &window_;
}
