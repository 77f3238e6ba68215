// `resonote convert [OPTIONS] FILE...`: converts songs of tune files into
// MIDI files or, with --text, into SID register dumps.
//
// The options start from the per-user store that the desktop program writes
// (~/.config/MELODEX/Resonotew.ini), or from the built-in defaults with
// --no-settings; --set KEY=VALUE changes any key of the section "Options"
// for this run only. Output files are named as the desktop program names
// them when it saves without asking: the data file's name up to its last
// '.', "_subtune", the song number and ".mid" or ".txt", in the tune's
// folder or in the folder given with -o.
//
// Conversions run in parallel (-j); every conversion has its own Tune and
// Converter, so nothing of the library is shared between threads.
//
// Exit status: 0 when every conversion succeeded, 1 when any failed (each
// failure on stderr with its message), 2 for a usage error.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "cli/songlength_option.h"
#include "core/converter.h"
#include "core/output_file_name.h"
#include "core/setting_values.h"
#include "core/settings_store.h"
#include "settings/qt_settings_store.h"
#include "songlength/song_lengths.h"
#include "songlength/songlength_database.h"
#include "tune/tune.h"
#include "writers/midi_option_limits.h"
#include "writers/output_writer.h"

namespace resonote {

namespace {

struct ConvertOptions {
    std::vector<std::string> files;
    int song = 0;  // 0 = the tune's default song
    bool allSongs = false;
    bool text = false;
    std::string output;
    std::string seconds;  // checked like the stored "Seconds"
    bool secondsGiven = false;
    std::string songlengths;  // song-length database for per-song running times
    bool force = false;
    std::vector<std::string> sets;
    bool generalMidi = false;  // --gm: the same as --set General_MIDI=1, before the other --set
    bool noSettings = false;
    int jobs = 0;  // 0 = one per core
    bool quiet = false;
    bool verbose = false;
};

// One song of one tune to convert into one file.
struct Job {
    std::string file;
    int song = 0;
    std::string outputPath;
    ConversionSettings settings;
};

// The options of this run: a copy of the section "Options" of the base store
// (the user's or the defaults), changed by every --set. A stored value that
// is not allowed is reported with the store's file and replaced by its
// default; a --set value that is not allowed is a usage error.
MemorySettingsStore runOptions(const SettingsStore& base, const std::vector<std::string>& sets) {
    MemorySettingsStore options;
    for (const std::string& message : copyCheckedSettings(base, options, settings_keys::optionKeys()))
        std::cerr << "resonote: " << message << '\n';
    for (const std::string& set : sets) {
        const std::size_t equals = set.find('=');
        if (equals == std::string::npos) throw CLI::ValidationError("--set", "expected KEY=VALUE, got \"" + set + "\"");
        const std::string name = set.substr(0, equals);
        const std::string value = set.substr(equals + 1);
        const SettingKey* key = settings_keys::findOptionKey(name);
        if (key == nullptr) throw CLI::ValidationError("--set", "unknown key \"" + name + "\" of section Options");
        if (const std::string error = settingValueError(*key, value); !error.empty())
            throw CLI::ValidationError("--set", error);
        if (key->kind == SettingKind::Integer)
            options.writeInteger(key->section, key->name, parseStoredInteger(value));
        else
            options.writeText(key->section, key->name, value);
    }
    return options;
}

// Writes lines and a progress bar to the terminal from several threads.
class Console {
public:
    explicit Console(bool progressBar) : progressBar_(progressBar) {}

    void line(std::ostream& stream, const std::string& text) {
        std::lock_guard lock(mutex_);
        clearBar();
        stream << text << '\n';
        stream.flush();
        drawBar();
    }

    void progress(double fraction, std::size_t finished, std::size_t total) {
        std::lock_guard lock(mutex_);
        fraction_ = std::clamp(fraction, 0.0, 1.0);
        finished_ = finished;
        total_ = total;
        drawBar();
    }

    void finish() {
        std::lock_guard lock(mutex_);
        clearBar();
        progressBar_ = false;
    }

private:
    void drawBar() {
        if (!progressBar_ || total_ == 0) return;
        constexpr int width = 30;
        const int filled = static_cast<int>(fraction_ * width);
        std::string bar = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                          std::string(static_cast<std::size_t>(width - filled), '.') + "] ";
        char tail[64];
        std::snprintf(tail, sizeof tail, "%3d%%  %zu/%zu", static_cast<int>(fraction_ * 100), finished_, total_);
        bar += tail;
        std::cerr << bar << std::flush;
        shown_ = true;
    }
    void clearBar() {
        if (!shown_) return;
        std::cerr << "\r\033[K" << std::flush;
        shown_ = false;
    }

    std::mutex mutex_;
    bool progressBar_;
    bool shown_ = false;
    double fraction_ = 0;
    std::size_t finished_ = 0;
    std::size_t total_ = 0;
};

// The progress of one conversion, read by the main thread for the bar.
class JobProgress final : public ProgressSink {
public:
    void setTotal(int total) override { total_ = total; }
    void update(int value) override { value_ = value; }
    void done() override { finished_ = true; }

    double fraction() const {
        if (finished_) return 1.0;
        const int total = total_;
        return total > 0 ? static_cast<double>(value_) / total : 0.0;
    }

private:
    std::atomic<int> total_{0};
    std::atomic<int> value_{0};
    std::atomic<bool> finished_{false};
};

bool convertOne(const Job& job, JobProgress& progress, const ConvertOptions& options, Console& console) {
    Tune tune;
    if (!tune.open(job.file)) {
        console.line(std::cerr, job.file + ": " + tune.statusText());
        return false;
    }
    try {
        BackEnd::Converter converter;
        converter.configure(job.settings);
        converter.initSong(tune, job.song);
        if (!tune.ok()) {
            console.line(std::cerr, job.file + ": " + tune.statusText());
            return false;
        }
        converter.run(job.outputPath, options.force, &progress);
        if (!options.quiet) console.line(std::cout, job.outputPath);
        if (converter.writer() != nullptr) {
            // Said even with -q: a file without notes looks like a failure
            // to whoever opens it.
            const std::string warning = converter.writer()->warningText();
            const char* title = tune.info().title;
            if (!warning.empty())
                console.line(std::cerr,
                             "resonote: warning: " + job.outputPath +
                                 (options.verbose && title != nullptr && *title != 0
                                      ? " (" + std::string(title) + ", song " + std::to_string(job.song) + ")"
                                      : std::string()) +
                                 ": " + warning);
        }
        if (options.verbose && converter.writer() != nullptr) {
            const std::string report = converter.writer()->reportText();
            if (!report.empty())
                console.line(std::cout, report.back() == '\n' ? report.substr(0, report.size() - 1) : report);
        }
        return true;
    } catch (const BackEnd::Error& error) {
        console.line(std::cerr, job.file + ": " + error.message());
    } catch (const std::exception& error) {
        console.line(std::cerr, job.file + ": Exception! (" + error.what() + ")");
    }
    return false;
}

int runConvert(const ConvertOptions& options) {
    // The options of this run, from the user's store unless --no-settings.
    std::unique_ptr<SettingsStore> base;
    if (options.noSettings)
        base = std::make_unique<MemorySettingsStore>();
    else
        base = std::make_unique<QtSettingsStore>();
    std::vector<std::string> sets = options.sets;
    if (options.generalMidi) sets.insert(sets.begin(), std::string(settings_keys::kGeneralMidi.name) + "=1");
    const MemorySettingsStore store = runOptions(*base, sets);
    if (options.secondsGiven)
        if (const std::string problem = valueProblem(settings_keys::kSeconds, options.seconds); !problem.empty())
            throw CLI::ValidationError("--seconds", options.seconds + " " + problem);
    const int seconds =
        options.secondsGiven ? parseStoredInteger(options.seconds) : readInteger(store, settings_keys::kSeconds);
    // Each song runs for its length in the song-length database plus one
    // second: the database named on the command line, else the stored one
    // when its use is switched on. A song it does not know runs for `seconds`.
    SonglengthDatabase database;
    bool useDatabase = false;
    if (!options.songlengths.empty()) {
        if (!loadNamedSonglengthDatabase(database, options.songlengths)) return exitFailure;
        useDatabase = true;
    } else if (readInteger(store, settings_keys::kUseSonglengthDatabase) != 0) {
        const std::string stored = readText(*base, settings_keys::kSonglengthDatabase);
        std::string problem;
        useDatabase = loadSonglengthDatabase(database, stored, problem);
        if (!problem.empty())
            std::cerr << "resonote: warning: " << stored << ": " << problem << " Running for " << seconds
                      << " seconds.\n";
    }
    const int outputKind = options.text ? ConversionSettings::kTextOutput : ConversionSettings::kMidiOutput;
    const ConversionSettings settings = conversionSettingsFrom(store, outputKind, seconds);
    if (!options.text)
        if (const std::string problem = midi_limits::optionError(settings); !problem.empty())
            throw CLI::ValidationError("--set", problem);

    std::error_code error;
    const bool outputIsFolder = !options.output.empty() && std::filesystem::is_directory(options.output, error);

    // Load every tune once to learn its songs and names; each conversion
    // loads its own copy again, so the threads share nothing.
    int status = exitSuccess;
    std::size_t requested = 0;
    std::vector<Job> jobs;
    std::map<std::string, std::string> outputs;  // output path -> file and song
    Console console(!options.quiet && isatty(STDERR_FILENO));
    for (const std::string& file : options.files) {
        Tune tune;
        if (!tune.open(file)) {
            console.line(std::cerr, file + ": " + tune.statusText());
            status = exitFailure;
            continue;
        }
        const TuneInfo& info = tune.info();
        std::vector<int> songs;
        if (options.allSongs)
            for (int song = 1; song <= info.songCount; ++song) songs.push_back(song);
        else
            songs.push_back(tune.selectSong(static_cast<std::uint16_t>(options.song)));  // 0 or too high: the default
        if (!options.allSongs && options.song > info.songCount)
            console.line(std::cerr, "warning: " + file + " has " + std::to_string(info.songCount) +
                                        " songs; converting its default song " + std::to_string(songs.front()));
        requested += songs.size();
        if (!options.output.empty() && !outputIsFolder && requested > 1)
            throw CLI::ValidationError("--output", "a file name takes one tune and one song; give an existing folder");
        for (const int song : songs) {
            Job job{file, song, {}, settings};
            if (useDatabase) {
                const SongLength length = findSongLength(database, tune, song);
                if (length.found)
                    job.settings.seconds = length.seconds + 1;
                else
                    console.line(std::cerr, "warning: " + file + ": song " + std::to_string(song) + ": " +
                                                length.message + " Running for " + std::to_string(seconds) +
                                                " seconds.");
            }
            const std::string name =
                outputFileName(info.dataFileName, song,
                               options.text ? ConversionSettings::kTextOutput : ConversionSettings::kMidiOutput);
            if (outputIsFolder)
                job.outputPath = (std::filesystem::path(options.output) / name).string();
            else if (!options.output.empty())
                job.outputPath = options.output;
            else
                job.outputPath = info.directory + name;
            // Two conversions never write one file. The same song of the same
            // file asked for twice is converted once; another tune whose
            // output would have the same name is a failure.
            std::error_code ignored;
            const std::string source =
                std::filesystem::weakly_canonical(file, ignored).string() + '\n' + std::to_string(song);
            const auto [earlier, isNew] = outputs.emplace(job.outputPath, source);
            if (!isNew) {
                if (earlier->second != source) {
                    console.line(std::cerr, file + ": song " + std::to_string(song) + " not converted: " +
                                                job.outputPath + " is already the output of another tune");
                    status = exitFailure;
                }
                continue;
            }
            jobs.push_back(std::move(job));
        }
    }

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads =
        std::min<std::size_t>(jobs.size(), options.jobs > 0 ? static_cast<std::size_t>(options.jobs) : cores);
    std::vector<JobProgress> progress(jobs.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> anyFailed{false};
    std::mutex finishedMutex;
    std::condition_variable finishedChanged;
    std::size_t finished = 0;
    const auto work = [&] {
        for (std::size_t i; (i = next++) < jobs.size();) {
            if (!convertOne(jobs[i], progress[i], options, console)) anyFailed = true;
            std::lock_guard lock(finishedMutex);
            ++finished;
            finishedChanged.notify_one();
        }
    };
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < threads; ++t) workers.emplace_back(work);
    // The bar is redrawn ten times a second and whenever a file is done.
    for (std::unique_lock lock(finishedMutex); finished < jobs.size();) {
        double sum = 0;
        for (const auto& job : progress) sum += job.fraction();
        console.progress(sum / static_cast<double>(jobs.size()), finished, jobs.size());
        finishedChanged.wait_for(lock, std::chrono::milliseconds(100));
    }
    for (auto& worker : workers) worker.join();
    console.finish();
    return anyFailed ? exitFailure : status;
}

}  // namespace

void addConvertCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<ConvertOptions>();
    CLI::App* convert = app.add_subcommand("convert", "Convert songs of tune files into MIDI files or text dumps");
    convert->add_option("FILE", options->files, "Tune files")->required();
    auto* song = convert->add_option("-s,--song", options->song, "Song number (default: the tune's default song)")
                     ->check(CLI::Range(0, 65535));
    convert->add_flag("--all-songs", options->allSongs, "Convert every song of each tune")->excludes(song);
    convert->add_flag("-t,--text", options->text, "Write the text dump of the SID registers instead of MIDI");
    convert->add_option("-o,--output", options->output,
                        "Output file (one tune and one song) or an existing folder to write into");
    convert->add_option("--seconds", options->seconds,
                        "Running time in seconds (default: the stored \"Seconds\", 180)");
    convert
        ->add_option("--songlengths", options->songlengths,
                     "Song-length database (Songlengths.txt or .md5): run each song for its length + 1 s")
        ->type_name("DATABASE");
    convert->add_flag("-f,--force", options->force, "Replace existing output files");
    convert->add_option("--set", options->sets, "KEY=VALUE: a key of section \"Options\" for this run (repeatable)")
        ->allow_extra_args(false);
    convert->add_flag("--gm", options->generalMidi,
                      "General MIDI file: a track per channel, instruments, drums (same as --set General_MIDI=1)");
    convert->add_flag("--no-settings", options->noSettings, "Ignore the per-user store; use the built-in defaults");
    convert->add_option("-j,--jobs", options->jobs, "Conversions at once (default: one per core)")
        ->check(CLI::PositiveNumber);
    convert->add_flag("-q,--quiet", options->quiet, "No progress bar and no list of the files written");
    convert->add_flag("-v,--verbose", options->verbose,
                      "Show each writer's warnings (MIDI: how often a pitch was beyond the wheel's range)");
    convert->callback([options, convert, &exitStatus] {
        options->secondsGiven = convert->count("--seconds") > 0;
        exitStatus = runConvert(*options);
    });
}

}  // namespace resonote
