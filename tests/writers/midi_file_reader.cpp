// A strict reader of the MIDI writer's files: see the header.
#include "writers/midi_file_reader.h"

#include <sys/wait.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace midi_test {

namespace {

// Reads a MIDI file's bytes into events while checking the layout, then turns the result into
// notes, text listings or a verdict. parse() and parseAnyFormat() share the header and division
// checks and leave each track to parseTrack(), which moves a byte position along and stops at the
// first error. Errors travel as strings, empty meaning success. The functions that take events
// index their bytes without checks, so they rely on events that parseTrack() accepted. The file
// checks run this reader first and start midicsv or mido only when it finds nothing wrong.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}

// Big-endian, as MIDI files store their numbers: 01 E0 gives 480. Neither this nor be32() checks
// bounds, so callers first make sure that the bytes are there.
std::uint16_t be16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

// A variable-length quantity at b[pos] (advancing pos), or nothing when it
// is cut off or longer than four bytes. Written apart from the writer's own.
std::optional<std::uint32_t> quantity(const std::vector<std::uint8_t>& b, std::size_t& pos) {
    std::uint32_t value = 0;
    // Each byte adds seven bits, its top bit saying that another follows: 81 48 gives (1 << 7) |
    // 0x48 = 200. Four bytes reach at most 0x0FFFFFFF, so value cannot overflow.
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

// A file that cannot be opened gives an empty vector, which parseHeader() then reports as a file
// of 0 bytes.
std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

// One track chunk's events from b[pos] (the "MTrk" tag) to its end; pos is
// left after the chunk.
std::string parseTrack(const std::vector<std::uint8_t>& b, std::size_t& pos, std::vector<TrackEvent>& events) {
    if (pos + 8 > b.size()) return "track header cut off at offset " + std::to_string(pos);
    if (std::string(b.begin() + static_cast<long>(pos), b.begin() + static_cast<long>(pos + 4)) != "MTrk")
        return "no MTrk at offset " + std::to_string(pos);
    const std::uint32_t length = be32(b, pos + 4);
    pos += 8;
    // The eight header bytes were checked above, so pos is at most b.size() and the subtraction
    // cannot wrap. Passing this test also keeps end within the buffer.
    if (length > b.size() - pos)
        return "track length " + std::to_string(length) + " but " + std::to_string(b.size() - pos) + " bytes follow";
    const std::size_t end = pos + length;

    std::uint64_t tick = 0;
    bool ended = false;
    while (pos < end) {
        const std::size_t at = pos;
        if (ended) return "bytes after the end of track at offset " + std::to_string(at);
        const auto delta = quantity(b, pos);
        // quantity() stops only at the end of the whole buffer, so a delta that runs on into the
        // next chunk is caught here by pos > end.
        if (!delta || pos > end) return "bad delta at offset " + std::to_string(at);
        tick += *delta;
        if (pos >= end) return "event cut off at offset " + std::to_string(at);
        const std::uint8_t status = b[pos];
        if (status < 0x80) return "no status byte (running status?) at offset " + std::to_string(pos);
        TrackEvent event{tick, *delta, {}};
        std::size_t size = 0;
        if (status == 0xFF) {
            if (pos + 2 >= end) return "meta event cut off at offset " + std::to_string(pos);
            std::size_t p = pos + 2;
            const auto metaQuantity = quantity(b, p);
            if (!metaQuantity) return "bad meta length at offset " + std::to_string(pos);
            const std::uint32_t metaLength = *metaQuantity;
            // Counts FF, the type, the length bytes and the data: a set tempo, FF 51 03 and three
            // data bytes, gives 3 + 3 = 6. The length may claim more than the track holds, so the
            // sum is compared with end before any data is copied.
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
            if (pos + size > end) return "channel message cut off at offset " + std::to_string(pos);
            for (std::size_t i = 1; i < size; ++i)
                if (b[pos + i] >= 0x80) return "data byte " + hex(b[pos + i]) + " at offset " + std::to_string(pos + i);
        }
        if (pos + size > end) return "event runs past the track at offset " + std::to_string(pos);
        // A stored event has its status and at least one more byte, which the functions below
        // depend on when they read bytes[1].
        event.bytes.assign(b.begin() + static_cast<long>(pos), b.begin() + static_cast<long>(pos + size));
        pos += size;
        events.push_back(std::move(event));
    }
    if (!ended) return "no end of track";
    return "";
}

std::string parseHeader(const std::vector<std::uint8_t>& b, MidiFile& out) {
    out = {};
    // 14 bytes of header chunk plus 8 for the first track's tag and length. This one test covers
    // the fixed reads up to offset 21, here and in parse().
    if (b.size() < 22) return "file shorter than the two chunk headers: " + std::to_string(b.size()) + " bytes";
    if (std::string(b.begin(), b.begin() + 4) != "MThd") return "no MThd at offset 0";
    if (be32(b, 4) != 6) return "header length is not 6";
    out.format = be16(b, 8);
    out.trackCount = be16(b, 10);
    out.division = be16(b, 12);
    return "";
}

std::string checkDivision(const MidiFile& out) {
    // A set top bit means SMPTE time instead of ticks per quarter note, so 0x7FFF = 32767 is the
    // largest value accepted.
    if (out.division == 0 || (out.division & 0x8000))
        return "division " + std::to_string(out.division) + " is not a PPQ";
    return "";
}

}  // namespace

std::string parse(const std::vector<std::uint8_t>& b, MidiFile& out) {
    if (std::string error = parseHeader(b, out); !error.empty()) return error;
    if (out.format != 0) return "format is not 0";
    if (out.trackCount != 1) return "track count is not 1";
    if (std::string error = checkDivision(out); !error.empty()) return error;
    if (std::string(b.begin() + 14, b.begin() + 18) != "MTrk") return "no MTrk at offset 14";
    const std::uint32_t length = be32(b, 18);
    // parseTrack() would accept bytes left over after the chunk, so the exact match is demanded
    // here. 22 is the offset of the track's first event byte.
    if (length != b.size() - 22)
        return "track length " + std::to_string(length) + " but " + std::to_string(b.size() - 22) + " bytes follow";
    std::size_t pos = 14;
    out.tracks.emplace_back();
    if (std::string error = parseTrack(b, pos, out.tracks.back()); !error.empty()) return error;
    out.events = out.tracks.back();
    return "";
}

std::string parseAnyFormat(const std::vector<std::uint8_t>& b, MidiFile& out) {
    if (std::string error = parseHeader(b, out); !error.empty()) return error;
    // parse() clears out and reads the header anew, so a format 0 file is held to the stricter
    // rule of one track that fills the file.
    if (out.format == 0) return parse(b, out);
    if (out.format != 1) return "format " + std::to_string(out.format) + " is neither 0 nor 1";
    if (out.trackCount == 0) return "no tracks";
    if (std::string error = checkDivision(out); !error.empty()) return error;
    std::size_t pos = 14;
    for (std::uint16_t t = 0; t < out.trackCount; ++t) {
        out.tracks.emplace_back();
        if (std::string error = parseTrack(b, pos, out.tracks.back()); !error.empty())
            return "track " + std::to_string(t + 1) + ": " + error;
        if (t == 0) continue;
        for (const TrackEvent& e : out.tracks.back())
            if (e.bytes[0] == 0xFF && (e.bytes[1] == 0x51 || e.bytes[1] == 0x58))
                return "track " + std::to_string(t + 1) + ": tempo or time signature outside the first track";
    }
    if (pos != b.size()) return std::to_string(b.size() - pos) + " bytes after the last track";
    for (const auto& track : out.tracks) out.events.insert(out.events.end(), track.begin(), track.end());
    // The tracks were appended in order, and a stable sort keeps that order among events of the
    // same tick, track 1 before track 2. Each delta still counts from the previous event of its
    // own track, not of this list.
    std::stable_sort(out.events.begin(), out.events.end(),
                     [](const TrackEvent& x, const TrackEvent& y) { return x.tick < y.tick; });
    return "";
}

std::string trackName(const std::vector<TrackEvent>& track) {
    for (const TrackEvent& e : track) {
        if (e.bytes[0] != 0xFF || e.bytes[1] != 0x03) continue;
        // The name begins after FF, 03 and the length, which may take several bytes. p stops on
        // the last length byte, the one with its top bit clear: in FF 03 04 and four letters p
        // stays at 2 and the text starts at 3.
        std::size_t p = 2;
        while (e.bytes[p] & 0x80) ++p;
        return std::string(e.bytes.begin() + static_cast<long>(p + 1), e.bytes.end());
    }
    return "";
}

std::vector<Note> notes(const std::vector<TrackEvent>& events) {
    std::vector<Note> result;
    // Indexes into result, not pointers, because result may move its notes as it grows. They stand
    // in the order the notes were struck, so the search below meets the oldest first.
    std::vector<std::size_t> open;
    for (const TrackEvent& e : events) {
        const int kind = e.bytes[0] >> 4;
        if (kind != 0x8 && kind != 0x9) continue;
        const int channel = e.bytes[0] & 0x0F;
        const int key = e.bytes[1];
        if (kind == 0x9 && e.bytes[2] > 0) {
            open.push_back(result.size());
            // The end starts out equal to the start and stays so when no note-off follows.
            result.push_back({channel, key, e.bytes[2], e.tick, e.tick});
            continue;
        }
        for (auto it = open.begin(); it != open.end(); ++it) {
            Note& n = result[*it];
            if (n.channel == channel && n.key == key) {
                // With one key struck at ticks 10 and 20 and released at 30 and 40, the notes
                // become 10 to 30 and 20 to 40. A note-off that finds no open note is ignored.
                n.end = e.tick;
                open.erase(it);
                break;
            }
        }
    }
    return result;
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
        // The data follows FF 51 03, highest byte first: 07 A1 20 gives 500000 microseconds per
        // quarter note.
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
    // Two seven-bit halves, the low one first: 00 40 gives 64 << 7 = 8192, the centre of the
    // wheel.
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
    // Both sides go through parse(), so a file that is not format 0 is reported as broken and
    // lists no events.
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
    // Up to five matching events lead in: with i = 8 both listings start at 3 and run to 14 at
    // most. When one file's events are all matched by the other's, i is the number of events in
    // the shorter one.
    const std::size_t from = i > 5 ? i - 5 : 0;
    s << "first differing event #" << i << "\n--- actual:\n"
      << listing(a, from, 12) << "--- expected:\n"
      << listing(e, from, 12);
    return s.str();
}

CommandResult runCommand(const std::string& command) {
    CommandResult result;
    // Only stdout comes through the pipe; a caller that wants stderr redirects it in the command,
    // to stdout or to a file.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
    // Waits for the command to finish. The pipe has been read to its end by now, so a long output
    // cannot leave the command stuck on a full pipe.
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
    // Text on stderr counts as a complaint even with exit status 0, so a mere warning fails the
    // check.
    if (!stderrBytes.empty()) return "midicsv: " + std::string(stderrBytes.begin(), stderrBytes.end());
    if (run.status == -1) return "midicsv did not finish";
    if (run.status == 127) return "midicsv is not installed";
    if (run.status != 0) return "midicsv exit status " + std::to_string(run.status) + ": " + output;
    // A clean read says nothing on stderr, and its CSV starts with the header
    // record and ends with the end-of-file record.
    if (output.rfind("0, 0, Header, 0, 1, ", 0) != 0 && output.rfind("0, 0, Header, 1, ", 0) != 0)
        return "midicsv: " + output.substr(0, 300);
    if (output.find("End_track") == std::string::npos) return "midicsv found no end of track";
    // The closing record and its newline take 18 characters, so the last 20 are enough to hold it.
    const auto tail = output.size() > 20 ? output.substr(output.size() - 20) : output;
    if (tail.find("0, 0, End_of_file") == std::string::npos) return "midicsv: " + tail;
    return "";
}

std::string midoComplaint(const std::filesystem::path& path) {
    // Debian's Python, where python3-mido installs. clip=False makes a data
    // byte above 127 an error; every meta and channel message is decoded.
    const std::string script =
        "import sys, mido\n"
        "m = mido.MidiFile(sys.argv[1], clip=False)\n"
        "n = sum(len(t) for t in m.tracks)\n"
        "assert m.type in (0, 1) and len(m.tracks) >= 1, 'layout'\n"
        "assert all(t and t[-1].type == 'end_of_track' for t in m.tracks), 'end of track'\n"
        "print('ok', m.type, len(m.tracks), n)\n";
    const std::string errors = path.string() + ".mido-stderr";
    // The script stands in double quotes for the shell, so it may use only single quotes itself
    // and nothing the shell would expand, such as a dollar sign.
    const CommandResult run =
        runCommand("/usr/bin/python3 -c \"" + script + "\" '" + path.string() + "' 2>'" + errors + "'");
    const auto stderrBytes = readBytes(errors);
    std::error_code ignored;
    std::filesystem::remove(errors, ignored);
    // A failed assert ends Python with a nonzero status and its message on stderr. Unlike in
    // midicsvComplaint(), text on stderr alone is no failure here.
    if (run.status == 0 && run.output.rfind("ok ", 0) == 0) return "";
    return "mido: " + std::string(stderrBytes.begin(), stderrBytes.end()) + run.output;
}

std::string checkAnyMidiFile(const std::filesystem::path& path) {
    MidiFile file;
    if (const std::string error = parseAnyFormat(readBytes(path), file); !error.empty())
        return path.string() + ": " + error;
    if (const std::string complaint = midicsvComplaint(path); !complaint.empty())
        return path.string() + ": " + complaint;
    // Comes last, so a complaint from mido means that this reader and midicsv both accepted the
    // file.
    if (const std::string complaint = midoComplaint(path); !complaint.empty()) return path.string() + ": " + complaint;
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
