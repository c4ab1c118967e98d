#pragma once

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include <sys/types.h>

// Samples, while it lives, the memory of this program's processes: this one, which holds the
// window, and its descendants, the view's (zygote, renderers, utilities). They are found through
// each process's children, never by reading all of /proc.
class ViewMemoryPeak {
public:
    ViewMemoryPeak();
    ~ViewMemoryPeak();

    // The peak of the view's processes' resident memory added up, this process apart: a page
    // that several of them share counts in each.
    long ResidentPeakKb() const { return residentPeakKb_; }
    // The peak of the proportional memory (PSS) of all of them, this process included: a shared
    // page is divided among the processes that map it, as the system counts them.
    long ProportionalPeakKb() const { return proportionalPeakKb_; }

private:
    // A process's proportional memory as last read, and its resident memory then.
    struct Reading {
        long residentKb = 0;
        long proportionalKb = 0;
    };

    void Sample();
    void SampleOnce();
    Reading ReadingOf(pid_t pid, long residentKb) const;

    // The sampler's own.
    std::vector<pid_t> family_;
    unsigned samples_ = 0;
    std::map<pid_t, Reading> readings_;
    std::atomic<long> residentPeakKb_{0};
    std::atomic<long> proportionalPeakKb_{0};
    std::atomic<bool> stop_{false};
    std::thread sampler_;
};
