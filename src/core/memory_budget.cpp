/*
 * Counts libxml2's heap use per thread: Install routes its allocator through the Counted
 * functions, which charge or refund each block's usable size to the innermost live MemoryBudget on
 * the calling thread. Each budget links to the one before it through outer_, so nested budgets
 * must end in reverse order; allocations made while none lives are not counted.
 */
#include "memory_budget.h"

#include <cstdlib>
#include <cstring>

#include <libxml/xmlmemory.h>
#include <malloc.h>

namespace folivant {
namespace {

// Innermost live budget on this thread; while it is nullptr the Counted functions only forward to
// the C library.
thread_local MemoryBudget* activeBudget = nullptr;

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
    // Measured before realloc, since the old block cannot be read afterwards; when realloc fails
    // the old block stays, and so does its charge.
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

void MemoryBudget::Install() {
    xmlMemSetup(CountedFree, CountedMalloc, CountedRealloc, CountedStrdup);
}

MemoryBudget::MemoryBudget(std::size_t limit) : limit_(limit), outer_(activeBudget) {
    activeBudget = this;
}

MemoryBudget::~MemoryBudget() {
    activeBudget = outer_;
}

void MemoryBudget::StopWhenExceeded(void (*stop)(void*), void* context) {
    stop_ = stop;
    stopContext_ = context;
}

// Every allocation that leaves used_ above the limit runs stop_ again, not only the first;
// exceeded_ stays set even if later frees bring used_ back under.
void MemoryBudget::Add(std::size_t bytes) {
    used_ += bytes;
    if (used_ > limit_) {
        exceeded_ = true;
        if (stop_ != nullptr) {
            stop_(stopContext_);
        }
    }
}

// Blocks allocated before the budget began may be freed under it.
void MemoryBudget::Remove(std::size_t bytes) {
    used_ = bytes < used_ ? used_ - bytes : 0;
}

}  // namespace folivant
