#pragma once

#include "CaptureSource.h"
#include "SourceAligner.h"
#include "diag/HostLogRecord.h"

namespace kelto
{
/** The host log's Make Room source columns for a block in which the aligner filled the source
    buffer: the slot it read and its status, its offset, lag and slack, and where the source's
    capture stood (its write position and latest block record). Audio thread. */
void fillSourceColumns (diag::HostLogRecord& record, int sourceSlot, const SourceAligner& aligner,
                        const CaptureSource& source) noexcept;
} // namespace kelto
