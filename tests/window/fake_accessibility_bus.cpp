// Stands in for the desktop's accessibility bus on a test's session bus:
//
//     fake_accessibility_bus [screen-reader] [enabled]
//
// It owns the name org.a11y.Bus and answers at /org/a11y/bus: org.a11y.Status tells
// ScreenReaderEnabled and IsEnabled, true when named on the command line (as a screen reader, or
// another assistive technology, sets them), and org.a11y.Bus.GetAddress gives the session bus
// itself as the accessibility bus. It prints "ready" once the name is its own, then a line for
// each question it answers ("ScreenReaderEnabled", "IsEnabled", "GetAddress"), and runs until
// it is ended.

#include <cstdio>

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>

namespace {

void Tell(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

class Status : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
    Q_PROPERTY(bool ScreenReaderEnabled READ ScreenReaderEnabled)
    Q_PROPERTY(bool IsEnabled READ IsEnabled)

public:
    Status(QObject* parent, bool screenReader, bool enabled)
        : QDBusAbstractAdaptor(parent), screenReader_(screenReader), enabled_(enabled) {}

    bool ScreenReaderEnabled() const {
        Tell("ScreenReaderEnabled");
        return screenReader_;
    }
    bool IsEnabled() const {
        Tell("IsEnabled");
        return enabled_;
    }

private:
    bool screenReader_;
    bool enabled_;
};

class Bus : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")

public:
    explicit Bus(QObject* parent) : QDBusAbstractAdaptor(parent) {}

public slots:
    QString GetAddress() {
        Tell("GetAddress");
        return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QObject service;
    new Status(&service, arguments.contains(QLatin1String("screen-reader")),
               arguments.contains(QLatin1String("enabled")));
    new Bus(&service);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/a11y/bus"), &service,
                            QDBusConnection::ExportAdaptors) ||
        !bus.registerService(QStringLiteral("org.a11y.Bus"))) {
        return 1;
    }
    Tell("ready");
    return QCoreApplication::exec();
}

#include "fake_accessibility_bus.moc"
