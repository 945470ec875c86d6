/*
 * Owns one block of doubles aligned to kAlignment: allocate frees the old block before requesting
 * a new one, so pointers taken from data() earlier dangle, and a size of zero leaves the buffer
 * null.
 */
#include "AlignedBuffer.h"

#include <algorithm>
#include <new>

namespace kelto::dsp
{
AlignedBuffer::~AlignedBuffer()
{
    release();
}

void AlignedBuffer::allocate (std::size_t numDoubles)
{
    release();
    if (numDoubles == 0)
        return;

    block =
        static_cast<double*> (::operator new[](numDoubles * sizeof (double), std::align_val_t{kAlignment}));
    count = numDoubles;
    clear();
}

void AlignedBuffer::clear() noexcept
{
    std::fill (block, block + count, 0.0);
}

void AlignedBuffer::release() noexcept
{
    if (block != nullptr)
        ::operator delete[](block, std::align_val_t{kAlignment});
    block = nullptr;
    count = 0;
}
} // namespace kelto::dsp
