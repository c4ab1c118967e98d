#pragma once

#include <atomic>
#include <thread>

// Samples, while it lives, the summed resident memory of this process's descendants: the
// view's processes (zygote, renderers, GPU), whose peak together the tool's own figure leaves
// out.
class ViewMemoryPeak {
public:
    ViewMemoryPeak();
    ~ViewMemoryPeak();

    long PeakKb() const { return peakKb_; }

private:
    void Sample();

    std::atomic<long> peakKb_{0};
    std::atomic<bool> stop_{false};
    std::thread sampler_;
};
