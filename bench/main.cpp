// folivant-bench: times what File > "Open..." does for each document given, without the window
// or, with --view, in it.
//
//     folivant-bench [--runs N] [--out DIR] [--view] DOCUMENT.odt...
//
// Prints a header line of column names (starting with "#"), then one tab-separated line per
// document and run, and last "peak_rss_kb N", with --view followed by "view_peak_kb M
// pss_peak_kb P" (see kHelp).

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "page_view_timer.h"
#include "timed_open.h"
#include "view_memory.h"

namespace {

// What ParseOptions fills in; runs is at least 1 once parsed, and documents keep the order and
// spelling they were given in.
struct Options {
    int runs = 1;
    QString outFolder;
    bool view = false;
    bool help = false;
    std::vector<std::string> documents;
};

// Kept apart from other failures so that main can answer bad arguments with the usage line and
// exit code 2, and run failures with code 1.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr const char* kUsage =
    "usage: folivant-bench [--runs N] [--out DIR] [--view] DOCUMENT.odt...";

constexpr const char* kHelp =
    "Times what File > \"Open...\" does for each document, without the window or, with\n"
    "--view, in it.\n"
    "\n"
    "  --runs N   open every document N times (default 1)\n"
    "  --out DIR  keep each shown page as DIR/<n>-<file name>.html\n"
    "  --view     open each document in an offscreen window instead, with its File >\n"
    "             \"Open...\", time its page in the view and File > \"Save As HTML...\" of\n"
    "             it, and close it\n"
    "  --help     print this text (also -h)\n"
    "\n"
    "Output: a header line of column names starting with \"#\", then one tab-separated line\n"
    "per document and run:\n"
    "  document    the document as given\n"
    "  outcome     \"shown\", or the message the window would show\n"
    "  extract_ms  the archiver's run (not with --view)\n"
    "  convert_ms  parsing content.xml and applying the stylesheet (not with --view)\n"
    "  write_ms    writing content.html (not with --view)\n"
    "  open_ms     from the open dialog's answer until the view was given the page: the three\n"
    "              steps together, which the window's Open does not time apart\n"
    "  paint_ms    with --view: navigation to the first contentful paint\n"
    "  loaded_ms   with --view: navigation to the end of loading, the page laid out\n"
    "  save_ms     with --view: Save As HTML given the moment the page has loaded, pictures\n"
    "              and all\n"
    "  page_ms     with --view: that Save As until the page was written, before the pictures\n"
    "  html_bytes  the size of content.html\n"
    "\"-\" marks a figure that was not measured. The last line, \"peak_rss_kb N\", is the\n"
    "tool's own peak resident memory in kB (with --view, the window's process); with --view it\n"
    "goes on \"view_peak_kb M pss_peak_kb P\": M is the peak of the view's processes' resident\n"
    "memory added up, where a page they share counts in each, and P the peak of the\n"
    "proportional memory (PSS) of all the program's processes, the window's included, where a\n"
    "shared page is divided among them as the system counts it.\n";

// std::stoi throws invalid_argument or out_of_range, both logic_errors; they are caught and leave
// used or runs at 0, so the check below rejects them. "3x" parses to 3 with used 1, not 2, and is
// rejected; "" fails with used 0 but runs 0; "0" fails the lower bound.
int ParseRuns(const std::string& text) {
    std::size_t used = 0;
    int runs = 0;
    try {
        runs = std::stoi(text, &used);
    } catch (const std::logic_error&) {
    }
    if (used != text.size() || runs < 1) {
        throw UsageError("--runs needs a whole number of at least 1");
    }
    return runs;
}

// A later repeat of --runs or --out replaces the earlier value. A value option given last has no
// value, so it falls through to "unknown option". An argument with a single dash, other than -h,
// is taken as a document.
Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        // Help ends parsing at once, so later arguments go unchecked and no document is needed.
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            return options;
        }
        if (argument == "--runs" && hasValue) {
            options.runs = ParseRuns(argv[++i]);
        } else if (argument == "--out" && hasValue) {
            options.outFolder = QFile::decodeName(argv[++i]);
        } else if (argument == "--view") {
            options.view = true;
        } else if (argument.starts_with("--")) {
            throw UsageError("unknown option " + argument);
        } else {
            options.documents.push_back(argument);
        }
    }
    // Checked only after the loop, so a lone --help never reaches it.
    if (options.documents.empty()) {
        throw UsageError("no document given");
    }
    return options;
}

// A time as one decimal, 12.345 becoming "12.3", or "-" when it was not measured.
std::string Field(const std::optional<double>& ms) {
    if (!ms) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *ms);
    return text;
}

std::string Field(const std::optional<long long>& count) {
    return count ? std::to_string(*count) : "-";
}

// Named for tools that read the lines; "#" lets them skip it.
constexpr const char* kHeader =
    "# document\toutcome\textract_ms\tconvert_ms\twrite_ms\topen_ms\tpaint_ms\tloaded_ms\t"
    "save_ms\tpage_ms\thtml_bytes";

// The columns are in kHeader's order. Without --view the view figures are all empty and print as
// "-". std::endl flushes, so each line shows as soon as its run ends.
void PrintLine(const std::string& document, const OpenFigures& open,
               const PageViewTimer::Figures& view) {
    std::cout << document << '\t' << open.outcome << '\t' << Field(open.extractMs) << '\t'
              << Field(open.convertMs) << '\t' << Field(open.writeMs) << '\t' << Field(open.openMs)
              << '\t' << Field(view.paintMs) << '\t' << Field(view.loadedMs) << '\t'
              << Field(view.saveMs) << '\t' << Field(view.savedPageMs) << '\t'
              << Field(open.htmlBytes) << std::endl;
}

// DIR/<n>-<file name>.html, n counting the documents from 1.
void KeepPage(const QString& page, const QString& outFolder, std::size_t position,
              const QFileInfo& document) {
    // n is the document's place in the argument list, the same on every run, so a later run
    // replaces the earlier copy.
    const QString kept = QDir(outFolder).filePath(
        QStringLiteral("%1-%2.html").arg(position).arg(document.fileName()));
    // Removed first because QFile::copy will not overwrite an existing file.
    QFile::remove(kept);
    if (!QFile::copy(page, kept)) {
        throw std::runtime_error("cannot keep the page as " + kept.toStdString());
    }
}

// With --view, one window in a PageViewTimer serves every document and run; without it, each run
// of each document gets a fresh TimedOpen.
class Bench {
public:
    // programFolder_ ends in "/" for the parts that add file names to it. The out folder is
    // created before any run, so a folder that cannot be made stops the tool before it prints any
    // figure; mkpath also succeeds when the folder exists.
    explicit Bench(const Options& options)
        : options_(options),
          programFolder_(QCoreApplication::applicationDirPath() + QLatin1Char('/')) {
        if (options.view) {
            viewTimer_ = std::make_unique<PageViewTimer>(programFolder_);
        }
        if (!options.outFolder.isEmpty() && !QDir().mkpath(options.outFolder)) {
            throw std::runtime_error("cannot create " + options.outFolder.toStdString());
        }
    }

    // Runs are the outer loop, so every run goes once through all documents, giving runs times
    // documents lines.
    void RunAll() {
        for (int run = 0; run < options_.runs; ++run) {
            for (std::size_t n = 0; n < options_.documents.size(); ++n) {
                RunOne(n);
            }
        }
    }

private:
    void RunOne(std::size_t n) {
        const std::string& document = options_.documents[n];
        // The open dialog hands over a full path.
        const QFileInfo file(QFile::decodeName(document.c_str()));
        // Copies the page only when --out was given, numbering from 1.
        const auto keep = [&](const QString& page) {
            if (!options_.outFolder.isEmpty()) {
                KeepPage(page, options_.outFolder, n + 1, file);
            }
        };
        if (viewTimer_) {
            const PageViewTimer::Figures view = viewTimer_->Show(file.absoluteFilePath(), keep);
            PrintLine(document, view.open, view);
            return;
        }
        // The constructor performs the whole open. The object is destroyed when RunOne returns,
        // deleting the workspace folder, so the page is copied while it still exists.
        const TimedOpen open(programFolder_, file.absoluteFilePath());
        if (open.Shown()) {
            keep(open.PagePath());
        }
        // No view figures, so their columns print as "-".
        PrintLine(document, open.Figures(), {});
    }

    // A reference: the Bench must not outlive the Options it was built from, as in main, where it
    // lives for a single statement.
    const Options& options_;
    QString programFolder_;
    std::unique_ptr<PageViewTimer> viewTimer_;
};

// ru_maxrss, in kilobytes on Linux, is the peak over the process's whole life so far, not per
// document.
long PeakResidentKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Without --view, no widgets are needed, so a QCoreApplication is enough. argc is passed by
// reference because Qt keeps it for the application's life.
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv, bool view) {
    if (!view) {
        return std::make_unique<QCoreApplication>(argc, argv);
    }
    // The view is never on screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Qt reads this attribute only when it is set before the application object is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // wanted by the HTML view
    return std::make_unique<QApplication>(argc, argv);
}

}  // namespace

// Exit codes are 0 on success or help, 2 for bad arguments and 1 when a run fails.
int main(int argc, char** argv) {
    Options options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << "folivant-bench: " << error.what() << '\n' << kUsage << '\n';
        return 2;
    }
    if (options.help) {
        std::cout << kUsage << "\n\n" << kHelp;
        return 0;
    }
    // Created before Bench, whose constructor asks the application for its folder.
    const auto application = MakeApplication(argc, argv, options.view);
    QCoreApplication::setApplicationName(QStringLiteral("Folivant"));
    std::optional<ViewMemoryPeak> viewMemory;
    if (options.view) {
        // Sampling starts here and runs on its own thread through all the runs. viewMemory is
        // destroyed before the application, which was declared earlier.
        viewMemory.emplace();
    }
    // A failure in any document ends the whole tool, after the lines already printed and without
    // the peak line.
    try {
        std::cout << kHeader << std::endl;
        Bench(options).RunAll();
    } catch (const std::exception& failure) {
        std::cerr << "folivant-bench: " << failure.what() << '\n';
        return 1;
    }
    std::cout << "peak_rss_kb " << PeakResidentKb();
    if (viewMemory) {
        std::cout << " view_peak_kb " << viewMemory->ResidentPeakKb() << " pss_peak_kb "
                  << viewMemory->ProportionalPeakKb();
    }
    std::cout << std::endl;
    return 0;
}
