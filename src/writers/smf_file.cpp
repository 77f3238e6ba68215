// The Standard MIDI File layout: see the header.
#include "writers/smf_file.h"

#include "writers/big_endian.h"
#include "writers/variable_length_quantity.h"

namespace resonote {

namespace smf {

namespace {

void appendTag(std::vector<std::uint8_t>& out, std::string_view tag) { out.insert(out.end(), tag.begin(), tag.end()); }

}  // namespace

std::vector<std::uint8_t> headerChunk(std::uint16_t division) {
    std::vector<std::uint8_t> out;
    out.reserve(kTrackDataOffset);
    appendTag(out, "MThd");
    big_endian::append32(out, 6);
    big_endian::append16(out, 0);  // format 0: a single track
    big_endian::append16(out, 1);
    big_endian::append16(out, division);
    out.resize(kTrackDataOffset, 0);  // "MTrk" and its length come at the end
    return out;
}

void appendTextEvent(std::vector<std::uint8_t>& out, std::uint8_t type, std::string_view text) {
    out.push_back(0);
    out.push_back(MidiEvent::kMeta);
    out.push_back(type);
    vlq::append(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

void appendTempoAndTimeSignature(std::vector<std::uint8_t>& out, std::uint32_t tempoValue) {
    out.insert(out.end(), {0x00, 0xFF, 0x51, 0x03});
    big_endian::append24(out, tempoValue);
    out.insert(out.end(), {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});
}

void appendEvents(std::vector<std::uint8_t>& out, std::span<const MidiEvent> events, TickConverter& converter) {
    out.reserve(out.size() + events.size() * 5);
    converter.reset();
    for (const MidiEvent& event : events) {
        std::uint64_t ticks = converter.deltaTicks(event.time);
        while (ticks > vlq::kMaxValue) {
            vlq::append(out, vlq::kMaxValue);
            out.insert(out.end(), {MidiEvent::kMeta, kMetaText, 0x00});
            ticks -= vlq::kMaxValue;
        }
        vlq::append(out, static_cast<std::uint32_t>(ticks));
        const auto message = event.message();
        out.insert(out.end(), message.begin(), message.end());
    }
}

void finishTrack(std::ostream& out) {
    const auto end = out.tellp();
    const auto length = static_cast<std::uint32_t>(static_cast<std::uint64_t>(end) - kTrackDataOffset);
    std::uint8_t trackHeader[8] = {'M', 'T', 'r', 'k'};
    big_endian::put32(trackHeader + 4, length);
    out.seekp(static_cast<std::streamoff>(kHeaderChunkSize));
    out.write(reinterpret_cast<const char*>(trackHeader), sizeof trackHeader);
    out.seekp(end);
}

}  // namespace smf

}  // namespace resonote
