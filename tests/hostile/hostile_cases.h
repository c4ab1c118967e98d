#pragma once

#include <functional>
#include <string>
#include <vector>

#include "folivant/failure.h"
#include "sandbox.h"

// The hostile documents of the suite, built when the tests run. Each case names how Open must
// end; the checks every case shares (no intrusion into the sandbox, the workspace deleted, the
// window still working) belong to the tests that open them.
namespace hostile {

// How Open ends: the page is shown, or the one message of the extraction or the conversion.
enum class Outcome { Page, OpenFailed, ReadFailed };

// A document written into the sandbox's documents folder.
struct DocumentCase {
    const char* name;
    Outcome expected;
    std::function<std::string(const Sandbox&)> write;  // returns the document's path
    // What someone who shares the document's folder does to the document once the archiver has
    // listed it, before it is unpacked; nothing when empty.
    std::function<void(const Sandbox&, const std::string& document)> meanwhile = {};
};

// Makes the case's change to `document` whenever the archiver has listed a package, while it
// lives; the sandbox then takes the documents folder as it is, since the test made that change.
class ChangeBetweenArchiverRuns {
public:
    ChangeBetweenArchiverRuns(const DocumentCase& hostileCase, Sandbox& sandbox,
                              const std::string& document);
    ~ChangeBetweenArchiverRuns();
    ChangeBetweenArchiverRuns(const ChangeBetweenArchiverRuns&) = delete;
    ChangeBetweenArchiverRuns& operator=(const ChangeBetweenArchiverRuns&) = delete;
};

// A content part, converted on its own and opened inside an otherwise plain package.
struct ContentCase {
    const char* name;
    Outcome expected;  // Page or ReadFailed
    std::function<std::string(const Sandbox&)> content;
    // Why the conversion fails, for the cases that must.
    folivant::FailureReason reason = folivant::FailureReason::Other;
};

std::vector<DocumentCase> ArchiveCases();  // the package and its entries
std::vector<DocumentCase> PathCases();     // the document's path
std::vector<ContentCase> ContentCases();   // content.xml
std::vector<ContentCase> ViewCases();      // what the page asks of the view

// The case's content in a package named after nothing special.
DocumentCase Packaged(const ContentCase& content);

// Every document built here that is meant to open shows this text; decoys never do.
inline constexpr const char* kChosenText = "Text of the chosen document";
// What a script in a page would write if it ran.
inline constexpr const char* kScriptRanText = "A script of the document ran";

// A package whose Pictures folder holds a picture of kPictureBytes beside a link cycle and links
// out of the workspace.
std::string WritePicturesWithLinks(const Sandbox& sandbox);
inline constexpr const char* kPictureBytes = "the bytes of a picture";

// A plain document that opens, for showing that the window goes on working.
std::string WritePlainDocument(const Sandbox& sandbox, const std::string& name);

}  // namespace hostile
