// CMidiOptionsDialog: the MIDI output options (dialog 130).
//
// Loads its values from the store when it opens; the view stores them with
// save() after "OK". A "Custom:" radio button enables the edit of its group,
// "Auto-detect tempo" disables the tempo edit, and the noise level moves in
// steps within 0..3 (a step out of the range is refused). The quantize
// drop-down offers only the grids a General MIDI file can be snapped to and
// only while "General MIDI file" is ticked; without it the grid is off.
#pragma once

#include <array>
#include <string>

#include "app/controls.h"

namespace resonote {
class SettingsStore;
}

namespace resonote::app {

class CMidiOptionsDialog : public DialogLogic {
public:
    explicit CMidiOptionsDialog(const SettingsStore& store);

    void onInitDialog(DialogWindow& window) override;
    void onCommand(DialogWindow& window, int id) override;
    bool onDeltaPosition(DialogWindow& window, int id, int delta) override;
    bool onOk(DialogWindow& window) override;

    // Writes the values in the dialog's fixed order.
    void save(SettingsStore& store) const;

    int noiseMode() const { return noiseMode_; }

private:
    void updateEnabling(DialogWindow& window) const;

    bool checkEnvelope_ = false;
    std::array<bool, 3> muteVoice_{};
    bool muteDigis_ = false;
    std::string tempo_;
    std::string timebase_;
    std::string speedScale_;
    std::string pitchbendSensitivity_;
    int pitchToNoteMode_ = 0;
    std::string pitchToNoteArg_;
    int pitchToWheelMode_ = 0;
    std::string pitchToWheelArg_;
    std::string pitchToNoteThreshold_;
    int noiseMode_ = 0;
    bool detectTempo_ = false;
    bool extraEvents_ = false;
    bool ownSyncPitch_ = false;  // Sync_Pitch 1
    bool generalMidi_ = false;
    int quantize_ = 0;  // steps per quarter note
};

// "480.0" is shown as "480": the text is cut at its last '.'.
std::string withoutFraction(const std::string& text);

}  // namespace resonote::app
