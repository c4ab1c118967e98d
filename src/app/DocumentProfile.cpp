#include "DocumentProfile.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include "DocumentPage.h"
#include "LocalPaths.h"
#include "SandboxCheck.h"

namespace {

// The engine reads its switches and its accessibility setting from the environment once, as it
// starts. They are set for that moment only: the programs this one starts (the archiver, the
// desktop's browser for a link) keep the environment they would have had.
class EngineStartEnvironment {
public:
    EngineStartEnvironment() {
        ShowFirstFramesOnly();
        BuildAccessibilityTreeForAssistiveTechnology();
    }
    ~EngineStartEnvironment() {
        for (const auto& [name, value] : before_) {
            if (value) {
                qputenv(name, *value);
            } else {
                qunsetenv(name);
            }
        }
    }
    EngineStartEnvironment(const EngineStartEnvironment&) = delete;
    EngineStartEnvironment& operator=(const EngineStartEnvironment&) = delete;

private:
    void Set(const char* name, const QByteArray& value) {
        before_.emplace_back(name, qEnvironmentVariableIsSet(name)
                                       ? std::optional<QByteArray>(qgetenv(name))
                                       : std::nullopt);
        qputenv(name, value);
    }

    // An animated picture would keep a processor busy for as long as the page is shown: the
    // engine shows the first frame of each. It takes its switches from the flags variable when
    // that is set and else from the program's arguments; the variable, with the switch added,
    // then stands for both.
    void ShowFirstFramesOnly() {
        const QString firstFramesOnly = QStringLiteral("--blink-settings=imageAnimationPolicy=2");
        SandboxSetting engine;
        if (qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
            engine.chromiumFlags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
        }
        engine.arguments = QCoreApplication::arguments();
        const QStringList switches = EngineSwitches(engine);
        if (!switches.contains(firstFramesOnly)) {
            Set("QTWEBENGINE_CHROMIUM_FLAGS",
                (QStringList(switches) << firstFramesOnly).join(QLatin1Char(' ')).toLocal8Bit());
        }
    }

    // A screen reader reads the page through the engine's accessibility tree, which costs a
    // large page several times its load time and twice the view's memory; so the engine builds
    // it only while Qt's accessibility is on, which Qt turns on when the desktop's accessibility
    // bus says that a screen reader or another assistive technology is on, as the program starts
    // or once that bus appears. On Linux the engine follows Qt's switch only when this variable
    // is set as it starts.
    void BuildAccessibilityTreeForAssistiveTechnology() {
        if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY")) {
            Set("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
        }
    }

    std::vector<std::pair<const char*, std::optional<QByteArray>>> before_;
};

// The first profile starts the engine.
QWebEngineProfile* NewProfile(QObject* parent) {
    const EngineStartEnvironment starting;
    return new QWebEngineProfile(parent);  // off the record
}

}  // namespace

std::string CanonicalPath(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

void DisallowActiveContent(QWebEngineSettings* settings) {
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
}

// Pictures and other resources come from the page's own folder (the unpacked package) only: a
// page may name any file or address, and the view must neither read nor fetch it.
class DocumentProfile::PageFolderRequestsOnly : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void AllowFolder(const std::string& folder) { folder_ = folder; }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const bool allowed = Allowed(info.requestUrl());
        if (!allowed) {
            qCDebug(viewPolicy) << "refused a request for" << info.requestUrl();
        }
        info.block(!allowed);
    }

private:
    bool Allowed(const QUrl& url) const {
        const QString scheme = url.scheme();
        if (scheme == QLatin1String("about") || scheme == QLatin1String("data")) {
            return true;
        }
        // Links resolved, so that no link inside the folder can lead out of it.
        return scheme == QLatin1String("file") && !folder_.empty() &&
               CanonicalPath(LocalPath(url.toLocalFile())).rfind(folder_ + '/', 0) == 0;
    }

    std::string folder_;
};

DocumentProfile::DocumentProfile(QObject* parent)
    : QObject(parent), profile_(NewProfile(this)), requests_(new PageFolderRequestsOnly(profile_)) {
    profile_->setUrlRequestInterceptor(requests_);
    DisallowActiveContent(profile_->settings());
    profile_->scripts()->insert(LinkGuardScript());
    profile_->scripts()->insert(
        ApplicationScript(QStringLiteral("block groups"), groups_.ScriptSource()));
}

void DocumentProfile::AllowFolder(const std::string& folder) {
    requests_->AllowFolder(folder);
}
