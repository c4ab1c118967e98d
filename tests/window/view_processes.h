#pragma once

#include <csignal>
#include <string>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

// The test's own process and the view's processes below it (zygote, renderers, GPU), read
// from /proc.
namespace view_processes {

struct ProcessStat {
    pid_t parent = 0;
    double cpuSeconds = 0;  // user and system time so far
};

inline bool ReadStat(pid_t pid, ProcessStat& stat) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = file.readAll();
    // The command name, in parentheses, may hold spaces; the fields after it do not.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return false;
    }
    stat.parent = fields[1].toInt();
    stat.cpuSeconds =
        (fields[11].toDouble() + fields[12].toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return true;
}

// This process and all processes below it.
inline std::vector<pid_t> Family() {
    std::vector<pid_t> family{getpid()};
    std::vector<std::pair<pid_t, pid_t>> all;  // pid, parent
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        ProcessStat stat;
        if (isPid && ReadStat(pid, stat)) {
            all.emplace_back(pid, stat.parent);
        }
    }
    for (std::size_t i = 0; i < family.size(); ++i) {
        for (const auto& [pid, parent] : all) {
            if (parent == family[i]) {
                family.push_back(pid);
            }
        }
    }
    return family;
}

inline double FamilyCpuSeconds() {
    double seconds = 0;
    for (const pid_t pid : Family()) {
        ProcessStat stat;
        if (ReadStat(pid, stat)) {
            seconds += stat.cpuSeconds;
        }
    }
    return seconds;
}

// The view's renderers now running. They are forked by the view's zygote process, a child of the
// test, and keep its command line.
inline std::vector<pid_t> Renderers() {
    std::vector<pid_t> renderers;
    for (const pid_t pid : Family()) {
        ProcessStat stat;
        if (pid != getpid() && ReadStat(pid, stat) && stat.parent != getpid()) {
            renderers.push_back(pid);
        }
    }
    return renderers;
}

// Ends the view's renderers as the system's out-of-memory killer would; returns how many.
inline int KillRenderers() {
    int killed = 0;
    for (const pid_t pid : Renderers()) {
        killed += ::kill(pid, SIGKILL) == 0;
    }
    return killed;
}

}  // namespace view_processes
