// RecordingWriter: an OutputWriter that writes no file and keeps a log of
// every call it receives, with the voice state it was shown.
#pragma once

#include <string>
#include <vector>

#include "writers/output_writer.h"
#include "writers/sound_record.h"

using namespace resonote;

struct WriterCall {
    std::string name;
    int voice = -1;
    int soundIndex = -1;
    bool noiseNote = false;
    VoiceValues state{};
    int filter[4] = {0, 0, 0, 0};
    int sid = 0;  // setFilter: the SID
};

class RecordingWriter final : public OutputWriter {
public:
    // `takesSounds` false: a writer like the text dump, which the run gives
    // every frame right after its play call.
    explicit RecordingWriter(const ConversionClock& clock, bool takesSounds = true)
        : OutputWriter(clock), takesSounds_(takesSounds) {}
    bool usesSounds() const override { return takesSounds_; }
    bool openFile(const std::string& path, const std::string& title) override {
        log("openFile");
        path_ = path;
        title_ = title;
        return openResult_;
    }
    bool finish() override {
        log("finish");
        return true;
    }
    std::string reportText() const override { return {}; }
    void beginFrame() override {
        log("beginFrame");
        frameTimes.push_back(clock());
    }
    void setFilter(int sid, int cutoff, int resonance, int routing, int mode) override {
        WriterCall& call = log("setFilter");
        call.sid = sid;
        call.filter[0] = cutoff;
        call.filter[1] = resonance;
        call.filter[2] = routing;
        call.filter[3] = mode;
    }
    void setSound(int voice, int index, const SoundRecord&, bool noiseNote) override {
        WriterCall& call = log("setSound", voice);
        call.soundIndex = index;
        call.noiseNote = noiseNote;
    }
    void endFrame() override { log("endFrame"); }
    void gateHeld(const VoiceValues& state, int voice) override { log("gateHeld", voice).state = state; }
    void gateOn(const VoiceValues& state, int voice) override { log("gateOn", voice).state = state; }
    void gateOff(const VoiceValues& state, int voice) override { log("gateOff", voice).state = state; }
    void noteOn(int, int, int, int, std::uint32_t) override { log("noteOn"); }
    void noteOff(int, const char*, int) override { log("noteOff"); }
    void envelopeLevel(int, int) override { log("envelopeLevel"); }
    void envelopeUpdate(const VoiceValues& state, int voice) override { log("envelopeUpdate", voice).state = state; }

    // The call names of one frame: from its beginFrame to its endFrame.
    std::vector<std::string> namesOfFrame(std::size_t frame) const {
        std::vector<std::string> names;
        std::size_t seen = 0;
        for (const auto& call : calls) {
            if (call.name == "beginFrame") ++seen;
            if (seen == frame + 1) {
                // The first SID's filter is plain "setFilter", the others "setFilter 1" and "setFilter 2".
                const int number = call.name == "setFilter" && call.sid > 0 ? call.sid : call.voice;
                names.push_back(number >= 0 ? call.name + " " + std::to_string(number) : call.name);
                if (call.name == "endFrame") break;
            }
        }
        return names;
    }

    void failOpen() { openResult_ = false; }
    const std::string& path() const { return path_; }
    const std::string& title() const { return title_; }

    std::vector<WriterCall> calls;
    std::vector<ConversionClock> frameTimes;

private:
    WriterCall& log(const char* name, int voice = -1) {
        calls.push_back(WriterCall{name, voice});
        return calls.back();
    }

    bool takesSounds_;
    bool openResult_ = true;
    std::string path_;
    std::string title_;
};
