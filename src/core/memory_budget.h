#pragma once

#include <cstddef>

namespace folivant {

// Counts the memory that libxml2 and libxslt hold on this thread while an instance lives, so that
// a document whose result could not fit in memory ends as a failure instead of exhausting it.
class MemoryBudget {
public:
    // Routes libxml2's allocations through the counter; call before libxml2 is first used.
    static void Install();

    explicit MemoryBudget(std::size_t limit);
    ~MemoryBudget();
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // Once the limit is passed, `stop(context)` runs; it may only set flags (it runs inside an
    // allocation), such as the one that makes a transformation wind down at its next check.
    void StopWhenExceeded(void (*stop)(void*), void* context);
    bool Exceeded() const { return exceeded_; }

    void Add(std::size_t bytes);
    void Remove(std::size_t bytes);

private:
    std::size_t limit_;
    std::size_t used_ = 0;
    bool exceeded_ = false;
    void (*stop_)(void*) = nullptr;
    void* stopContext_ = nullptr;
    MemoryBudget* outer_;
};

}  // namespace folivant
