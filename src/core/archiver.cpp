#include "folivant/archiver.h"

#include <cerrno>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "folivant/archiver_probe.h"
#include "folivant/files.h"
#include "folivant/workspace.h"

extern char** environ;

namespace folivant {
namespace {

std::vector<std::string> ArchiverArguments(const std::string& program,
                                           const std::string& workFolder,
                                           const std::string& documentPath) {
    return {
        program,
        "x",      // extract with full paths
        "-y",     // assume yes for every query
        "-tzip",  // an .odt is a ZIP package; a tar or gzip under that name must fail
        "-spd",   // the document path is a name, never a wildcard pattern
        "-p-",    // a wrong password makes an encrypted entry fail instead of prompting
        "-o" + workFolder,
        "--",  // whatever the path begins with, it is not a switch
        documentPath,
    };
}

class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    // Standard input, output and error on /dev/null, and no other descriptor inherited.
    bool isolateDescriptors() {
        return ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0 &&
               ::posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0) == 0 &&
               ::posix_spawn_file_actions_adddup2(&actions_, 1, 2) == 0 &&
               ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0;
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

int WaitForExit(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool CheckFileBytes(const std::string& path, const ArchiverProbe& expected) {
    std::ifstream file(path, std::ios::binary);
    std::array<char, 1024> block;
    if (!file.seekg(1024) || !file.read(block.data(), block.size())) {
        return false;
    }
    for (const auto& probe : expected) {
        if (static_cast<std::uint8_t>(block.at(probe.position)) != probe.value) {
            return false;
        }
    }
    return true;
}

bool ArchiverIntact(const std::string& programFolder) {
    return IsFile(programFolder + kArchiverLibrary) && IsFile(programFolder + kArchiverProgram) &&
           CheckFileBytes(programFolder + kArchiverProgram, kInstalledArchiverProbe);
}

ExtractionResult RunArchiver(const std::string& programFolder, const std::string& workFolder,
                             const std::string& documentPath) {
    if (!IsPrivateFolder(workFolder)) {
        return ExtractionResult::Failed;
    }
    const std::string program = programFolder + kArchiverProgram;
    std::vector<std::string> arguments = ArchiverArguments(program, workFolder, documentPath);
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    SpawnActions actions;
    pid_t child = 0;
    if (!actions.isolateDescriptors() ||
        ::posix_spawn(&child, program.c_str(), actions.get(), nullptr, argv.data(), environ) != 0) {
        return ExtractionResult::NotStarted;
    }
    return WaitForExit(child) == 0 ? ExtractionResult::Extracted : ExtractionResult::Failed;
}

}  // namespace folivant
