// A strict reader of the MIDI writer's files: see the header.
#include "writers/midi_file_reader.h"

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace midi_test {

namespace {

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}

std::uint16_t be16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

// A variable-length quantity at b[pos] (advancing pos), or nothing when it
// is cut off or longer than four bytes. Written apart from the writer's own.
std::optional<std::uint32_t> quantity(const std::vector<std::uint8_t>& b, std::size_t& pos) {
    std::uint32_t value = 0;
    for (int count = 1; count <= 4; ++count) {
        if (pos >= b.size()) return std::nullopt;
        const std::uint8_t byte = b[pos++];
        value = (value << 7) | (byte & 0x7F);
        if (!(byte & 0x80)) return value;
    }
    return std::nullopt;
}

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

}  // namespace

std::vector<TrackEvent> MidiFile::channelEvents() const {
    std::vector<TrackEvent> result;
    for (const auto& e : events)
        if (e.bytes[0] >= 0x80 && e.bytes[0] < 0xF0) result.push_back(e);
    return result;
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string parse(const std::vector<std::uint8_t>& b, MidiFile& out) {
    out = {};
    if (b.size() < 22) return "file shorter than the two chunk headers: " + std::to_string(b.size()) + " bytes";
    if (std::string(b.begin(), b.begin() + 4) != "MThd") return "no MThd at offset 0";
    if (be32(b, 4) != 6) return "header length is not 6";
    out.format = be16(b, 8);
    out.trackCount = be16(b, 10);
    out.division = be16(b, 12);
    if (out.format != 0) return "format is not 0";
    if (out.trackCount != 1) return "track count is not 1";
    if (out.division == 0 || (out.division & 0x8000))
        return "division " + std::to_string(out.division) + " is not a PPQ";
    if (std::string(b.begin() + 14, b.begin() + 18) != "MTrk") return "no MTrk at offset 14";
    const std::uint32_t length = be32(b, 18);
    if (length != b.size() - 22)
        return "track length " + std::to_string(length) + " but " + std::to_string(b.size() - 22) + " bytes follow";

    std::size_t pos = 22;
    std::uint64_t tick = 0;
    bool ended = false;
    while (pos < b.size()) {
        const std::size_t at = pos;
        if (ended) return "bytes after the end of track at offset " + std::to_string(at);
        const auto delta = quantity(b, pos);
        if (!delta) return "bad delta at offset " + std::to_string(at);
        tick += *delta;
        if (pos >= b.size()) return "event cut off at offset " + std::to_string(at);
        const std::uint8_t status = b[pos];
        if (status < 0x80) return "no status byte (running status?) at offset " + std::to_string(pos);
        TrackEvent event{tick, *delta, {}};
        std::size_t size = 0;
        if (status == 0xFF) {
            if (pos + 2 >= b.size()) return "meta event cut off at offset " + std::to_string(pos);
            std::size_t p = pos + 2;
            const auto length = quantity(b, p);
            if (!length) return "bad meta length at offset " + std::to_string(pos);
            const std::uint32_t metaLength = *length;
            size = (p - pos) + metaLength;
            if (b[pos + 1] == 0x2F) {
                if (metaLength != 0) return "end of track with data";
                ended = true;
            }
            if (b[pos + 1] == 0x51 && metaLength != 3) return "set tempo not 3 bytes";
        } else if (status >= 0xF0) {
            return "system message " + hex(status) + " at offset " + std::to_string(pos);
        } else {
            const int kind = status >> 4;
            size = (kind == 0xC || kind == 0xD) ? 2 : 3;
            if (pos + size > b.size()) return "channel message cut off at offset " + std::to_string(pos);
            for (std::size_t i = 1; i < size; ++i)
                if (b[pos + i] >= 0x80) return "data byte " + hex(b[pos + i]) + " at offset " + std::to_string(pos + i);
        }
        if (pos + size > b.size()) return "event runs past the track at offset " + std::to_string(pos);
        event.bytes.assign(b.begin() + static_cast<long>(pos), b.begin() + static_cast<long>(pos + size));
        pos += size;
        out.events.push_back(std::move(event));
    }
    if (!ended) return "no end of track";
    return "";
}

std::string describe(const TrackEvent& e) {
    std::ostringstream s;
    s << "tick " << e.tick << " (+" << e.delta << "): ";
    const std::uint8_t status = e.bytes[0];
    if (status == 0xFF) {
        const std::uint8_t type = e.bytes[1];
        switch (type) {
        case 0x01: s << "text"; break;
        case 0x02: s << "copyright"; break;
        case 0x03: s << "track name"; break;
        case 0x2F: s << "end of track"; return s.str();
        case 0x51: s << "set tempo " << ((e.bytes[3] << 16) | (e.bytes[4] << 8) | e.bytes[5]); return s.str();
        case 0x58:
            s << "time signature " << int{e.bytes[3]} << "/" << (1 << e.bytes[4]) << " " << int{e.bytes[5]} << " "
              << int{e.bytes[6]};
            return s.str();
        default: s << "meta " << hex(type);
        }
        std::size_t p = 2;
        while (e.bytes[p] & 0x80) ++p;
        s << " \"" << std::string(e.bytes.begin() + static_cast<long>(p + 1), e.bytes.end()) << "\"";
        return s.str();
    }
    s << "ch" << (status & 0x0F) + 1 << " ";
    switch (status >> 4) {
    case 0x8: s << "note off key " << int{e.bytes[1]} << " vel " << int{e.bytes[2]}; break;
    case 0x9: s << "note on key " << int{e.bytes[1]} << " vel " << int{e.bytes[2]}; break;
    case 0xB: s << "controller " << int{e.bytes[1]} << " = " << int{e.bytes[2]}; break;
    case 0xC: s << "program " << int{e.bytes[1]}; break;
    case 0xE: s << "pitch wheel " << (e.bytes[1] | (e.bytes[2] << 7)); break;
    default:
        for (auto byte : e.bytes) s << hex(byte) << " ";
    }
    return s.str();
}

std::string listing(const MidiFile& file, std::size_t firstEvent, std::size_t maxEvents) {
    std::ostringstream s;
    s << "format " << file.format << ", " << file.trackCount << " track, division " << file.division << ", "
      << file.events.size() << " events\n";
    for (std::size_t i = firstEvent; i < file.events.size() && i < firstEvent + maxEvents; ++i)
        s << "  #" << i << " " << describe(file.events[i]) << "\n";
    return s.str();
}

std::string describeDifference(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected) {
    MidiFile a, e;
    const std::string errorA = parse(actual, a);
    const std::string errorE = parse(expected, e);
    std::ostringstream s;
    s << "actual " << actual.size() << " bytes, expected " << expected.size() << " bytes\n";
    if (!errorA.empty()) s << "actual file is broken: " << errorA << "\n";
    if (!errorE.empty()) s << "expected file is broken: " << errorE << "\n";
    if (a.division != e.division) s << "division " << a.division << " vs " << e.division << "\n";
    std::size_t i = 0;
    while (i < a.events.size() && i < e.events.size() && a.events[i].tick == e.events[i].tick &&
           a.events[i].bytes == e.events[i].bytes)
        ++i;
    const std::size_t from = i > 5 ? i - 5 : 0;
    s << "first differing event #" << i << "\n--- actual:\n"
      << listing(a, from, 12) << "--- expected:\n"
      << listing(e, from, 12);
    return s.str();
}

CommandResult runCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    result.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string midicsvComplaint(const std::filesystem::path& path) {
    const std::string errors = path.string() + ".midicsv-stderr";
    const CommandResult run = runCommand("midicsv '" + path.string() + "' 2>'" + errors + "'");
    const std::string& output = run.output;
    const auto stderrBytes = readBytes(errors);
    std::error_code ignored;
    std::filesystem::remove(errors, ignored);
    if (!stderrBytes.empty()) return "midicsv: " + std::string(stderrBytes.begin(), stderrBytes.end());
    if (run.status == -1) return "midicsv did not finish";
    if (run.status == 127) return "midicsv is not installed";
    if (run.status != 0) return "midicsv exit status " + std::to_string(run.status) + ": " + output;
    // A clean read says nothing on stderr, and its CSV starts with the header
    // record and ends with the end-of-file record.
    if (output.rfind("0, 0, Header, 0, 1, ", 0) != 0) return "midicsv: " + output.substr(0, 300);
    if (output.find("End_track") == std::string::npos) return "midicsv found no end of track";
    const auto tail = output.size() > 20 ? output.substr(output.size() - 20) : output;
    if (tail.find("0, 0, End_of_file") == std::string::npos) return "midicsv: " + tail;
    return "";
}

std::string checkMidiFile(const std::filesystem::path& path) {
    MidiFile file;
    const std::string error = parse(readBytes(path), file);
    if (!error.empty()) return path.string() + ": " + error;
    const std::string complaint = midicsvComplaint(path);
    return complaint.empty() ? "" : path.string() + ": " + complaint;
}

}  // namespace midi_test
