/*
 * Runs a nested event loop that Wake quits so that Until can look at its condition again; the
 * single-shot deadline timer also calls Wake.
 */
#include "EventWait.h"

#include <QEventLoop>

EventWait::EventWait(std::chrono::milliseconds deadline) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &EventWait::Wake);
    deadline_.start(deadline);
}

bool EventWait::Until(const std::function<bool()>& done) {
    QEventLoop loop;
    loop_ = &loop;
    while (!done() && !TimedOut() && !stopped_) {
        // Wake's quit makes exec return zero, and any other exit code ends the waiting.
        stopped_ = loop.exec() != 0;
    }
    loop_ = nullptr;
    return done();
}

void EventWait::Wake() {
    if (loop_ != nullptr) {
        loop_->quit();
    }
}
