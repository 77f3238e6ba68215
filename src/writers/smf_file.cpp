// The Standard MIDI File layout: see the header.
#include "writers/smf_file.h"

#include <algorithm>

#include "writers/big_endian.h"
#include "writers/variable_length_quantity.h"

namespace resonote {

namespace smf {

namespace {

void appendTag(std::vector<std::uint8_t>& out, std::string_view tag) { out.insert(out.end(), tag.begin(), tag.end()); }

}  // namespace

// The 6 is the size of what follows it: three 16-bit fields.
void appendHeader(std::vector<std::uint8_t>& out, std::uint16_t format, std::uint16_t tracks, std::uint16_t division) {
    appendTag(out, "MThd");
    big_endian::append32(out, 6);
    big_endian::append16(out, format);
    big_endian::append16(out, tracks);
    big_endian::append16(out, division);
}

// The zeroed gap puts the first event at its final offset before the track length is known.
// finishTrack must overwrite it once the last event is in.
std::vector<std::uint8_t> headerChunk(std::uint16_t division) {
    std::vector<std::uint8_t> out;
    out.reserve(kTrackDataOffset);
    appendHeader(out, 0, 1, division);  // format 0: a single track
    out.resize(kTrackDataOffset, 0);    // "MTrk" and its length come at the end
    return out;
}

// The length counts the body alone, and nothing is added to it, so the body must already close
// with its end of track event.
void appendTrack(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> body) {
    appendTag(out, "MTrk");
    big_endian::append32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

// The leading 0 is the delta time. The length is a variable-length quantity and the text follows
// without a terminator.
void appendTextEvent(std::vector<std::uint8_t>& out, std::uint8_t type, std::string_view text) {
    out.push_back(0);
    out.push_back(MidiEvent::kMeta);
    out.push_back(type);
    vlq::append(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// The tempo is in microseconds per quarter note: 500000 is 120 BPM. The time signature stores its
// denominator as a power of two, so 0x04, 0x02 reads 4/4.
void appendTempoAndTimeSignature(std::vector<std::uint8_t>& out, std::uint32_t tempoValue) {
    out.insert(out.end(), {0x00, 0xFF, 0x51, 0x03});
    big_endian::append24(out, tempoValue);
    out.insert(out.end(), {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});
}

void appendEvents(std::vector<std::uint8_t>& out, std::span<const MidiEvent> events, TickConverter& converter) {
    out.reserve(out.size() + events.size() * 5);
    // Starts the conversion afresh, so a converter already used by absoluteTicks gives the same
    // deltas here.
    converter.reset();
    for (const MidiEvent& event : events) {
        appendDelta(out, converter.deltaTicks(event.time()));
        const auto message = event.message();
        out.insert(out.end(), message.begin(), message.end());
    }
}

void appendDelta(std::vector<std::uint8_t>& out, std::uint64_t ticks) {
    // Most deltas are a frame or less: one byte.
    if (ticks < 0x80) [[likely]] {
        out.push_back(static_cast<std::uint8_t>(ticks));
        return;
    }
    // A delta of exactly the limit still fits one quantity. For the limit plus 5, one empty text
    // event takes the limit and the 5 is left for the caller's event, whose message must be
    // appended next.
    while (ticks > vlq::kMaxValue) {
        vlq::append(out, vlq::kMaxValue);
        out.insert(out.end(), {MidiEvent::kMeta, kMetaText, 0x00});
        ticks -= vlq::kMaxValue;
    }
    vlq::append(out, static_cast<std::uint32_t>(ticks));
}

std::vector<std::uint64_t> absoluteTicks(std::span<const MidiEvent> events, TickConverter& converter) {
    std::vector<std::uint64_t> ticks;
    ticks.reserve(events.size());
    converter.reset();
    std::uint64_t tick = 0;
    for (const MidiEvent& event : events) {
        tick += converter.deltaTicks(event.time());
        ticks.push_back(tick);
    }
    return ticks;
}

namespace {

// "MTrk" and the length of a track that ends at `end` bytes into the file.
void putTrackHeader(std::uint8_t* header, std::uint64_t end) {
    const auto length = static_cast<std::uint32_t>(end - kTrackDataOffset);
    const std::uint8_t tag[4] = {'M', 'T', 'r', 'k'};
    std::copy(tag, tag + 4, header);
    big_endian::put32(header + 4, length);
}

}  // namespace

// The stream must be seekable, hold the file from its position 0 and stand at the end of the track
// data when this is called.
void finishTrack(std::ostream& out) {
    const auto end = out.tellp();
    std::uint8_t trackHeader[8];
    putTrackHeader(trackHeader, static_cast<std::uint64_t>(end));
    out.seekp(static_cast<std::streamoff>(kHeaderChunkSize));
    out.write(reinterpret_cast<const char*>(trackHeader), sizeof trackHeader);
    out.seekp(end);
}

// The vector must have begun with headerChunk, as the eight bytes after the header chunk are
// overwritten in place. Events appended later would not be counted in the length.
void finishTrack(std::vector<std::uint8_t>& file) { putTrackHeader(file.data() + kHeaderChunkSize, file.size()); }

}  // namespace smf

}  // namespace resonote
