// ConversionSettings: every option of one conversion, in one plain record.
//
// The conversion command builds it from the stored options (see
// settings_store.h for the keys and the derivation), the converter keeps a
// copy when it is configured and every writer takes its own copy of the
// writers' part (WriterOptions) when it is constructed. Nothing changes a
// record once a conversion has started.
//
// The member initialisers are the built-in defaults, i.e. the record that a
// fresh user profile produces (apart from the output kind and the seconds,
// which the command supplies).
#pragma once

#include "writers/writer_options.h"

namespace resonote {

struct ConversionSettings : WriterOptions {
    // Output kind 1 is the text dump; every other value means a MIDI file
    // (the command passes 0 for MIDI).
    static constexpr int kTextOutput = 1;
    static constexpr int kMidiOutput = 0;

    int outputKind = kMidiOutput;
    int seconds = 180;       // running time: length of the first pass
    bool forceNtsc = false;  // NTSC clock whatever the tune asks for
    int randomSeed = 0;      // raster and timer reads at every song start
    // Pitch of a hard-synced voice: 0 the sync source's where the source
    // restarts it (see FrameReplay), 1 always the voice's own register.
    static constexpr int kSourcePitchUnderSync = 0;
    static constexpr int kOwnPitchUnderSync = 1;
    int syncPitch = kSourcePitchUnderSync;

    bool isText() const { return outputKind == kTextOutput; }

    bool operator==(const ConversionSettings&) const = default;
};

}  // namespace resonote
