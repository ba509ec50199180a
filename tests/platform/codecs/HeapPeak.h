#pragma once
// The heap's use and its peak while a call runs, counted by this program's own malloc family (HeapPeak.cpp),
// which every library of the process allocates through. Not available under the sanitizers,
// whose allocators take the same names.

#include <cstddef>
#include <functional>

namespace codectest {

// Whether the counting allocator is linked in (false in sanitizer builds).
bool HeapCounted();
// The most the heap held during call beyond what it held before it.
std::size_t HeapPeakDuring(const std::function<void()>& call);
// What the heap holds now.
std::size_t HeapInUse();

} // namespace codectest
