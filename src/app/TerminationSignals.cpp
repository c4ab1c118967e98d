/*
 * A signal handler writes one byte into a non-blocking pipe. A notifier on the read end then wakes
 * the event loop, which drains the pipe and emits Received. Several signals that arrive before one
 * wake become a single Received.
 */
#include "TerminationSignals.h"

#include <cerrno>
#include <csignal>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

int pipeEnds[2] = {-1, -1};

// The handler makes only the write call and restores errno for the code it interrupted. When the
// pipe is full, the byte is dropped rather than blocking.
void WriteSignalNumber(int signalNumber) {
    const int savedErrno = errno;
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot make the signal pipe");
    }
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // The loop reads until the non-blocking end reports that it is empty.
        while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
        }
        emit Received();
    });
    struct sigaction action = {};
    action.sa_handler = WriteSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        ::sigaction(signalNumber, &action, nullptr);
    }
}
