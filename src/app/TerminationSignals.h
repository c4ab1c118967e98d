#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGHUP and SIGINT into the Received signal, raised from the event loop, so
// that the program can end as its Exit command ends it. The handlers themselves only write a
// byte into a pipe.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);

signals:
    void Received();

private:
    QSocketNotifier* notifier_;
};
