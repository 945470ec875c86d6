#pragma once

#include <cstddef>

namespace zarvo::test
{
/** Counts heap allocations made on the current thread while alive. The test binary replaces the
    global operator new family to make the count. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    std::size_t count() const;
};
} // namespace zarvo::test
