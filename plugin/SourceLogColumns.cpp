/*
 * Copies the aligner's latest results and a fresh snapshot of the source into one log record,
 * leaving columns untouched when their data cannot be read.
 */
#include "SourceLogColumns.h"

namespace kelto
{
void fillSourceColumns (diag::HostLogRecord& record, int sourceSlot, const SourceAligner& aligner,
                        const CaptureSource& source) noexcept
{
    record.leadSlot = sourceSlot;
    record.sync = aligner.getStatus();
    record.tapOffset = aligner.getOffset();
    record.tapMargin = aligner.getLag();
    record.tapLate = aligner.getSlack();

    // Read anew, so it can be later than the snapshot the aligner's values came from.
    link::CaptureSnapshot snapshot;
    if (!source.readLatest (snapshot))
        return;

    record.leadWritePosition = snapshot.writePosition;
    if (snapshot.hasRecord)
    {
        record.leadRecordPosition = snapshot.recordWritePosition;
        record.leadRecordTimeline = snapshot.recordHostPosition;
        record.leadRecordWallMicros = static_cast<std::uint64_t> (snapshot.recordLinkClock);
    }
}
} // namespace kelto
