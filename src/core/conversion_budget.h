#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "folivant/failure.h"

namespace folivant {

// What one conversion may spend on this thread while an instance lives: the memory that libxml2
// and libxslt hold, and the thread's processor time. A document that would exhaust either ends as
// a failure instead of filling the memory or freezing the window.
class ConversionBudget {
public:
    // Routes libxml2's allocations through the counter; call before libxml2 is first used.
    static void Install();

    ConversionBudget(std::size_t memoryLimit, std::chrono::nanoseconds timeLimit);
    ~ConversionBudget();
    ConversionBudget(const ConversionBudget&) = delete;
    ConversionBudget& operator=(const ConversionBudget&) = delete;

    // Once a limit is passed, `stop(context)` runs; it may only set flags (it runs inside an
    // allocation), such as the one that makes a transformation wind down at its next check.
    void StopWhenExceeded(void (*stop)(void*), void* context);
    // The limit that was passed first, if any.
    std::optional<FailureReason> Exceeded() const { return exceeded_; }
    // Reads the clock now; for the places that can stop work themselves, such as the parser's
    // callbacks.
    std::optional<FailureReason> CheckTime();

    void Add(std::size_t bytes);
    void Remove(std::size_t bytes);

private:
    void Pass(FailureReason limit);

    std::size_t memoryLimit_;
    std::chrono::nanoseconds deadline_;
    std::size_t used_ = 0;
    unsigned allocations_ = 0;
    std::optional<FailureReason> exceeded_;
    void (*stop_)(void*) = nullptr;
    void* stopContext_ = nullptr;
    ConversionBudget* outer_;
};

}  // namespace folivant
