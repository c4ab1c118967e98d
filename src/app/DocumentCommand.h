#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>

#include "EventWait.h"

class DocumentPage;
class QProgressDialog;
class QWidget;

// A command that works on the shown document (Save As, Print), from its first question to its
// end. It holds the document's page: nothing replaces or closes it meanwhile, and a renderer end
// is dealt with once the command has ended. The window takes no input while it lives and refuses
// any drag, so no other command can start; its waits and its long work serve events through it,
// in a box with Cancel, and end early when the user cancels, the window closes (as at Exit), the
// document's renderer ends or a deadline passes.
class DocumentCommand : public QObject {
    Q_OBJECT
public:
    enum class End { Cancelled, WindowClosed, DocumentLost, TimedOut };

    DocumentCommand(QWidget& window, DocumentPage* document);
    ~DocumentCommand() override;

    // Runs `action` on `context`'s thread once no command is running: at once, queued, when
    // none is. A document handed over meanwhile (by a drop, say) must not replace the one that
    // a command holds.
    static void WhenNoneRuns(QObject* context, std::function<void()> action);

    // Serves events, `label`'s box shown at once, until `done` holds: true. Each `wake` signal
    // of `source` has `done` asked again. False when the command ended first.
    template <typename Source, typename Signal>
    bool WaitUntil(const QString& label, const Source* source, Signal wake,
                   const std::function<bool()>& done, std::chrono::milliseconds deadline);

    // Between two pieces of long work, `done` of `total` of it done: moves the bar of `label`'s
    // box, which comes up once the work has taken a while, and serves events now and then.
    // False once the command has ended.
    bool Progress(const QString& label, std::size_t done, std::size_t total);
    // Serves the events that are waiting; false once the command has ended.
    bool Serve();
    // The work's box goes, before any other box shows.
    void CloseBox();

    // Why the command ended before its work was done, a lost document before any other reason;
    // none while it goes on.
    std::optional<End> Ended() const { return ended_; }
    // The user ended it: by Cancel, or by closing the window.
    bool EndedByUser() const { return ended_ == End::Cancelled || ended_ == End::WindowClosed; }

protected:
    bool eventFilter(QObject* target, QEvent* event) override;

private:
    bool Wait(const QString& label, EventWait& wait, const std::function<bool()>& done);
    QProgressDialog& Box(const QString& label, int maximum);
    void EndWith(End why);

    QWidget& window_;
    QPointer<DocumentPage> document_;
    std::unique_ptr<QProgressDialog> box_;
    EventWait* wait_ = nullptr;
    qint64 lastServed_ = 0;
    std::optional<End> ended_;
};

template <typename Source, typename Signal>
bool DocumentCommand::WaitUntil(const QString& label, const Source* source, Signal wake,
                                const std::function<bool()>& done,
                                std::chrono::milliseconds deadline) {
    EventWait wait(deadline);
    connect(source, wake, &wait, &EventWait::Wake);
    return Wait(label, wait, done);
}
