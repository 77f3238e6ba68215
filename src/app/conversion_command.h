// The command behind "Create MIDI file" and "Create TEXT file".
//
// Gathers the options into a ConversionSettings record, starts a converter
// on the view's song, chooses the output file (AutoSave into the remembered
// or the tune's folder, else a save dialog), asks before an existing file is
// replaced, and shows "Working..." with a progress bar of 20 steps of 5 % in
// the status bar while the run goes on, on a worker thread; Cancel stops it
// and leaves no file. Every error ends in a message box.
#pragma once

#include <cstdint>
#include <string>

#include "core/output_file_name.h"  // the proposed output name
#include "core/progress_sink.h"

namespace resonote::app {

class BackgroundProgress;
class Desktop;
class CResonotewDoc;
class CResonotewView;

class ConversionCommand {
public:
    ConversionCommand(Desktop& desktop, CResonotewDoc& document, const CResonotewView& view);

    // outputKind: 1 = text dump, anything else = MIDI file.
    void run(int outputKind);

private:
    Desktop& desktop_;
    CResonotewDoc& document_;
    const CResonotewView& view_;
};

// The folder to remember after a save dialog: the chosen path cut before the
// last occurrence of the chosen name, or "-" when there is no such folder.
std::string saveDirectoryOf(const std::string& fullPath, const std::string& fileName);

// Drives the status-bar progress bar: 20 steps of 5 % over the run's total,
// at most one step per report, and a last step at the end when fewer than
// 20 were shown. It runs with the conversion on the worker thread and tells
// the converter when the user has asked to stop.
class ProgressBarSink : public ProgressSink {
public:
    explicit ProgressBarSink(BackgroundProgress& progress);

    void setTotal(int total) override;
    void update(int value) override;
    void done() override;
    bool cancelled() const override;

    int stepsShown() const { return stepsShown_; }

private:
    static constexpr int kSteps = 20;

    BackgroundProgress& progress_;
    std::int64_t stepSize_ = 0;
    std::int64_t nextThreshold_ = 0;
    int stepsShown_ = 0;
};

}  // namespace resonote::app
