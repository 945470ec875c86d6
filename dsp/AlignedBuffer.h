#pragma once

#include <cstddef>

namespace kelto::dsp
{
/** Doubles on a 64-byte boundary. FFTW's SIMD plans run only on arrays aligned like the ones they were
    planned on, so every array handed to RealFft lives in one of these. Sized on the message thread. */
class AlignedBuffer
{
public:
    static constexpr std::size_t kAlignment = 64;

    AlignedBuffer() = default;
    ~AlignedBuffer();

    AlignedBuffer (const AlignedBuffer&) = delete;
    AlignedBuffer& operator= (const AlignedBuffer&) = delete;

    /** Replaces the contents by numDoubles zeros. */
    void allocate (std::size_t numDoubles);

    void clear() noexcept;

    double* data() noexcept { return block; }
    const double* data() const noexcept { return block; }
    std::size_t size() const noexcept { return count; }

private:
    void release() noexcept;

    double* block = nullptr;
    std::size_t count = 0;
};
} // namespace kelto::dsp
