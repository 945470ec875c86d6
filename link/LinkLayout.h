#pragma once

// The session region as every instance on the machine sees it. Processes from different builds
// share it, so each block is laid out byte for byte (little-endian, offsets from the start of the
// block they belong to) and checked below. Nothing here is trusted when read back: another build, a
// crashed writer or a hostile process may leave any bytes in it.

#include "platform/LinkClock.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace kelto::link
{
inline constexpr std::uint32_t kMagic = 0x5A564551; // "ZVEQ", most significant byte first
inline constexpr std::uint32_t kLayoutVersion = 5;
inline constexpr int kSlotCount = 32;
inline constexpr std::uint32_t kHeaderSize = 256;
inline constexpr std::uint32_t kSlotSize = 306672;
inline constexpr std::uint32_t kRegionSize = kHeaderSize + kSlotCount * kSlotSize;

inline constexpr int kSpectrumPoints = 320;
inline constexpr int kStreamCount = 3; // pre, post, sidechain
inline constexpr float kSilentLevel = -200.0f;
inline constexpr int kNameBytes = 64; // at most 63 bytes of UTF-8 and a terminating NUL
inline constexpr int kMaxParameters = 512;
inline constexpr int kCommandCells = 256;
inline constexpr int kCaptureRecords = 1024;
inline constexpr int kCaptureRingSize = 65536;
inline constexpr int kBands = 24;
inline constexpr int kCutProfilePoints = 64;

/** Host positions: unknown, and the follower's "offline render being prepared" marker. */
inline constexpr std::int64_t kUnknownPosition = platform::kUnknownPosition;
inline constexpr std::int64_t kWaitingPosition = kUnknownPosition + 1;

/** Slot flags. */
inline constexpr std::int32_t kFlagNameFromHost = 1;
inline constexpr std::int32_t kFlagEditorOpen = 2;
inline constexpr std::int32_t kFlagBypassed = 4;

struct RegionHeader
{
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t slotSize;
    std::uint32_t totalSize;
    std::uint32_t initialised; // 1 once the rest of the header is written
    std::int32_t nextInstanceNumber;
    std::int32_t changeCounter; // bumped on claim, release, name, name flag and colour changes
    std::uint8_t reserved[228];
};

/** The analyser levels of one instance: 320 points from 10 Hz to 30 kHz, in dB, -200 for silence. */
struct SpectraBlock
{
    std::uint64_t publishedAt; // link clock, microseconds
    std::int32_t publication;  // counts up from 1 per member
    float sampleRate;
    std::uint8_t sidechainPresent;
    std::uint8_t reserved[3];
    float pre[kSpectrumPoints];
    float post[kSpectrumPoints];
    float sidechain[kSpectrumPoints];
    std::uint8_t tail[4];
};

/** The processor's display snapshot after a block. */
struct StatusBlock
{
    std::uint64_t publishedAt; // link clock, microseconds (set by publishStatus)
    float dynamicGain[kBands];
    float overThreshold[kBands];
    float cutProfile[kCutProfilePoints];
    float deepestCut;
    float autoGain;
    float inputPeak[2];
    float outputPeak[2];
    float hostSampleRate;
    float engineSampleRate;
    std::int32_t reportedLatency;
    std::int32_t sourceSlot;      // -1 for none
    std::int32_t alignmentStatus; // 0..4
    float slackMs;
    std::uint8_t solo[kBands];
};

/** Normalised parameter values in host order; entries from count on are undefined. */
struct ParameterBlock
{
    std::int32_t count;
    std::uint32_t layoutHash;
    float values[kMaxParameters];
};

/** A request sent into another instance's slot; the receiving processor decides what it means. */
struct LinkCommand
{
    std::int32_t code;
    std::int32_t index;
    float value;
    std::uint32_t sender; // low 32 bits of the sending member's token
};

struct CommandCell
{
    std::int32_t sequence;
    LinkCommand command;
};

/** Where one published capture block sits in the ring and in time. */
struct CaptureRecord
{
    std::uint64_t writePosition; // of the block's first sample
    std::int64_t hostPosition;   // of that sample; kUnknownPosition when unknown
    std::uint64_t linkClock;     // at publication, microseconds
    std::int32_t sampleCount;
    std::uint8_t reserved[4];
};

struct SlotRecord
{
    std::uint64_t owner; // token of the owning member, 0 when free
    std::uint64_t heartbeat;
    std::uint64_t lastBlockTime; // 0 before the first block
    std::int32_t ready;
    std::int32_t instanceNumber;
    std::int32_t processId;
    std::int32_t flags;
    std::uint32_t colour;   // ARGB
    std::int32_t undoState; // bit 0 can undo, bit 1 can redo
    std::int32_t nameSequence;
    std::int32_t makeRoomSource; // slot followed for Make Room, -1 for none
    std::int32_t ownLatency;
    std::uint8_t reserved0[4];
    std::int64_t readPosition;
    std::uint8_t reserved1[4];
    char name[kNameBytes];
    std::uint8_t reserved2[4];
    std::int32_t spectraSequence;
    std::uint8_t reserved3[4];
    SpectraBlock spectra;
    std::int32_t statusSequence;
    std::uint8_t reserved4[4];
    StatusBlock status;
    std::int32_t parameterSequence;
    std::uint8_t reserved5[4];
    ParameterBlock parameters;
    CommandCell commands[kCommandCells];
    std::int32_t commandEnqueue;
    std::int32_t commandDequeue;
    std::uint64_t captureWritePosition;
    std::int32_t captureBlockCount;
    std::int32_t captureSampleRate;
    CaptureRecord captureRecords[kCaptureRecords];
    float captureRing[kCaptureRingSize];
};

static_assert (sizeof (float) == 4 && std::numeric_limits<float>::is_iec559);
static_assert (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the region is little-endian");

static_assert (sizeof (RegionHeader) == kHeaderSize);
static_assert (offsetof (RegionHeader, initialised) == 16 &&
               offsetof (RegionHeader, nextInstanceNumber) == 20);
static_assert (offsetof (RegionHeader, changeCounter) == 24 && offsetof (RegionHeader, reserved) == 28);

static_assert (sizeof (SpectraBlock) == 3864);
static_assert (offsetof (SpectraBlock, publication) == 8 && offsetof (SpectraBlock, sampleRate) == 12);
static_assert (offsetof (SpectraBlock, sidechainPresent) == 16 && offsetof (SpectraBlock, pre) == 20);
static_assert (offsetof (SpectraBlock, post) == 1300 && offsetof (SpectraBlock, sidechain) == 2580);

static_assert (sizeof (StatusBlock) == 528);
static_assert (offsetof (StatusBlock, dynamicGain) == 8 && offsetof (StatusBlock, overThreshold) == 104);
static_assert (offsetof (StatusBlock, cutProfile) == 200 && offsetof (StatusBlock, deepestCut) == 456);
static_assert (offsetof (StatusBlock, autoGain) == 460 && offsetof (StatusBlock, inputPeak) == 464);
static_assert (offsetof (StatusBlock, outputPeak) == 472 && offsetof (StatusBlock, hostSampleRate) == 480);
static_assert (offsetof (StatusBlock, engineSampleRate) == 484 &&
               offsetof (StatusBlock, reportedLatency) == 488);
static_assert (offsetof (StatusBlock, sourceSlot) == 492 && offsetof (StatusBlock, alignmentStatus) == 496);
static_assert (offsetof (StatusBlock, slackMs) == 500 && offsetof (StatusBlock, solo) == 504);

static_assert (sizeof (ParameterBlock) == 2056 && offsetof (ParameterBlock, values) == 8);
static_assert (sizeof (LinkCommand) == 16 && sizeof (CommandCell) == 20);
static_assert (sizeof (CaptureRecord) == 32 && offsetof (CaptureRecord, sampleCount) == 24);

static_assert (sizeof (SlotRecord) == kSlotSize);
static_assert (offsetof (SlotRecord, heartbeat) == 8 && offsetof (SlotRecord, lastBlockTime) == 16);
static_assert (offsetof (SlotRecord, ready) == 24 && offsetof (SlotRecord, instanceNumber) == 28);
static_assert (offsetof (SlotRecord, processId) == 32 && offsetof (SlotRecord, flags) == 36);
static_assert (offsetof (SlotRecord, colour) == 40 && offsetof (SlotRecord, undoState) == 44);
static_assert (offsetof (SlotRecord, nameSequence) == 48 && offsetof (SlotRecord, makeRoomSource) == 52);
static_assert (offsetof (SlotRecord, ownLatency) == 56 && offsetof (SlotRecord, readPosition) == 64);
static_assert (offsetof (SlotRecord, name) == 76 && offsetof (SlotRecord, spectraSequence) == 144);
static_assert (offsetof (SlotRecord, spectra) == 152 && offsetof (SlotRecord, statusSequence) == 4016);
static_assert (offsetof (SlotRecord, status) == 4024 && offsetof (SlotRecord, parameterSequence) == 4552);
static_assert (offsetof (SlotRecord, parameters) == 4560 && offsetof (SlotRecord, commands) == 6616);
static_assert (offsetof (SlotRecord, commandEnqueue) == 11736 &&
               offsetof (SlotRecord, commandDequeue) == 11740);
static_assert (offsetof (SlotRecord, captureWritePosition) == 11744);
static_assert (offsetof (SlotRecord, captureBlockCount) == 11752 &&
               offsetof (SlotRecord, captureSampleRate) == 11756);
static_assert (offsetof (SlotRecord, captureRecords) == 11760 && offsetof (SlotRecord, captureRing) == 44528);
static_assert (kRegionSize == 9813760);
} // namespace kelto::link
