#include "conversion_budget.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <libxml/xmlmemory.h>
#include <malloc.h>

#include "folivant/conversion.h"

namespace folivant {
namespace {

thread_local ConversionBudget* activeBudget = nullptr;

// Reading the clock costs a system call: once per this many allocations keeps it far below the
// conversion's own cost and still looks many times a millisecond.
constexpr unsigned kAllocationsPerClockCheck = 1024;

// Past the defaults, a content part gets 1 ms of processor time per KiB of it and 48 bytes of
// memory per byte. Memory: converting a book holds 10 bytes per byte of its content part,
// one-word paragraphs (the costliest shape of text) 42. Time: a book takes 0.12 ms per KiB on a
// quiet machine and up to 0.26 ms on one busy with other work (its processes share the caches
// and the memory bus, so processor time grows too); one-word paragraphs take three times as
// long. That leaves a book four times its time on a busy machine, and those paragraphs still
// room there.
constexpr std::chrono::milliseconds kTimePerKiB{1};
constexpr std::size_t kMemoryPerContentByte = 48;

std::chrono::nanoseconds ThreadTime() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void* CountedMalloc(std::size_t size) {
    void* block = std::malloc(size);
    if (block != nullptr && activeBudget != nullptr) {
        activeBudget->Add(malloc_usable_size(block));
    }
    return block;
}

void CountedFree(void* block) {
    if (block != nullptr && activeBudget != nullptr) {
        activeBudget->Remove(malloc_usable_size(block));
    }
    std::free(block);
}

void* CountedRealloc(void* block, std::size_t size) {
    const std::size_t before =
        block != nullptr && activeBudget != nullptr ? malloc_usable_size(block) : 0;
    void* moved = std::realloc(block, size);
    if (moved != nullptr && activeBudget != nullptr) {
        activeBudget->Remove(before);
        activeBudget->Add(malloc_usable_size(moved));
    }
    return moved;
}

char* CountedStrdup(const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(CountedMalloc(size));
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

}  // namespace

ConversionLimits LimitsForContent(std::size_t contentBytes, std::size_t machineMemory) {
    ConversionLimits limits;
    const auto kib = static_cast<std::chrono::milliseconds::rep>(contentBytes / 1024);
    limits.time = std::max(limits.time, kTimePerKiB * kib);
    const std::size_t memory = std::min(contentBytes * kMemoryPerContentByte, machineMemory / 2);
    limits.memoryBytes = std::max(limits.memoryBytes, memory);
    return limits;
}

void ConversionBudget::Install() {
    xmlMemSetup(CountedFree, CountedMalloc, CountedRealloc, CountedStrdup);
}

ConversionBudget::ConversionBudget(std::size_t memoryLimit, std::chrono::nanoseconds timeLimit)
    : memoryLimit_(memoryLimit), deadline_(ThreadTime() + timeLimit), outer_(activeBudget) {
    activeBudget = this;
}

ConversionBudget::~ConversionBudget() {
    activeBudget = outer_;
}

void ConversionBudget::StopWhenExceeded(void (*stop)(void*), void* context) {
    stop_ = stop;
    stopContext_ = context;
}

std::optional<FailureReason> ConversionBudget::CheckTime() {
    if (!exceeded_ && ThreadTime() > deadline_) {
        Pass(FailureReason::TimeLimit);
    }
    return exceeded_;
}

void ConversionBudget::Add(std::size_t bytes) {
    used_ += bytes;
    if (used_ > memoryLimit_ && !exceeded_) {
        Pass(FailureReason::MemoryBudget);
    }
    if (++allocations_ % kAllocationsPerClockCheck == 0) {
        CheckTime();
    }
}

// Blocks allocated before the budget began may be freed under it.
void ConversionBudget::Remove(std::size_t bytes) {
    used_ = bytes < used_ ? used_ - bytes : 0;
}

void ConversionBudget::Pass(FailureReason limit) {
    exceeded_ = limit;
    if (stop_ != nullptr) {
        stop_(stopContext_);
    }
}

}  // namespace folivant
