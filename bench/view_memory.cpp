#include "view_memory.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Often enough to catch the peak of the markup fetch, which lasts a second or more.
constexpr std::chrono::milliseconds kSampleEvery{20};
// Finding the processes reads a file for each of their threads; a process that lives for less
// than this many samples holds little memory.
constexpr unsigned kSamplesPerFamilyLook = 10;
// Reading a process's proportional memory walks all its pages (8 ms for 400 MB here), so it is
// read again only once the process's resident memory has moved by this share since, or the
// processes have changed; in between, what it gained or lost counts in full, as the private
// memory a process grows by does.
constexpr long kRereadAfterPercent = 25;

// The start of a small /proc file; empty once the process has gone.
std::string ReadProcFile(const std::string& path) {
    char text[4096];
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return {};
    }
    const ssize_t got = ::read(file, text, sizeof text);
    ::close(file);
    return got > 0 ? std::string(text, static_cast<std::size_t>(got)) : std::string();
}

// A process's children are listed under the thread that started them.
void AddChildren(pid_t pid, std::vector<pid_t>& family) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        const std::string children = ReadProcFile(task.path() / "children");
        const char* at = children.c_str();
        for (char* end = nullptr;; at = end) {
            const long child = std::strtol(at, &end, 10);
            if (end == at) {
                break;
            }
            family.push_back(static_cast<pid_t>(child));
        }
    }
}

// This process first, then its descendants.
std::vector<pid_t> Family() {
    std::vector<pid_t> family{::getpid()};
    for (std::size_t i = 0; i < family.size(); ++i) {
        AddChildren(family[i], family);
    }
    return family;
}

long ResidentKb(pid_t pid) {
    static const long pageKb = ::sysconf(_SC_PAGESIZE) / 1024;
    const std::string statm = ReadProcFile("/proc/" + std::to_string(pid) + "/statm");
    char* end = nullptr;
    std::strtol(statm.c_str(), &end, 10);  // the size of the address space
    return std::strtol(end, nullptr, 10) * pageKb;
}

long ProportionalKb(pid_t pid) {
    const std::string rollup = ReadProcFile("/proc/" + std::to_string(pid) + "/smaps_rollup");
    const std::size_t at = rollup.find("\nPss:");
    return at == std::string::npos ? 0 : std::strtol(rollup.c_str() + at + 5, nullptr, 10);
}

}  // namespace

ViewMemoryPeak::ViewMemoryPeak() : sampler_([this] { Sample(); }) {}

ViewMemoryPeak::~ViewMemoryPeak() {
    stop_ = true;
    sampler_.join();
}

void ViewMemoryPeak::Sample() {
    while (!stop_) {
        SampleOnce();
        std::this_thread::sleep_for(kSampleEvery);
    }
}

void ViewMemoryPeak::SampleOnce() {
    if (samples_++ % kSamplesPerFamilyLook == 0) {
        std::vector<pid_t> family = Family();
        if (family != family_) {
            readings_.clear();  // the pages they shared are divided anew
        }
        family_ = std::move(family);
    }
    std::map<pid_t, Reading> readings;
    long viewResidentKb = 0;
    long proportionalKb = 0;
    for (const pid_t pid : family_) {
        const long residentKb = ResidentKb(pid);
        if (residentKb == 0) {
            continue;  // gone meanwhile: the next look finds it missing
        }
        if (pid != family_.front()) {
            viewResidentKb += residentKb;
        }
        const Reading& reading = readings[pid] = ReadingOf(pid, residentKb);
        proportionalKb += reading.proportionalKb + residentKb - reading.residentKb;
    }
    readings_ = std::move(readings);
    if (viewResidentKb > residentPeakKb_) {
        residentPeakKb_ = viewResidentKb;
    }
    if (proportionalKb > proportionalPeakKb_) {
        proportionalPeakKb_ = proportionalKb;
    }
}

ViewMemoryPeak::Reading ViewMemoryPeak::ReadingOf(pid_t pid, long residentKb) const {
    const auto last = readings_.find(pid);
    if (last != readings_.end() && std::labs(residentKb - last->second.residentKb) * 100 <=
                                       last->second.residentKb * kRereadAfterPercent) {
        return last->second;
    }
    return {residentKb, ProportionalKb(pid)};
}
