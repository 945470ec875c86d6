#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs into tests/fuzz/corpus/<target>/. The seeds are committed;
run this again only after a change to an input format or to the region layout."""

import math
import shutil
import struct
from pathlib import Path

HERE = Path(__file__).resolve().parent
DATA = HERE.parent / "data"
CORPUS = HERE / "corpus"

# Slot fields (offsets from the start of a SlotRecord, see link/LinkLayout.h).
OWNER, READY, MAKE_ROOM_SOURCE, OWN_LATENCY = 0, 24, 52, 56
NAME, SPECTRA_SEQUENCE, STATUS_SEQUENCE = 76, 144, 4016
STATUS = 4024
PARAMETERS = 4560
COMMANDS, COMMAND_ENQUEUE = 6616, 11736
CAPTURE_WRITE_POSITION, CAPTURE_RECORDS = 11744, 11760
HEADER = 32  # the place byte that selects the region header
STAMP = 0x80  # place bit: make the slot's heartbeat current

# The region target's members: the reader, the source (64 blocks played), the quiet member.
READER, SOURCE, QUIET = 0, 1, 2
SOURCE_LATEST_RECORD = CAPTURE_RECORDS + 63 * 32

# Host indices of some parameters (ParameterLayout.h: 24 bands of 15, then the globals).
OUT_GAIN, OVERSAMPLE, MAKE_ROOM = 360, 366, 367
INT_MIN = -(1 << 31)


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def blob(xml):
    text = xml.encode("utf-8") + b"\0"
    return struct.pack("<II", 0x21324356, len(text)) + text


def patch(place, offset, data):
    return struct.pack("<BHB", place, offset, len(data)) + data


def command(code, index, value, sender=1):
    return struct.pack("<iifI", code, index, value, sender)


def state_seeds():
    target = "state-fuzzer"
    shutil.copy(DATA / "golden-state.bin", CORPUS / target / "golden-state.bin")
    write(target, "small.bin", blob(
        '<?xml version="1.0" encoding="UTF-8"?> <KeltoState presetName="Small" selectedBand="3" '
        'version="0.0.0" trackName="Bass" mixOpen="1" overlayOn="0" makeRoomSource="Drums">'
        '<PARAM id="b0_used" value="1.0"/><PARAM id="b0_freq" value="250.0"/>'
        '<PARAM id="b0_gain" value="-4.5"/><PARAM id="out_gain" value="-3.5"/>'
        '<PARAM id="oversample" value="1.0"/><PARAM id="mr_on" value="1.0"/></KeltoState>'))
    write(target, "lower-case-partial.bin", blob(
        '<keltostate><PARAM id="out_gain" value="6"/></keltostate>'))
    write(target, "unusable-values.bin", blob(
        '<KeltoState><PARAM id="out_gain" value="nan"/><PARAM id="b0_freq" value="-5"/>'
        '<PARAM id="b0_gain" value="inf"/><PARAM id="b1_q" value="1e39"/>'
        '<PARAM id="nope" value="1"/></KeltoState>'))
    write(target, "properties.bin", blob(
        '<KeltoState presetName="  Names &amp; &quot;Quotes&quot;  " selectedBand="-2" '
        'trackName="   Lead Vocal   " mixOpen="true" overlayOn="1" makeRoomSource="Kick"/>'))


def preset_seeds():
    target = "preset-fuzzer"
    shutil.copy(DATA / "golden-preset.kelto", CORPUS / target / "golden-preset.kelto")
    write(target, "small.kelto", (
        '<?xml version="1.0" encoding="UTF-8"?>\n\n'
        '<KeltoState presetName="Warm Vocal" version="0.0.0">\n'
        '  <PARAM id="b0_used" value="1.0"/>\n  <PARAM id="b0_type" value="1.0"/>\n'
        '  <PARAM id="b0_freq" value="180.0"/>\n  <PARAM id="b0_gain" value="2.5"/>\n'
        '  <PARAM id="b0_dyn" value="1.0"/>\n  <PARAM id="b0_dynthr" value="-24.0"/>\n'
        '  <PARAM id="gain_scale" value="80.0"/>\n</KeltoState>\n').encode("utf-8"))
    write(target, "unnamed.kelto", (
        '<!-- saved by hand -->\n<keltostate>\n  <PARAM id="an_res" value="3"/>\n'
        '  <PARAM id="db_range" value="2"/>\n  <PARAM id="show_notes" value="1"/>\n'
        '</keltostate>\n').encode("utf-8"))


def region_seeds():
    target = "region-fuzzer"
    write(target, "no-change.bin", patch(HEADER, 200, b"\0"))
    write(target, "parameter-count.bin", patch(SOURCE, PARAMETERS, struct.pack("<i", 600)))
    write(target, "parameter-values.bin",
          patch(SOURCE, PARAMETERS + 8, struct.pack("<ffff", math.nan, math.inf, -1.0, 2.0)))
    write(target, "status-values.bin",
          patch(SOURCE, STATUS + 492, struct.pack("<iif", 99, 7, math.nan))
          + patch(SOURCE, STATUS + 8, struct.pack("<ff", math.inf, -1.0e9)))
    write(target, "torn-blocks.bin",
          patch(SOURCE, SPECTRA_SEQUENCE, struct.pack("<i", 1))
          + patch(SOURCE, STATUS_SEQUENCE, struct.pack("<i", 3)))
    write(target, "capture-extremes.bin",
          patch(SOURCE, CAPTURE_WRITE_POSITION, struct.pack("<Q", (1 << 62) - 1))
          + patch(SOURCE, SOURCE_LATEST_RECORD, struct.pack("<Qq", (1 << 62) - 2, -(1 << 62) + 1)))
    write(target, "capture-samples.bin",
          patch(SOURCE, 44528, struct.pack("<ffff", math.nan, math.inf, -math.inf, 1.0e30)))
    write(target, "name-bytes.bin", patch(QUIET, NAME, bytes([0xff, 0xc3, 0x28, 0xe2, 0x82] * 12 + [0xf0] * 4)))
    write(target, "live-stranger.bin",
          patch(STAMP | 5, OWNER, struct.pack("<Q", 0x1234))
          + patch(5, READY, struct.pack("<ii", 1, 0)))
    write(target, "follower-latency.bin",
          patch(QUIET, MAKE_ROOM_SOURCE, struct.pack("<ii", READER, 4096))
          + patch(SOURCE, OWN_LATENCY, struct.pack("<i", (1 << 20) + 1)))
    write(target, "own-queue.bin", patch(READER, COMMAND_ENQUEUE, struct.pack("<ii", 7, -5)))
    write(target, "header.bin", patch(HEADER, 0, bytes(range(17, 45))))


def command_seeds():
    target = "command-fuzzer"
    none = b"\0"
    write(target, "set-parameter.bin", none + command(1, OUT_GAIN, 0.75))
    write(target, "gesture.bin", none + command(2, OUT_GAIN, 0.0) + command(1, OUT_GAIN, 0.2)
          + command(3, OUT_GAIN, 0.0))
    write(target, "solo.bin", none + command(4, 2, 1.0) + command(4, 24, 1.0) + command(4, -1, 1.0))
    write(target, "undo-redo.bin", none + command(5, 0, 0.0) + command(1, OUT_GAIN, 0.25) + command(5, 0, 0.0)
          + command(6, 0, 0.0) + command(7, 0, 0.0))
    write(target, "choose-source.bin", none + command(1, MAKE_ROOM, 1.0) + command(8, 1, 0.0))
    write(target, "oversampling.bin", none + command(1, OVERSAMPLE, 1.0) + command(1, 0, 1.0)
          + command(1, OVERSAMPLE, 0.5))
    write(target, "bad-commands.bin", none + command(1, -1, 1.0) + command(1, 383, 1.0) + command(1, 600, 1.0)
          + command(2, INT_MIN, 1.0) + command(1, 0, math.nan) + command(1, 0, math.inf)
          + command(99, 0, 1.0) + command(8, 32, 0.0) + command(8, 0, 0.0))
    write(target, "counters.bin", b"\1" + struct.pack("<HB", COMMAND_ENQUEUE - COMMANDS, 8)
          + struct.pack("<ii", 5, 0))
    write(target, "many-solos.bin", none + b"".join(command(4, band % 24, float(band % 2)) for band in range(64)))


if __name__ == "__main__":
    for target in ("state-fuzzer", "preset-fuzzer", "region-fuzzer", "command-fuzzer"):
        (CORPUS / target).mkdir(parents=True, exist_ok=True)
    state_seeds()
    preset_seeds()
    region_seeds()
    command_seeds()
