#pragma once

#include <unistd.h>
#include <QApplication>
#include <QTest>

// A Qt Test main for tests that create the window: QtWebEngine needs shared GL contexts before
// the application exists, and cannot start its sandbox as root. The application title is the
// program's.
#define FOLIVANT_WINDOW_TEST_MAIN(TestClass)                          \
    int main(int argc, char** argv) {                                 \
        if (::geteuid() == 0) {                                       \
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");              \
        }                                                             \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);   \
        QApplication application(argc, argv);                         \
        QApplication::setApplicationName(QStringLiteral("Folivant")); \
        TestClass test;                                               \
        return QTest::qExec(&test, argc, argv);                       \
    }
