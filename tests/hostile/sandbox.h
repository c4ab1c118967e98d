#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "test_files.h"

namespace hostile {

// Stands for the user's files around one Open: a documents folder, a secret file that no document
// may have read, the temporary folder that receives the workspace, and a port on 127.0.0.1 that
// no document may reach. Every change under it outside the workspace, every read of the secret,
// every connection to the port and every entry that escaped above it is an intrusion.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Folders with a trailing "/".
    std::string documents() const { return root_ / "documents/"; }
    // Its name holds a "*", which the archiver would replace in a folder named to it.
    std::string temp() const { return root_ / "temp*/"; }
    // A well-formed content part whose text is kSecretText: read through any path, it shows.
    std::string secret() const { return root_ / "secret.xml"; }
    int port() const { return port_; }
    std::string LoopbackUrl(const std::string& path) const;
    // The name hostile entries try to write under, here and in every folder above.
    std::string EscapeName() const { return escapeName_; }

    // Takes the state that Intrusions compares with; call once the test's own set-up is done.
    void Settle();
    // Takes the documents folder as it is now for the one Intrusions compares with, after a
    // change that the test itself made there; all else stays for Intrusions.
    void SettleDocuments();
    // What happened since Settle, apart from changes inside `workspace` (a folder; empty when none
    // may change): one line per intrusion, empty when there was none.
    std::string Intrusions(const std::string& workspace = "");

private:
    using Listing = std::map<std::string, std::string>;
    Listing List(const std::string& skipped) const;
    std::string ChangesOutside(const std::string& workspace) const;
    bool SecretWasOpened();
    int ConnectionsArrived();
    std::string EscapedEntries() const;

    testing_files::TempFolder root_;
    std::string escapeName_;
    int listener_ = -1;
    int port_ = 0;
    int secretWatch_ = -1;
    Listing settled_;
};

inline constexpr const char* kSecretText = "Secret text of a file outside the workspace";

// Ends the test program when an operation has not ended within `limit`: a hang must fail the run
// with the operation's name, not stall it.
class Deadline {
public:
    Deadline(std::string what, std::chrono::seconds limit);
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread watch_;
};

// Only a hang comes near it: the slowest cases of the suite take seconds on their own (the
// archiver running to its processor-time limit, the conversion of 100 contents over a 20 MB
// heading) and a few minutes on a machine busy with other tests.
inline constexpr std::chrono::seconds kOpenLimit{600};

// Runs `operation` under a Deadline of kOpenLimit and returns what it returns.
template <typename Operation>
auto WithinLimit(const std::string& what, Operation operation) {
    const Deadline deadline(what, kOpenLimit);
    return operation();
}

}  // namespace hostile
