#pragma once

#include <cstddef>
#include <functional>

#include <QObject>
#include <QProgressDialog>

class QWidget;

// The progress box of a command that makes the user wait: above the window, with Cancel. While it
// is up, events go on being served for it, but the window takes no input, so no other command can
// start; closing the window cancels the command, and the window then closes as at Exit.
class CommandProgress : public QObject {
    Q_OBJECT
public:
    // A box with a bar of `maximum` steps, or a busy bar for 0.
    CommandProgress(QWidget& window, const QString& label, int maximum);
    ~CommandProgress() override;

    // Shows the box at once; otherwise it appears only once the command has taken a while.
    void Show();
    // Moves the bar and lets the user reach the box.
    void SetProgress(std::size_t done, std::size_t total);
    // Serves events until `done` holds (true), or until the command is cancelled (false). Each
    // `wake` signal of `source` has `done` asked again.
    template <typename Source, typename Signal>
    bool WaitUntil(const Source* source, Signal wake, const std::function<bool()>& done);

    bool Cancelled() const { return cancelled_; }
    // The window was closed meanwhile: the command ends without a word.
    bool WindowClosed() const { return windowClosed_; }

protected:
    bool eventFilter(QObject* target, QEvent* event) override;

private:
    bool Wait(const std::function<bool()>& done);
    void Wake();
    void Cancel();

    QWidget& window_;
    QProgressDialog dialog_;
    class QEventLoop* loop_ = nullptr;
    qint64 lastServed_ = 0;
    bool cancelled_ = false;
    bool windowClosed_ = false;
};

template <typename Source, typename Signal>
bool CommandProgress::WaitUntil(const Source* source, Signal wake,
                                const std::function<bool()>& done) {
    const QMetaObject::Connection woken = connect(source, wake, this, &CommandProgress::Wake);
    const bool reached = Wait(done);
    disconnect(woken);
    return reached;
}
