/*
 * Finds, before any window exists, the case where the web engine would refuse to start as root
 * with its sandbox on, and reports it in the program's own words. CurrentSandboxSetting gathers
 * the real user id, the two engine variables and the command line. EngineSwitches picks the
 * switches the engine would read. SandboxRefusal gives the sentence only for root when nothing
 * switches the sandbox off. ViewCanStart prints that sentence and then shows it in a box when
 * there is a display.
 */
#include "SandboxCheck.h"

#include <cstdio>

#include <unistd.h>

#include <QApplication>
#include <QRegularExpression>

#include "CommandLine.h"
#include "UserDialogs.h"

namespace {

// The anchored pattern takes "-no-sandbox" or "--no-sandbox", alone or with "=" and a value such
// as "--no-sandbox=1"; "--no-sandboxes" does not match.
bool SandboxSwitchedOff(const SandboxSetting& setting) {
    static const QRegularExpression noSandbox(QStringLiteral("^--?no-sandbox(=.*)?$"));
    return setting.disabledByVariable || !EngineSwitches(setting).filter(noSandbox).isEmpty();
}

// Without a display the application could not even be made; offscreen and minimal platforms
// have nobody to show a box to.
void ShowRefusalBox(int& argc, char** argv, const QString& refusal) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return;
    }
    // This application exists only for the box and ends when the function returns.
    QApplication application(argc, argv);
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
        DesktopDialogs().ShowBox(ErrorBox(refusal));
    }
}

}  // namespace

QStringList EngineSwitches(const SandboxSetting& setting) {
    // A set flags variable, even an empty one, is read alone and the command line is ignored.
    if (setting.chromiumFlags) {
        return setting.chromiumFlags->split(QRegularExpression(QStringLiteral("\\s+")),
                                            Qt::SkipEmptyParts);
    }
    // A negative marker means no engine switches at all.
    const qsizetype marker = EngineArgumentsMarker(setting.arguments);
    return marker < 0 ? QStringList() : setting.arguments.mid(marker + 1);
}

SandboxSetting CurrentSandboxSetting(int argc, char** argv) {
    SandboxSetting setting;
    setting.asRoot = ::getuid() == 0;  // the engine asks for the real user
    setting.disabledByVariable = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
    if (qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
        setting.chromiumFlags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
    }
    for (int i = 0; i < argc; ++i) {
        setting.arguments << QString::fromLocal8Bit(argv[i]);
    }
    return setting;
}

std::optional<QString> SandboxRefusal(const SandboxSetting& setting) {
    if (!setting.asRoot || SandboxSwitchedOff(setting)) {
        return std::nullopt;
    }
    return QStringLiteral(
        "Folivant cannot run as root while the sandbox of its document view is on: run it as a "
        "normal user, or set QTWEBENGINE_DISABLE_SANDBOX=1 to run the view without its sandbox.");
}

bool ViewCanStart(int& argc, char** argv) {
    const std::optional<QString> refusal = SandboxRefusal(CurrentSandboxSetting(argc, argv));
    if (!refusal) {
        return true;
    }
    // Written to standard error first, so the reason is seen even where no box can show.
    std::fprintf(stderr, "%s\n", qPrintable(*refusal));
    ShowRefusalBox(argc, argv, *refusal);
    return false;
}
