#include "view_memory.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Often enough to catch the peak of the markup fetch, which lasts a second or more.
constexpr std::chrono::milliseconds kSampleEvery{20};

// Every process's parent, from /proc.
std::multimap<pid_t, pid_t> ChildrenByParent() {
    std::multimap<pid_t, pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        // The command name, in parentheses, may hold spaces; the fields after it do not.
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos || close + 4 >= text.size()) {
            continue;
        }
        const pid_t parent = std::stoi(text.substr(text.find(' ', close + 2) + 1));
        children.emplace(parent, std::stoi(name));
    }
    return children;
}

long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

long DescendantsKb() {
    const std::multimap<pid_t, pid_t> children = ChildrenByParent();
    std::vector<pid_t> family{::getpid()};
    long kb = 0;
    for (std::size_t i = 0; i < family.size(); ++i) {
        const auto [first, last] = children.equal_range(family[i]);
        for (auto child = first; child != last; ++child) {
            family.push_back(child->second);
            kb += ResidentKb(child->second);
        }
    }
    return kb;
}

}  // namespace

ViewMemoryPeak::ViewMemoryPeak() : sampler_([this] { Sample(); }) {}

ViewMemoryPeak::~ViewMemoryPeak() {
    stop_ = true;
    sampler_.join();
}

void ViewMemoryPeak::Sample() {
    while (!stop_) {
        const long kb = DescendantsKb();
        if (kb > peakKb_) {
            peakKb_ = kb;
        }
        std::this_thread::sleep_for(kSampleEvery);
    }
}
