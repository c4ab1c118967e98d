#pragma once

#include <chrono>
#include <functional>

#include <QObject>
#include <QTimer>

class QEventLoop;

// The one way the program waits for the engine: events are served until a condition holds,
// which is looked at again whenever Wake is called (connect the signals that may change it), up
// to a deadline. A loop that the application's end has stopped returns at once, and so does
// the wait.
class EventWait : public QObject {
    Q_OBJECT
public:
    explicit EventWait(std::chrono::milliseconds deadline);

    // Serves events until `done` holds: true. False once the deadline has passed or the
    // application is ending.
    bool Until(const std::function<bool()>& done);
    // Has the condition looked at again.
    void Wake();

    bool TimedOut() const { return !deadline_.isActive(); }
    bool Stopped() const { return stopped_; }

private:
    QTimer deadline_;
    QEventLoop* loop_ = nullptr;
    bool stopped_ = false;
};
