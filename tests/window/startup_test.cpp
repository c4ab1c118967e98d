// Starting the program as root: the view's sandbox decides whether it may start, and the program
// says why it cannot before the web engine ends it.

#include <unistd.h>

#include <QProcess>
#include <QTest>

#include "SandboxCheck.h"

Q_DECLARE_METATYPE(SandboxSetting)

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void refusesOnlyRootWithTheSandboxOn_data() {
        QTest::addColumn<SandboxSetting>("setting");
        QTest::addColumn<bool>("refused");
        const QStringList bare{"folivant"};
        const QStringList engineNoSandbox{"folivant", "--webEngineArgs", "--no-sandbox"};
        QTest::newRow("normal user") << SandboxSetting{false, false, {}, bare} << false;
        QTest::newRow("root") << SandboxSetting{true, false, {}, bare} << true;
        QTest::newRow("root, variable set") << SandboxSetting{true, true, {}, bare} << false;
        QTest::newRow("root, flags with --no-sandbox")
            << SandboxSetting{true, false, QStringLiteral("--disable-gpu --no-sandbox"), bare}
            << false;
        QTest::newRow("root, flags without it")
            << SandboxSetting{true, false, QStringLiteral("--disable-gpu"), bare} << true;
        QTest::newRow("root, engine arguments with --no-sandbox")
            << SandboxSetting{true, false, {}, engineNoSandbox} << false;
        QTest::newRow("root, flags override engine arguments")
            << SandboxSetting{true, false, QStringLiteral("--disable-gpu"), engineNoSandbox}
            << true;
        QTest::newRow("root, --no-sandbox not meant for the engine")
            << SandboxSetting{true, false, {}, QStringList{"folivant", "--no-sandbox"}} << true;
    }

    void refusesOnlyRootWithTheSandboxOn() {
        QFETCH(SandboxSetting, setting);
        QFETCH(bool, refused);
        QCOMPARE(SandboxRefusal(setting).has_value(), refused);
    }

    // Offscreen, so that no box waits for an answer.
    void programAsRootSaysWhyItCannotStart() {
        if (::getuid() != 0) {
            QSKIP("needs root");
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        environment.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(FOLIVANT_TEST_BIN_DIR "/folivant"), {});
        const bool ended = program.waitForFinished(20000);
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        QVERIFY2(ended, "the program did not end");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const auto sentence = SandboxRefusal(SandboxSetting{true, false, {}, {}});
        QVERIFY(sentence);
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), *sentence + '\n');
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "startup_test.moc"
