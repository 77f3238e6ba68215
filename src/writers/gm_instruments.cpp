// General MIDI instruments and drum keys: see the header.
#include "writers/gm_instruments.h"

#include <algorithm>

#include "writers/voice_values.h"

namespace resonote {

namespace gm {

namespace {

constexpr int kColumns = 4;  // bass, lead, pluck, pad
constexpr int kEntries = 2;

// Program bytes (the General MIDI number minus one), per main waveform and
// column; the README lists the same table with the instrument names.
// clang-format off
constexpr std::uint8_t kPrograms[kWaveCount][kColumns][kEntries] = {
    //             bass                  lead                  pluck                 pad
    /* triangle */ {{33, 32}, /* fingered, acoustic bass */ {73, 79}, /* flute, ocarina */
                    {12, 11}, /* marimba, vibraphone */     {88, 94}} /* new age, halo pad */,
    /* sawtooth */ {{39, 34}, /* synth bass 2, picked */    {81, 62}, /* sawtooth lead, synth brass */
                    {84, 29}, /* charang, overdriven */     {50, 48}} /* synth strings, strings */,
    /* pulse */    {{38, 37}, /* synth bass 1, slap 2 */    {80, 71}, /* square lead, clarinet */
                    {7, 6},   /* clavi, harpsichord */      {90, 89}} /* polysynth, warm pad */,
    /* noise */    {{118, 117}, /* synth drum, tom */       {121, 125}, /* breath, helicopter */
                    {115, 113}, /* woodblock, agogo */      {122, 126}} /* seashore, applause */,
    /* combined */ {{36, 35}, /* slap bass 1, fretless */   {82, 83}, /* calliope, chiff */
                    {8, 10},  /* celesta, music box */      {93, 92}} /* metallic, bowed pad */,
};
// clang-format on

constexpr int kBassKey = 48;             // C3: key 48, note number 36
constexpr int kKeyOffset = 12;           // note number 48 is key 60
constexpr std::uint32_t kPadAttack = 9;  // attack nibble 9: 250 ms
constexpr std::uint32_t kPluckSustain = 4;

constexpr std::uint64_t kShortHit = 250000;  // microseconds
constexpr std::uint64_t kLongestHit = 600000;

}  // namespace

Wave waveOf(std::uint8_t control) {
    const std::uint8_t bits = control & 0xF0;
    if (control & VoiceControl::kRingModulation) return Wave::Combined;
    switch (bits) {
    case VoiceControl::kTriangle: return Wave::Triangle;
    case VoiceControl::kSawtooth: return Wave::Sawtooth;
    case VoiceControl::kPulse: return Wave::Pulse;
    case VoiceControl::kNoise: return Wave::Noise;
    default: return Wave::Combined;
    }
}

const char* waveName(Wave wave) {
    switch (wave) {
    case Wave::Triangle: return "triangle";
    case Wave::Sawtooth: return "sawtooth";
    case Wave::Pulse: return "pulse";
    case Wave::Noise: return "noise";
    case Wave::Combined: break;
    }
    return "combined";
}

bool isDrum(const SoundRecord& s, bool noiseNote) { return s.pureNoise() || (s.hasNoise && noiseNote); }

void ChannelProfile::noteStarted(int voice, int note, int sound) {
    ++noteCount_;
    if (sound >= 0) ++sounds_[sound];
    if (note + kKeyOffset < kBassKey) ++bassNotes_;
    if (voice >= 0 && voice < kMaxVoiceCount) voices_.insert(voice);
}

void ChannelProfile::frameHeld(const VoiceValues& state) {
    // A frame with the test bit or no waveform is silent: it says nothing
    // about the timbre.
    if ((state.control & 0xF0) == 0 || (state.control & VoiceControl::kTest)) return;
    ++waveFrames_[static_cast<std::size_t>(waveOf(state.control))];
    ++heldFrames_;
    attackSum_ += state.attackDecay >> 4;
    sustainSum_ += state.sustainRelease >> 4;
}

Wave ChannelProfile::mainWave() const {
    const auto most = std::max_element(waveFrames_.begin(), waveFrames_.end());
    return static_cast<Wave>(most - waveFrames_.begin());
}

Shape ChannelProfile::shape() const {
    if (heldFrames_ == 0) return Shape::Lead;
    if (attackSum_ >= kPadAttack * heldFrames_) return Shape::Pad;
    if (sustainSum_ < kPluckSustain * heldFrames_) return Shape::Pluck;
    return Shape::Lead;
}

bool ChannelProfile::mostlyBass() const { return 2 * bassNotes_ > noteCount_; }

int ChannelProfile::mainSound() const {
    int sound = -1;
    std::uint32_t most = 0;
    for (const auto& [index, count] : sounds_)
        if (count > most) {
            sound = index;
            most = count;
        }
    return sound;
}

std::string ChannelProfile::trackName() const {
    std::string name = "Voice ";
    bool first = true;
    for (int voice = 0; voice < kMaxVoiceCount; ++voice) {
        if (!voices_.contains(voice)) continue;
        if (!first) name += '+';
        name += static_cast<char>('1' + voice);  // voices 1 to 9
        first = false;
    }
    return name + ' ' + waveName(mainWave());
}

std::uint8_t ProgramChooser::choose(const ChannelProfile& profile) {
    const int wave = static_cast<int>(profile.mainWave());
    int column = 1;
    if (profile.mostlyBass())
        column = 0;
    else if (profile.shape() == Shape::Pluck)
        column = 2;
    else if (profile.shape() == Shape::Pad)
        column = 3;
    const int cell = wave * kColumns + column;
    const std::pair key{profile.mainSound(), cell};
    if (const auto known = bySound_.find(key); key.first >= 0 && known != bySound_.end()) return known->second;
    int& next = handedOut_[static_cast<std::size_t>(cell)];
    const std::uint8_t program = kPrograms[wave][column][next % kEntries];
    ++next;
    if (key.first >= 0) bySound_[key] = program;
    return program;
}

std::uint8_t drumKey(const DrumHit& hit, std::uint64_t microseconds) {
    const std::uint32_t frequency = hit.noiseFrequency != 0 ? hit.noiseFrequency : hit.startFrequency;
    const bool shortHit = microseconds < kShortHit;
    if (frequency < 0x0C00) return shortHit ? 36 : 35;
    if (frequency < 0x2800) return 38;
    if (frequency < 0x4800) return 40;
    if (shortHit) return 42;
    return microseconds > kLongestHit ? 49 : 46;
}

std::uint8_t drumVelocity(const DrumHit& hit) {
    return static_cast<std::uint8_t>(std::max(1, (hit.peakLevel * 127 + 127) / 255));
}

}  // namespace gm

}  // namespace resonote
