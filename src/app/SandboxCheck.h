#pragma once

#include <optional>

#include <QString>
#include <QStringList>

// The web engine behind the HTML view will not start as root while its sandbox is on, and then
// ends the program with a line of its own. These routines find that case before the window
// exists and say it in the program's words. They never turn the sandbox off.

// What the engine looks at when it decides.
struct SandboxSetting {
    bool asRoot = false;
    bool disabledByVariable = false;       // QTWEBENGINE_DISABLE_SANDBOX is set, to any value
    std::optional<QString> chromiumFlags;  // QTWEBENGINE_CHROMIUM_FLAGS, when set
    QStringList arguments;                 // the program's command line, its name first
};

SandboxSetting CurrentSandboxSetting(int argc, char** argv);

// The switches the engine takes: the flags variable when it is set, and otherwise the arguments
// that follow --webEngineArgs.
QStringList EngineSwitches(const SandboxSetting& setting);

// The sentence that says why the view cannot start and what to do, or none when it can.
std::optional<QString> SandboxRefusal(const SandboxSetting& setting);

// True when the view can start; otherwise says why on standard error and, when there is a
// display, in an error box.
bool ViewCanStart(int& argc, char** argv);
