#pragma once

#include <cstddef>
#include <set>

// Some of an extension's large memory allocations made to fail, as they fail in a host whose
// address space is exhausted (a 32-bit one): the extension's allocations of at least minBytes
// through its C runtime (malloc, calloc, realloc, which operator new uses too) are counted from 1,
// and those whose numbers are listed get no memory, so that C++ code there sees std::bad_alloc.
struct FailingAllocations
{
    size_t minBytes = 0;
    std::set<int> failing;
};

// Routes the module's imports of those functions through the plan. False when it imports none.
bool failAllocationsOf(void* module, const FailingAllocations& plan);

// The extension's thread starts (its C runtime's _beginthreadex, which JUCE's threads and
// std::thread use) counted from the load on, those whose numbers are listed failing as they fail
// in a host short of memory or address space for another stack. False when it imports none.
bool failThreadStartsOf(void* module, const std::set<int>& failing);

// How many allocations the plan has failed so far, and how many it has counted.
int allocationsFailed();
int allocationsCounted();
