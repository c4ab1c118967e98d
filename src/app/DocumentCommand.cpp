#include "DocumentCommand.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QProgressDialog>
#include <QWidget>

#include "DocumentPage.h"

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
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

bool IsDrag(QEvent::Type type) {
    return type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop;
}

// The commands alive now, and what waits for them to end.
int running = 0;
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting;

void Queue(QObject* context, std::function<void()> action) {
    QMetaObject::invokeMethod(context, std::move(action), Qt::QueuedConnection);
}

int Clamped(std::size_t count) {
    return static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
}

}  // namespace

DocumentCommand::DocumentCommand(QWidget& window, DocumentPage* document)
    : window_(window), document_(document) {
    ++running;
    if (document_ != nullptr) {
        document_->Hold();
        connect(document_, &DocumentPage::RendererEnded, this,
                [this] { EndWith(End::DocumentLost); });
    }
    QCoreApplication::instance()->installEventFilter(this);
}

DocumentCommand::~DocumentCommand() {
    CloseBox();
    if (document_ != nullptr) {
        document_->Release();
    }
    if (--running == 0) {
        for (auto& [context, action] : std::exchange(waiting, {})) {
            if (context != nullptr) {
                Queue(context, std::move(action));
            }
        }
    }
}

void DocumentCommand::WhenNoneRuns(QObject* context, std::function<void()> action) {
    if (running == 0) {
        Queue(context, std::move(action));
    } else {
        waiting.emplace_back(context, std::move(action));
    }
}

bool DocumentCommand::Wait(const QString& label, EventWait& wait,
                           const std::function<bool()>& done) {
    if (!ended_ && done()) {
        return true;
    }
    Box(label, 0).show();
    wait_ = &wait;
    wait.Until([this, &done] { return ended_.has_value() || done(); });
    wait_ = nullptr;
    // An application that ends stops the command as its window's Exit does.
    if (wait.Stopped()) {
        EndWith(End::WindowClosed);
    } else if (!ended_ && !done()) {
        EndWith(End::TimedOut);
    }
    return !ended_;
}

bool DocumentCommand::Progress(const QString& label, std::size_t done, std::size_t total) {
    QProgressDialog& box = Box(label, Clamped(total));
    box.setMaximum(Clamped(total));
    box.setValue(Clamped(done));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - lastServed_ < kServeIntervalMs) {
        return !ended_;
    }
    lastServed_ = now;
    return Serve();
}

bool DocumentCommand::Serve() {
    QCoreApplication::processEvents();
    return !ended_;
}

void DocumentCommand::CloseBox() {
    if (box_ != nullptr) {
        box_->disconnect(this);
        box_.reset();
    }
}

// A box for each kind of work, so that each comes up as its own work takes long.
QProgressDialog& DocumentCommand::Box(const QString& label, int maximum) {
    if (box_ == nullptr || box_->labelText() != label) {
        CloseBox();
        box_ = std::make_unique<QProgressDialog>(label, QStringLiteral("Cancel"), 0, maximum,
                                                 &window_);
        box_->setWindowTitle(QCoreApplication::applicationName());
        // Not modal: a modal box would keep the window from being closed.
        box_->setWindowModality(Qt::NonModal);
        box_->setAutoClose(false);
        box_->setAutoReset(false);
        box_->setMinimumDuration(500);
        connect(box_.get(), &QProgressDialog::canceled, this, [this] { EndWith(End::Cancelled); });
    }
    return *box_;
}

// A lost document outweighs any other reason: the command must not pass for done then.
void DocumentCommand::EndWith(End why) {
    if (!ended_ || why == End::DocumentLost) {
        ended_ = why;
    }
    if (wait_ != nullptr) {
        wait_->Wake();
    }
}

bool DocumentCommand::eventFilter(QObject* target, QEvent* event) {
    if (target == &window_ && event->type() == QEvent::Close) {
        EndWith(End::WindowClosed);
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
    const bool held = owner != nullptr && owner->window() == &window_;
    // Refused, not only kept from the window: the pointer then shows that nothing can be dropped.
    if (held && IsDrag(event->type())) {
        event->ignore();
    }
    return held;
}
