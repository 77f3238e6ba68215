#include "writers/text_dump_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace resonote {

namespace {

// Note names: pitch class 0..11 in the first half, the English spelling
// (B for H, flats for the black keys) in the second.
constexpr char kNoteLetters[] = "CCDDEFFGGAAHCDDEEFFGGABB";
constexpr char kNoteAccidentals[] = "-#-#--#-#-#--b-b--#-#-b-";
constexpr int kEnglishNames = 12;  // start of the second half

// "00" to "ff" and "00" to "99": two digits by one table look-up.
constexpr auto kHexPairs = [] {
    std::array<char, 512> pairs{};
    constexpr char kDigits[] = "0123456789abcdef";
    for (unsigned i = 0; i < 256; ++i) {
        pairs[2 * i] = kDigits[i >> 4];
        pairs[2 * i + 1] = kDigits[i & 15];
    }
    return pairs;
}();
constexpr auto kDecimalPairs = [] {
    std::array<char, 200> pairs{};
    for (unsigned i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// "   0" to "4095": a four-character decimal field filled with blanks (the
// frequency in Hz and the pulse width, both below 4096) by one look-up,
// without the branches on the number's length, which a pulse width that
// sweeps through them would mispredict.
constexpr unsigned kDecimalFieldCount = 4096;
constexpr auto kDecimalFields = [] {
    std::array<char, 4 * kDecimalFieldCount> fields{};
    for (unsigned i = 0; i < kDecimalFieldCount; ++i) {
        unsigned value = i;
        for (int digit = 3; digit >= 0; --digit) {
            fields[4 * i + static_cast<unsigned>(digit)] =
                digit == 3 || value != 0 ? static_cast<char>('0' + value % 10) : ' ';
            value /= 10;
        }
    }
    return fields;
}();

// Frequency register to Hz at the PAL clock (985248 / 2^24 = 1/17.02): the
// double product, truncated. For the 16-bit register values the same comes
// from a multiplication in 32.32 fixed point (checked for each of them at
// compile time), without the conversions to and from double.
constexpr double kHertzPerUnit = 0.05875440658049354;
constexpr std::uint64_t kHertzPerUnitFixed = 252348255;  // kHertzPerUnit x 2^32, as the check requires
constexpr std::uint32_t hertzOf(std::uint32_t frequency) {
    if (frequency <= 0xFFFF) return static_cast<std::uint32_t>((frequency * kHertzPerUnitFixed) >> 32);
    return static_cast<std::uint32_t>(frequency * kHertzPerUnit);
}
static_assert(
    [] {
        for (std::uint32_t frequency = 0; frequency <= 0xFFFF; ++frequency)
            if (hertzOf(frequency) != static_cast<std::uint32_t>(frequency * kHertzPerUnit)) return false;
        return true;
    }(),
    "the fixed-point product truncates as the double one");

// Integer formatting of the stream: right-aligned in `width` characters
// filled with `fill`; a wider value is written whole. The digits come two at
// a time from the tables above.
template <std::uint32_t Base>
void appendNumber(TextBlock& out, std::uint32_t value, int width, char fill) {
    const char* const pairs = Base == 16 ? kHexPairs.data() : kDecimalPairs.data();
    char text[16];
    char* last = text + sizeof text;
    char* first = last;
    while (value >= Base) {
        const std::uint32_t pair = value % (Base * Base);
        value /= Base * Base;
        *--first = pairs[2 * pair + 1];
        *--first = pairs[2 * pair];
    }
    if (value != 0 || first == last) *--first = pairs[2 * value + 1];
    while (last - first < width && first > text) *--first = fill;
    out += std::string_view(first, static_cast<std::size_t>(last - first));
}

// The fields of a frame line have fixed widths; their common cases (two
// hex digits, four decimal digits filled with blanks, two decimal digits)
// skip the digit loop.
inline void appendDecimal(TextBlock& out, std::uint32_t value, int width, char fill) {
    if (width == 4 && fill == ' ' && value < kDecimalFieldCount) {
        out.appendFour(&kDecimalFields[4 * value]);
        return;
    }
    if (width == 2 && fill == '0' && value < 100) {
        out += kDecimalPairs[2 * value];
        out += kDecimalPairs[2 * value + 1];
        return;
    }
    appendNumber<10>(out, value, width, fill);
}

inline void appendHex(TextBlock& out, std::uint32_t value, int width, char fill) {
    if (width == 2 && fill == '0' && value < 256) {
        out += kHexPairs[2 * value];
        out += kHexPairs[2 * value + 1];
        return;
    }
    // The filter's cut-off (three digits, filled with blanks, below $800)
    // and resonance (one digit).
    if (width == 3 && fill == ' ' && value < 0x1000) {
        const std::uint32_t low = value & 0xFF;
        out += value >= 0x100 ? kHexPairs[2 * (value >> 8) + 1] : ' ';
        out += value >= 0x10 ? kHexPairs[2 * low] : ' ';
        out += kHexPairs[2 * low + 1];
        return;
    }
    if (width == 1 && value < 16) {
        out += kHexPairs[2 * value + 1];
        return;
    }
    appendNumber<16>(out, value, width, fill);
}

// Fixed-width pieces stored where TextBlock::room() points; each returns
// the position after it.
inline char8_t* put(char8_t* at, char c) {
    *at = static_cast<char8_t>(c);
    return at + 1;
}
inline char8_t* putTwo(char8_t* at, const char* text) {
    std::memcpy(at, text, 2);
    return at + 2;
}
inline char8_t* putFour(char8_t* at, const char* text) {
    std::memcpy(at, text, 4);
    return at + 4;
}

// Type, routed voices (`marks`: the SID's three voice numbers), cut-off and
// resonance of one SID's filter.
constexpr std::size_t kFilterWidth = 13;
void appendFilter(TextBlock& out, const FilterState& filter, const char* marks) {
    // The register values always fit their fields (cut-off below $800,
    // resonance below 16): the whole column in one piece.
    char8_t* const start =
        filter.cutoff >= 0 && filter.cutoff < 0x1000 && filter.resonance >= 0 && filter.resonance < 16
            ? out.room(kFilterWidth)
            : nullptr;
    if (start != nullptr) [[likely]] {
        const auto cutoff = static_cast<std::uint32_t>(filter.cutoff);
        const std::uint32_t low = cutoff & 0xFF;
        char8_t* at = start;
        at = put(at, (filter.mode & 0x10) ? 'L' : '_');
        at = put(at, (filter.mode & 0x20) ? 'B' : '_');
        at = put(at, (filter.mode & 0x40) ? 'H' : '_');
        at = put(at, ' ');
        at = put(at, (filter.routing & 1) ? marks[0] : '_');
        at = put(at, (filter.routing & 2) ? marks[1] : '_');
        at = put(at, (filter.routing & 4) ? marks[2] : '_');
        at = put(at, ' ');
        at = put(at, cutoff >= 0x100 ? kHexPairs[2 * (cutoff >> 8) + 1] : ' ');
        at = put(at, cutoff >= 0x10 ? kHexPairs[2 * low] : ' ');
        at = put(at, kHexPairs[2 * low + 1]);
        at = put(at, ' ');
        at = put(at, kHexPairs[2 * static_cast<std::uint32_t>(filter.resonance) + 1]);
        out.grow(static_cast<std::size_t>(at - start));
        return;
    }
    out += (filter.mode & 0x10) ? 'L' : '_';
    out += (filter.mode & 0x20) ? 'B' : '_';
    out += (filter.mode & 0x40) ? 'H' : '_';
    out += ' ';
    out += (filter.routing & 1) ? marks[0] : '_';
    out += (filter.routing & 2) ? marks[1] : '_';
    out += (filter.routing & 4) ? marks[2] : '_';
    out += ' ';
    appendHex(out, static_cast<std::uint32_t>(filter.cutoff), 3, ' ');
    out += ' ';
    appendHex(out, static_cast<std::uint32_t>(filter.resonance), 1, ' ');
}

}  // namespace

TextDumpWriter::TextDumpWriter(const WriterOptions& settings, const ConversionClock& clock)
    : OutputWriter(clock), settings_(settings), sidCount_(std::clamp(settings.sidCount, 1, kMaxSidCount)) {}

std::string TextDumpWriter::headerText(const std::string& title, bool hundredths, int sidCount) {
    std::string text;
    text += title + " - Resonote Text/SID Dump\n";
    text += "\n";
    text += "PW = pulse width (0-4095)\n";
    text += "WF = waveform (xy : 1?=triangle, 2?=sawtooth, 4?=pulse, 8?=noise)\n";
    text += "\t (?2=synchronization, ?4=ring modulation, ?6=sync+ringmod)\n";
    text += "VL = volume level (0-FF)\n";
    text += "\n";
    text += "Filter type: L = low-pass, B = band-pass, H = high-pass\n";
    text += "Filter voices: 1__ = filter on voice 1, _2_ = voice 2, __3 = voice 3, and so on\n";
    text += "Filter cut-off frequency (SID value, 0-7F0)\n";
    text += "Filter resonance (SID value, 0-F)\n";
    text += "\n";
    text += hundredths ? "Time format: minute:second.hundredth\n" : "Time format: minute:second.frame\n";
    text += "\n";
    if (sidCount <= 1) {
        text += "          Voice 1                     Voice 2                     Voice 3\n";
        text +=
            "Time      Note  Freq  PW  WF ADSR VL  Note  Freq  PW  WF ADSR VL  Note  Freq  PW  WF ADSR VL  Filter\n";
        text += std::string(108, '=') + "\n";
        return text;
    }
    // Every voice column is 28 characters wide, every filter column 13 with
    // two blanks between them.
    std::string voices = "        ";
    std::string names = "Time      ";
    for (int voice = 1; voice <= kVoiceCount * sidCount; ++voice) {
        voices += "  Voice " + std::to_string(voice) + std::string(19, ' ');
        names += "Note  Freq  PW  WF ADSR VL  ";
    }
    for (int sid = 1; sid <= sidCount; ++sid)
        names += "Filter " + std::to_string(sid) + (sid < sidCount ? "       " : "");
    while (!voices.empty() && voices.back() == ' ') voices.pop_back();
    text += voices + "\n";
    text += names + "\n";
    text += std::string(static_cast<std::size_t>(10 + 28 * kVoiceCount * sidCount + 15 * sidCount - 1), '=') + "\n";
    return text;
}

bool TextDumpWriter::openFile(const std::string& path, const std::string& title) {
    if (!openStream(path)) return false;
    // In one piece, then flushed, as the frame lines are written in blocks
    // (TextBlock): a system call for each of its 17 lines cost more than a
    // hundredth of a light tune's text dump. The lines are the same.
    const std::string header = headerText(title, settings_.hundredths != 0, sidCount_);
    output().write(header.data(), static_cast<std::streamsize>(header.size()));
    output().flush();
    return true;
}

bool TextDumpWriter::finish() {
    writePending();
    return closeStream();
}

void TextDumpWriter::beginFrame() {
    block_.dropLine();
    std::uint32_t minutes = clock_.minutes;
    std::uint32_t seconds = clock_.seconds;
    std::uint32_t hundredths = (clock_.microseconds + 5000) / 10000;
    if (hundredths >= 100) {
        hundredths -= 100;
        if (++seconds >= 60) {
            seconds -= 60;
            ++minutes;
        }
    }
    const std::uint32_t frames = hundredths * 3 / 10;  // 30 frames per second
    const std::uint32_t fraction = settings_.hundredths == 0 ? frames : hundredths;
    constexpr std::size_t kTimeWidth = 10;  // "mm:ss.ff" and two blanks
    char8_t* const start = minutes < 100 && seconds < 100 && fraction < 100 ? block_.room(kTimeWidth) : nullptr;
    if (start != nullptr) [[likely]] {
        char8_t* at = start;
        at = putTwo(at, &kDecimalPairs[2 * minutes]);
        at = put(at, ':');
        at = putTwo(at, &kDecimalPairs[2 * seconds]);
        at = put(at, '.');
        at = putTwo(at, &kDecimalPairs[2 * fraction]);
        at = putTwo(at, "  ");
        block_.grow(static_cast<std::size_t>(at - start));
        return;
    }
    appendDecimal(block_, minutes, 2, '0');
    block_ += ':';
    appendDecimal(block_, seconds, 2, '0');
    block_ += '.';
    appendDecimal(block_, fraction, 2, '0');
    block_ += "  ";
}

void TextDumpWriter::setFilter(int sid, int cutoff, int resonance, int routing, int mode) {
    if (sid < 0 || sid >= kMaxSidCount) return;
    filters_[static_cast<std::size_t>(sid)] = {cutoff, resonance, routing, mode};
}

void TextDumpWriter::endFrame() {
    appendFilter(block_, filters_[0], "123");
    for (int sid = 1; sid < sidCount_; ++sid) {
        block_ += "  ";
        // The routed voices by their numbers over all SIDs (4-6 on the second).
        appendFilter(block_, filters_[static_cast<std::size_t>(sid)], sid == 1 ? "456" : "789");
    }
    endLine();
}

void TextDumpWriter::endLine() {
    block_ += '\n';
    block_.endLine();
    if (block_.full()) writePending();
}

void TextDumpWriter::writePending() {
    const std::string_view lines = block_.lines();
    if (hasOutput() && !lines.empty()) {
        output().write(lines.data(), static_cast<std::streamsize>(lines.size()));
        output().flush();
    }
    block_.clearLines();
}

TextDumpWriter::~TextDumpWriter() { writePending(); }

void TextDumpWriter::gateOn(const VoiceValues& state, int voice) {
    // Every note start grants its voice the re-trigger budget afresh; a
    // re-trigger (writeNoteStart from gateHeld) does not.
    noteBudget_[static_cast<std::size_t>(voice)] = settings_.pitchToNote;
    writeNoteStart(state, voice);
}

void TextDumpWriter::writeNoteStart(const VoiceValues& state, int voice) {
    const auto v = static_cast<std::size_t>(voice);
    const std::uint32_t frequency = state.frequency;
    if (frequency == 0) {
        // Printed as a start again at the next frame that holds the gate,
        // when the tune has set a pitch.
        pendingStart_[v] = true;
        block_ += ' ';
        writeNoteField(frequency, voice);
        block_ += "  ";
    } else {
        pendingStart_[v] = false;
        block_ += '>';
        writeNoteField(frequency, voice);
        block_ += "< ";
    }
    lastFrequency_[v] = frequency;
    writeDataFields(state);
    block_ += ' ';
}

void TextDumpWriter::writeNoteField(std::uint32_t frequency, int voice) {
    if (frequency == 0) {
        noteOff(voice, "---", voice);
        return;
    }
    const auto match = noteTable_.nearestNote(frequency);
    if (!match) {
        noteOff(voice, "???", voice);
        return;
    }
    noteOff(voice, nullptr, voice);
    noteOn(voice, match->note, 127, voice, match->entry);
}

void TextDumpWriter::noteOff(int, const char* text, int voice) {
    lastNote_[static_cast<std::size_t>(voice)] = 0;
    if (text) block_ += text;
}

void TextDumpWriter::noteOn(int, int note, int, int voice, std::uint32_t frequency) {
    const auto v = static_cast<std::size_t>(voice);
    lastNote_[v] = static_cast<std::uint32_t>(note);
    lastFrequency_[v] = frequency;
    const int name = note % 12 + (settings_.englishNotes ? kEnglishNames : 0);
    block_ += kNoteLetters[name];
    block_ += kNoteAccidentals[name];
    block_ += static_cast<char>('0' + note / 12);
}

void TextDumpWriter::gateHeld(const VoiceValues& state, int voice) {
    const auto v = static_cast<std::size_t>(voice);
    if (pendingStart_[v]) {
        pendingStart_[v] = false;
        gateOn(state, voice);
        return;
    }
    // Pitch to note: a frequency change while the gate is held is shown as
    // a new note always (-1), never (0), or at most n times per note (n > 0).
    if (settings_.pitchToNote != 0 && state.frequency != lastFrequency_[v]) {
        const bool unlimited = settings_.pitchToNote < 0;
        if (unlimited || noteBudget_[v] > 0) {
            if (!unlimited) --noteBudget_[v];
            writeNoteStart(state, voice);
            return;
        }
    }

    block_ += ' ';
    if (state.frequency == 0 || (state.control & 0xF0) == 0 || (settings_.checkEnvelope && state.envelopeLevel == 0)) {
        block_ += "---";
    } else if (settings_.alwaysNotes) {
        const auto match = noteTable_.nearestNote(state.frequency);
        if (match && static_cast<std::uint32_t>(match->note) != lastNote_[v])
            writeNoteField(state.frequency, voice);
        else
            block_ += "+++";
    } else {
        block_ += "+++";
    }
    block_ += "  ";
    writeDataFields(state);
    block_ += ' ';
}

void TextDumpWriter::writeDataFields(const VoiceValues& shown) {
    // A copy: the record's bytes are read as unsigned char, which may alias
    // the line's length, so every read between two appends would make the
    // compiler store the length and load it again.
    const VoiceValues state = shown;
    // Every field at its usual width (a frequency below 4096 Hz, which every
    // 16-bit register value is): the whole run in one piece.
    constexpr std::size_t kDataFieldsWidth = 21;
    const std::uint32_t hertz = hertzOf(state.frequency);
    char8_t* const start =
        settings_.noFrequencyColumn || hertz < kDecimalFieldCount ? block_.room(kDataFieldsWidth) : nullptr;
    if (start != nullptr) [[likely]] {
        char8_t* at = start;
        at = putFour(at, settings_.noFrequencyColumn ? "----" : &kDecimalFields[4 * hertz]);
        at = put(at, ' ');
        at = putFour(at, &kDecimalFields[4 * (state.pulseWidth & 0xFFFu)]);
        at = put(at, ' ');
        at = putTwo(at, &kHexPairs[2 * (state.control & 0xFEu)]);
        at = put(at, ' ');
        at = putTwo(at, &kHexPairs[2 * state.attackDecay]);
        at = putTwo(at, &kHexPairs[2 * state.sustainRelease]);
        at = put(at, ' ');
        at = putTwo(at, settings_.checkEnvelope ? &kHexPairs[2 * state.envelopeLevel] : "--");
        at = put(at, ' ');
        block_.grow(static_cast<std::size_t>(at - start));
        return;
    }
    if (settings_.noFrequencyColumn) {
        block_ += "---- ";
    } else {
        appendDecimal(block_, hertzOf(state.frequency), 4, ' ');
        block_ += ' ';
    }
    appendDecimal(block_, state.pulseWidth & 0xFFFu, 4, ' ');
    block_ += ' ';
    appendHex(block_, state.control & 0xFEu, 2, '0');
    block_ += ' ';
    appendHex(block_, state.attackDecay, 2, '0');
    appendHex(block_, state.sustainRelease, 2, '0');
    block_ += ' ';
    if (settings_.checkEnvelope) {
        appendHex(block_, state.envelopeLevel, 2, '0');
        block_ += ' ';
    } else {
        block_ += "-- ";
    }
}

}  // namespace resonote
