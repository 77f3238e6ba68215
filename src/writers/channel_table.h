// ChannelTable: voice x sound -> MIDI channel.
//
// Built by the channel assignment between the two passes and read by the
// MIDI writer of the same conversion when a note starts. Channels are 0..15
// (9 is the percussion channel, MIDI channel 10); -1 means the notes of that
// sound on that voice produce no events. The table is the MIDI writer's
// input, so it lives here; the core fills it. Header-only.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "sid/sid_voices.h"

namespace resonote {

class ChannelTable {
public:
    static constexpr int kNoChannel = -1;
    static constexpr int kPercussionChannel = 9;

    // A row of `sounds` entries per voice, all kNoChannel.
    void reset(std::size_t sounds) {
        for (auto& row : rows_) row.assign(sounds, kNoChannel);
    }

    std::size_t soundCount() const { return rows_[0].size(); }

    // kNoChannel for a voice or sound outside the table.
    int channel(int voice, int sound) const {
        if (voice < 0 || voice >= kMaxVoiceCount || sound < 0) return kNoChannel;
        const auto& row = rows_[static_cast<std::size_t>(voice)];
        return static_cast<std::size_t>(sound) < row.size() ? row[static_cast<std::size_t>(sound)] : kNoChannel;
    }

    void set(int voice, int sound, int channel) {
        rows_[static_cast<std::size_t>(voice)][static_cast<std::size_t>(sound)] = channel;
    }

    const std::vector<int>& row(int voice) const { return rows_[static_cast<std::size_t>(voice)]; }

    bool operator==(const ChannelTable&) const = default;

private:
    std::array<std::vector<int>, kMaxVoiceCount> rows_;  // every voice of up to three SIDs
};

}  // namespace resonote
