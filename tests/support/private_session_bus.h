#pragma once

#include <csignal>

#include <sys/prctl.h>

#include <QProcess>
#include <QString>

#include "test_files.h"

// `process`, once started, ends when the test's process does, even one ended by a time limit.
inline void EndWithTheTest(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// A D-Bus session bus of the test's own while it lives, as a desktop session has one: nothing is
// on it but what the test puts there, and no service of the machine's is started on demand.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        const std::string config = folder_ / "session.conf";
        testing_files::WriteFile(config, R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
        daemon_.setStandardErrorFile(QProcess::nullDevice());  // its words on resource limits
        EndWithTheTest(daemon_);
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + QString::fromStdString(config),
                       QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (daemon_.waitForReadyRead(30000)) {
            address_ = QString::fromLocal8Bit(daemon_.readLine()).trimmed();
        }
    }
    ~PrivateSessionBus() {
        daemon_.terminate();
        daemon_.waitForFinished(10000);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when the bus did not start.
    const QString& Address() const { return address_; }

private:
    testing_files::TempFolder folder_;
    QProcess daemon_;
    QString address_;
};
