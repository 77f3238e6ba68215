/*
 * Turns the tune of the open document into a MIDI or text file and shows the outcome on the
 * desktop. A run passes through checks that can each end it with a message box, then settles the
 * output path, then enters a loop that does the conversion in the background. The loop exists for
 * one case: the converter reports that the file exists, the user agrees to replace it, and the
 * same converter runs again with overwriting on. Progress flows from the converter through a sink
 * to the status bar, and the cancel request travels back the same way.
 */
#include "app/conversion_command.h"

#include <exception>
#include <memory>
#include <string>

#include "app/desktop.h"
#include "app/resonotew_doc.h"
#include "app/resonotew_view.h"
#include "app/resources.h"
#include "app/stored_option.h"
#include "core/converter.h"
#include "core/settings_store.h"
#include "writers/midi_option_limits.h"

namespace resonote::app {
namespace {

namespace keys = settings_keys;

constexpr int kOverwriteQuestionCode = 2;  // "File already exists: "

}  // namespace

// The result keeps its trailing separator: "/music/song.mid" with "song.mid" is cut at index 7 and
// gives "/music/". An empty name needs its own test because rfind would match it at the end and
// return the whole path.
std::string saveDirectoryOf(const std::string& fullPath, const std::string& fileName) {
    const std::size_t at = fileName.empty() ? std::string::npos : fullPath.rfind(fileName);
    if (at == std::string::npos || at < 1) return text::kNoSaveDir;
    return fullPath.substr(0, at);
}

ProgressBarSink::ProgressBarSink(BackgroundProgress& progress) : progress_(progress) {}

void ProgressBarSink::setTotal(int total) {
    // Thresholds are kept in thousandths of a progress unit so that small totals do not lose the
    // fraction: a total of 30 gives 1500, a step every 1.5 units. Widening before the
    // multiplication keeps large totals from overflowing int.
    stepSize_ = static_cast<std::int64_t>(total) * 1000 / kSteps;
    nextThreshold_ = stepSize_;
    stepsShown_ = 0;
}

void ProgressBarSink::update(int value) {
    // The threshold moves by one step however far the value jumped, so a large jump is caught up
    // over the following reports.
    if (static_cast<std::int64_t>(value) * 1000 >= nextThreshold_) {
        nextThreshold_ += stepSize_;
        progress_.step();
        ++stepsShown_;
    }
}

void ProgressBarSink::done() {
    if (stepsShown_ < kSteps) {
        progress_.step();
        ++stepsShown_;
    }
}

bool ProgressBarSink::cancelled() const { return progress_.cancelRequested(); }

ConversionCommand::ConversionCommand(Desktop& desktop, CResonotewDoc& document, const CResonotewView& view)
    : desktop_(desktop), document_(document), view_(view) {}

void ConversionCommand::run(int outputKind) {
    WaitCursor wait(desktop_);
    SettingsStore& store = desktop_.settings();
    const ConversionSettings settings = conversionSettingsFrom(store, outputKind, view_.secondsToRun());

    // The buttons are disabled without a tune; the command refuses as well.
    Tune& tune = document_.tune();
    if (!tune.ok()) {
        desktop_.messageBox(text::kNotATune, MessageIcon::Error);
        return;
    }

    // Options a MIDI file cannot carry (a timebase of 0, for instance) would
    // give a broken file; they are refused before anything is written.
    if (!settings.isText()) {
        const std::string problem = midi_limits::optionError(settings);
        if (!problem.empty()) {
            desktop_.messageBox(problem, MessageIcon::Error);
            return;
        }
    }

    std::unique_ptr<BackEnd::Converter> converter;
    try {
        // Built inside the try so that errors from construction, configuration and song start all
        // end here, before a path is chosen.
        converter = std::make_unique<BackEnd::Converter>();
        converter->configure(settings);
        converter->initSong(tune, view_.currentSong());
    } catch (const BackEnd::Error& error) {
        desktop_.messageBox(error.message(), MessageIcon::Error);
        return;
    } catch (...) {
        desktop_.messageBox(text::kRuntimeException, MessageIcon::Error);
        return;
    }

    TuneInfo info;
    tune.getInfo(info);
    // Checked again because the tune has been through initSong since the first test; the message
    // now comes from the tune's own status.
    if (!tune.ok()) {
        desktop_.messageBox(info.statusText, MessageIcon::Error);
        return;
    }

    // The song the engine actually started (an out-of-range number falls
    // back to the default song), so the name says what the file holds.
    const int song = info.currentSong != 0 ? info.currentSong : view_.currentSong();
    const std::string fileName = outputFileName(info.dataFileName, song, outputKind);
    const std::string lastSaveDirectory = readText(store, keys::kLastSaveDir);

    std::string outputPath;
    bool overwrite = false;
    if (isOn(store, keys::kAutoSave)) {
        if (lastSaveDirectory == text::kNoSaveDir) {
            // Joined without a separator, so the tune's directory has to bring its own.
            outputPath = info.directory + fileName;
        } else {
            outputPath = lastSaveDirectory;
            if (!outputPath.empty() && outputPath.back() != '/') outputPath += '/';
            outputPath += fileName;
        }
    } else {
        const bool text = outputKind == ConversionSettings::kTextOutput;
        SaveFileRequest request;
        request.proposedName = fileName;
        request.defaultExtension = text ? ".txt" : ".mid";
        request.filter = text ? text::kTextFilter : text::kMidiFilter;
        // The dialog opens where the user saved last, else beside the tune.
        request.initialDirectory = lastSaveDirectory != text::kNoSaveDir ? lastSaveDirectory : info.directory;
        const SaveFileResult chosen = desktop_.saveFileDialog(request);
        if (!chosen.accepted) return;
        // The file goes to the folder and name the user chose; the dialog
        // has already asked about replacing an existing file.
        outputPath = chosen.fullPath;
        overwrite = true;
        // Remembered before the conversion starts, so the folder stays even if the run fails or is
        // cancelled.
        writeText(store, keys::kLastSaveDir, saveDirectoryOf(chosen.fullPath, chosen.fileName));
    }

    const char* status = text::kDone;
    for (;;) {
        desktop_.repaint();
        desktop_.setStatusText(text::kWorking);
        // The range of 100 in steps of 5 has to agree with the 20 steps of ProgressBarSink.
        desktop_.createProgressBar(desktop_.statusTextWidth(text::kWorking) + 10, 0, 100, 5);
        try {
            // The lambda captures locals by reference and the handlers below expect the
            // converter's exceptions here, so this call must not return before the work has ended.
            desktop_.runInBackground([&](BackgroundProgress& progress) {
                ProgressBarSink sink(progress);
                converter->run(outputPath, overwrite, &sink);
            });
            desktop_.removeProgressBar();
            break;
        } catch (const BackEnd::Error& error) {
            // Each pass creates a new bar, so it is removed before a question, a retry or leaving
            // the loop.
            desktop_.removeProgressBar();
            if (error.code() == BackEnd::Error::kCancelled) {
                // The user asked for it: no message, and no file was left.
                status = text::kCancelled;
                break;
            }
            if (error.code() == kOverwriteQuestionCode) {
                const MessageResult answer =
                    desktop_.messageBox(error.message() + text::kOverwrite, MessageIcon::Error, MessageButtons::YesNo);
                if (answer == MessageResult::Yes) {
                    overwrite = true;
                    continue;
                }
                break;
            }
            desktop_.messageBox(error.message(), MessageIcon::Error);
            break;
        } catch (...) {
            desktop_.removeProgressBar();
            desktop_.messageBox(text::kException, MessageIcon::Error);
            break;
        }
    }
    desktop_.setStatusText(status);
    desktop_.repaint();
}

}  // namespace resonote::app
