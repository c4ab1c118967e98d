// Starting the program: what it takes from its command line, what it answers without starting,
// and, as root, whether the view's sandbox lets it start; the program says why it cannot before
// the web engine ends it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <QProcess>
#include <QTest>

#include "AppInfo.h"
#include "CommandLine.h"
#include "SandboxCheck.h"

// These declarations let the data columns and QFETCH below carry these types; QTest::addColumn
// needs a registered metatype for each column type.
Q_DECLARE_METATYPE(SandboxSetting)
Q_DECLARE_METATYPE(std::optional<InformationRequest>)
Q_DECLARE_METATYPE(std::optional<std::string>)

namespace {

// A command line as main gets it: the program's name, then `arguments`.
class Arguments {
public:
    // Each pointer points into a buffer held in bytes_, so values() is usable only while this
    // object lives and bytes_ is not changed. A null pointer ends the array, as after argv[argc].
    // For {"--help"}, count() is 2 and values() is {"folivant", "--help", null}.
    explicit Arguments(const QList<QByteArray>& arguments) : bytes_{"folivant"} {
        bytes_ << arguments;
        for (QByteArray& argument : bytes_) {
            pointers_.push_back(argument.data());
        }
        pointers_.push_back(nullptr);
    }
    int count() const { return static_cast<int>(bytes_.size()); }
    char** values() { return pointers_.data(); }

private:
    QList<QByteArray> bytes_;
    std::vector<char*> pointers_;
};

// The program run to its end with `arguments` and `environment`.
struct Run {
    // True only when the program finished within the wait and did not crash. After a timeout,
    // exitCode and the output are whatever the killed process left.
    bool ended;
    int exitCode;
    QString output;
    QString errors;
};
// Waits up to 20 s. On a timeout the program is killed and waited for again, so it does not
// outlive the test. Both streams are read only after the program has ended.
Run RunProgram(const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(FOLIVANT_TEST_BIN_DIR "/folivant"), arguments);
    const bool ended = program.waitForFinished(20000);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    return {ended && program.exitStatus() == QProcess::NormalExit, program.exitCode(),
            QString::fromLocal8Bit(program.readAllStandardOutput()),
            QString::fromLocal8Bit(program.readAllStandardError())};
}

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    // The rows, by their names, vary who runs the program and where the sandbox is turned off: the
    // variable, the flags in the environment, or the web engine's own arguments. The flags, when
    // given, decide even against engine arguments. A --no-sandbox with no --webEngineArgs before
    // it does not count.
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

    // Only whether a refusal is given is compared here; its sentence is checked against the real
    // program in the root case below.
    void refusesOnlyRootWithTheSandboxOn() {
        QFETCH(SandboxSetting, setting);
        QFETCH(bool, refused);
        QCOMPARE(SandboxRefusal(setting).has_value(), refused);
    }

    // The first of --help and --version wins, even after a document. Single-dash spellings are not
    // taken. After --webEngineArgs, the arguments belong to the engine.
    void helpAndVersionAreTheProgramsOwnArguments_data() {
        QTest::addColumn<QList<QByteArray>>("arguments");
        QTest::addColumn<std::optional<InformationRequest>>("asked");
        const std::optional<InformationRequest> none;
        QTest::newRow("--help") << QList<QByteArray>{"--help"}
                                << std::optional(InformationRequest::Help);
        QTest::newRow("--version after a document") << QList<QByteArray>{"/tmp/a.odt", "--version"}
                                                    << std::optional(InformationRequest::Version);
        QTest::newRow("the first of the two") << QList<QByteArray>{"--version", "--help"}
                                              << std::optional(InformationRequest::Version);
        QTest::newRow("none") << QList<QByteArray>{"/tmp/a.odt", "-v", "-help"} << none;
        QTest::newRow("the web engine's") << QList<QByteArray>{"--webEngineArgs", "--help"} << none;
    }
    void helpAndVersionAreTheProgramsOwnArguments() {
        QFETCH(QList<QByteArray>, arguments);
        QFETCH(std::optional<InformationRequest>, asked);
        Arguments argv(arguments);
        QCOMPARE(InformationAsked(argv.count(), argv.values()), asked);
    }

    // What is left once the application has taken its own options.
    void documentArgumentIsAFullPath_data() {
        QTest::addColumn<QList<QByteArray>>("arguments");
        QTest::addColumn<std::optional<std::string>>("document");
        // The relative row expects "docs/../a.odt" resolved from this folder, with ".." removed,
        // giving here + "/a.odt".
        const std::string here = std::filesystem::current_path().string();
        QTest::newRow("none") << QList<QByteArray>{} << std::optional<std::string>();
        QTest::newRow("full path") << QList<QByteArray>{"/tmp/my docs/a.odt"}
                                   << std::optional<std::string>("/tmp/my docs/a.odt");
        QTest::newRow("relative path, from the current folder")
            << QList<QByteArray>{"docs/../a.odt"} << std::optional(here + "/a.odt");
        QTest::newRow("file address with escapes")
            << QList<QByteArray>{"file:///tmp/my%20docs/a%20b.odt"}
            << std::optional<std::string>("/tmp/my docs/a b.odt");
        QTest::newRow("file address of this machine")
            << QList<QByteArray>{"FILE://localhost/tmp/a.odt"}
            << std::optional<std::string>("/tmp/a.odt");
        // Bytes that are not valid text pass through unchanged, also when they come
        // percent-escaped in a file address.
        QTest::newRow("name that is not text")
            << QList<QByteArray>{"/tmp/\xff.odt"} << std::optional<std::string>("/tmp/\xff.odt");
        QTest::newRow("escape of a byte that is not text")
            << QList<QByteArray>{"file:///tmp/%FF.odt"}
            << std::optional<std::string>("/tmp/\xff.odt");
        // Options and the empty argument are skipped, and only the first remaining path is taken.
        QTest::newRow("options and a second path ignored")
            << QList<QByteArray>{"--unknown", "-x", "", "/tmp/first.odt", "/tmp/second.odt"}
            << std::optional<std::string>("/tmp/first.odt");
        // The lowercase spelling also gives what follows to the engine, so no document is taken.
        QTest::newRow("the web engine's")
            << QList<QByteArray>{"--webengineargs", "/tmp/a.odt"} << std::optional<std::string>();
    }
    void documentArgumentIsAFullPath() {
        QFETCH(QList<QByteArray>, arguments);
        QFETCH(std::optional<std::string>, document);
        Arguments argv(arguments);
        QCOMPARE(DocumentArgument(argv.count(), argv.values()), document);
    }

    // Without a display, and as root without turning the view's sandbox off: the answer starts
    // nothing that would need them.
    void helpAndVersionNeedNoDisplay_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("--version") << "--version" << QStringLiteral("Folivant " FOLIVANT_VERSION);
        QTest::newRow("--help") << "--help" << QStringLiteral("Usage: folivant [DOCUMENT]");
    }
    void helpAndVersionNeedNoDisplay() {
        QFETCH(QString, argument);
        QFETCH(QString, firstLine);
        // With no display and the sandbox not turned off, anything that started the window or the
        // web engine would fail. An exit code of 0 with empty errors shows that the answer comes
        // before either.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                 "QTWEBENGINE_DISABLE_SANDBOX", "QTWEBENGINE_CHROMIUM_FLAGS"}) {
            environment.remove(QString::fromLatin1(name));
        }
        // A document comes before the option, as in the "--version after a document" row, so the
        // option is still answered.
        const Run run = RunProgram({QStringLiteral("/tmp/a.odt"), argument}, environment);
        QVERIFY(run.ended);
        QCOMPARE(run.exitCode, 0);
        // Only the first line is compared, and the whole output must end with a newline.
        QCOMPARE(run.output.section(QLatin1Char('\n'), 0, 0), firstLine);
        QVERIFY(run.output.endsWith(QLatin1Char('\n')));
        QCOMPARE(run.errors, QString());
    }

    // Offscreen, so that no box waits for an answer.
    void programAsRootSaysWhyItCannotStart() {
        if (::getuid() != 0) {
            QSKIP("needs root");
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        environment.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
        // The offscreen platform lets the program start its window without a display, so the
        // refusal comes from the sandbox check alone.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const Run run = RunProgram({}, environment);
        QVERIFY2(run.ended, "the program did not end");
        QCOMPARE(run.exitCode, 1);
        // The expected sentence is the one for root with nothing set and an empty command line,
        // matching the environment built above. The errors must be exactly that sentence and a
        // newline, with exit code 1.
        const auto sentence = SandboxRefusal(SandboxSetting{true, false, {}, {}});
        QVERIFY(sentence);
        QCOMPARE(run.errors, *sentence + '\n');
    }
};

// The test runs without a GUI application; the cases that need the window or the engine start the
// program as its own process instead.
QTEST_GUILESS_MAIN(StartupTest)
#include "startup_test.moc"
