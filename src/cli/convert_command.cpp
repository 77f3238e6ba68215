// `resonote convert [OPTIONS] FILE|FOLDER...`: converts songs of tune files
// into MIDI files or, with --text, into SID register dumps.
//
// The options start from the per-user store that the desktop program writes
// (~/.config/MELODEX/Resonotew.ini), or from the built-in defaults with
// --no-settings; --set KEY=VALUE changes any key of the section "Options"
// for this run only (`resonote options` lists them). Output files are named
// as the desktop program names them when it saves without asking: the data
// file's name up to its last '.', "_subtune", the song number and ".mid" or
// ".txt", in the tune's folder or in the folder given with -o.
//
// A folder argument is searched recursively for tunes (tune_inputs.h); files
// in it that are not tunes are passed over (listed with -v). With -o DIR the
// outputs of a folder argument mirror the tree below it. Both halves of a
// pair, and a Sidplayer .str beside its .mus, are one tune, converted once.
// "-" as a FILE is the standard input; "-o -" the standard output.
//
// Conversions run in parallel (-j); every conversion has its own Tune and
// Converter, so nothing of the library is shared between threads. Results
// are reported in the order of the arguments, whatever order they finish
// in, and a summary line ends the run unless -q.
//
// Exit status: 0 when every conversion succeeded (outputs skipped with -n
// and files that are no tunes do not count as failures), 1 when any failed
// (each on stderr with its reason), 2 for a usage error.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "cli/console.h"
#include "cli/huge_page_blocks.h"
#include "cli/interrupt_cleanup.h"
#include "cli/songlength_option.h"
#include "cli/tune_inputs.h"
#include "core/converter.h"
#include "core/ini_settings_store.h"
#include "core/output_file_name.h"
#include "core/setting_values.h"
#include "core/settings_store.h"
#include "songlength/song_lengths.h"
#include "songlength/songlength_database.h"
#include "tune/path_text.h"
#include "tune/tune.h"
#include "writers/midi_option_limits.h"
#include "writers/output_writer.h"

namespace resonote {

namespace {

namespace fs = std::filesystem;

constexpr char kStandardStream[] = "-";
// The name a tune read from the standard input goes by in output names.
constexpr char kStandardInputName[] = "stdin";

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
    bool skipExisting = false;
    bool followLinks = false;
    std::vector<std::string> sets;
    bool generalMidi = false;  // --gm: the same as --set General_MIDI=1, before the other --set
    bool noSettings = false;
    int jobs = 0;  // 0 = one per core
    bool quiet = false;
    bool verbose = false;
};

// Ends the run early with this exit status and message (none when empty).
struct StopRun {
    int status;
    std::string message;
};

// One song of one tune to convert into one file.
struct Job {
    std::string file;  // as named or found; "-" = the standard input
    int song = 0;
    std::string outputPath;  // "-" = the standard output
    ConversionSettings settings;
};

enum class Outcome { written, skipped, failed };

struct JobResult {
    Outcome outcome = Outcome::failed;
    std::vector<std::string> messages;  // for stderr, without "resonote: "
    std::string report;                 // the writer's warnings, with -v
};

// What the command keeps of a loaded tune until its jobs are made.
struct LoadedTune {
    TuneInput input;
    std::string key;  // which tune it is: both halves of a pair have one key
    int songCount = 0;
    int defaultSong = 1;
    std::string directory;
    std::string dataFileName;
    std::vector<SongLength> lengths;  // per song, with a database
};

bool endsWithIgnoringCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && equalsIgnoringCase(text.substr(text.size() - end.size()), end);
}

// The options of this run: a copy of the section "Options" of the base store
// (the user's or the defaults), changed by every --set. A stored value that
// is not allowed is reported with the store's file and replaced by its
// default; a --set value that is not allowed is a usage error.
MemorySettingsStore runOptions(const SettingsStore& base, const std::vector<std::string>& sets, Console& console) {
    MemorySettingsStore options;
    for (const std::string& message : copyCheckedSettings(base, options, settings_keys::optionKeys()))
        console.message(message);
    for (const std::string& set : sets) {
        const std::size_t equals = set.find('=');
        if (equals == std::string::npos) throw CLI::ValidationError("--set", "expected KEY=VALUE, got \"" + set + "\"");
        const std::string name = set.substr(0, equals);
        const std::string value = set.substr(equals + 1);
        const SettingKey* key = settings_keys::findOptionKey(name);
        if (key == nullptr)
            throw CLI::ValidationError("--set",
                                       "unknown key \"" + name + "\" of section Options (see resonote options)");
        if (const std::string error = settingValueError(*key, value); !error.empty())
            throw CLI::ValidationError("--set", error);
        if (key->kind == SettingKind::Integer)
            options.writeInteger(key->section, key->name, parseStoredInteger(value));
        else
            options.writeText(key->section, key->name, value);
    }
    return options;
}

// The progress of one conversion, read by the main thread for the bar.
class JobProgress final : public ProgressSink {
public:
    void setTotal(int total) override { total_ = total; }
    void update(int value) override { value_ = value; }
    void done() override { finished_ = true; }
    void finish() { finished_ = true; }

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

// The whole standard input, read once: a tune of at most Tune::maxFileSize.
std::optional<std::vector<std::uint8_t>> readStandardInput(std::string& problem) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            problem = std::strerror(errno);
            return std::nullopt;
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (bytes.size() > Tune::maxFileSize) break;  // openData declines it
    }
    return bytes;
}

class ConvertRun {
public:
    ConvertRun(const ConvertOptions& options, Console& console) : options_(options), console_(console) {}

    int run();

private:
    void prepareSettings();
    bool openTune(Tune& tune, const std::string& file);
    std::string keyOf(const Tune& tune, const TuneInput& input, bool alone) const;
    void loadTunes(const InputList& inputs);
    void makeJobs();
    void checkOutputs();
    void convertAll();
    JobResult convertOne(const Job& job, JobProgress& progress);
    void report(std::size_t index, const JobResult& result);
    void fail(const std::string& message) {
        console_.message(message);
        ++failed_;
    }

    const ConvertOptions& options_;
    Console& console_;
    ConversionSettings settings_;
    int seconds_ = 0;
    SonglengthDatabase database_;
    bool useDatabase_ = false;
    bool toStandardOutput_ = false;
    bool outputIsFolder_ = false;
    std::optional<std::vector<std::uint8_t>> standardInput_;
    std::vector<LoadedTune> tunes_;
    std::vector<Job> jobs_;
    std::vector<JobResult> results_;
    std::size_t written_ = 0;
    std::size_t skipped_ = 0;
    std::size_t failed_ = 0;
};

void ConvertRun::prepareSettings() {
    // The options of this run, from the user's store unless --no-settings.
    std::unique_ptr<SettingsStore> base;
    if (options_.noSettings)
        base = std::make_unique<MemorySettingsStore>();
    else
        base = std::make_unique<IniSettingsStore>(IniSettingsStore::userStorePath());
    std::vector<std::string> sets = options_.sets;
    if (options_.generalMidi) sets.insert(sets.begin(), std::string(settings_keys::kGeneralMidi.name) + "=1");
    const MemorySettingsStore store = runOptions(*base, sets, console_);
    if (options_.secondsGiven)
        if (const std::string problem = valueProblem(settings_keys::kSeconds, options_.seconds); !problem.empty())
            throw CLI::ValidationError("--seconds", options_.seconds + " " + problem);
    seconds_ =
        options_.secondsGiven ? parseStoredInteger(options_.seconds) : readInteger(store, settings_keys::kSeconds);
    // Each song runs for its length in the song-length database plus one
    // second: the database named on the command line, else the stored one
    // when its use is switched on. A song it does not know runs for `seconds`.
    if (!options_.songlengths.empty()) {
        if (!loadNamedSonglengthDatabase(database_, options_.songlengths)) throw StopRun{exitFailure, {}};
        useDatabase_ = true;
    } else if (readInteger(store, settings_keys::kUseSonglengthDatabase) != 0) {
        const std::string stored = readText(*base, settings_keys::kSonglengthDatabase);
        std::string problem;
        useDatabase_ = loadSonglengthDatabase(database_, stored, problem);
        if (!problem.empty())
            console_.message("warning: " + stored + ": " + problem + " Running for " + std::to_string(seconds_) +
                             " seconds.");
    }
    const int outputKind = options_.text ? ConversionSettings::kTextOutput : ConversionSettings::kMidiOutput;
    settings_ = conversionSettingsFrom(store, outputKind, seconds_);
    if (!options_.text)
        if (const std::string problem = midi_limits::optionError(settings_); !problem.empty())
            throw CLI::ValidationError("--set", problem);
}

bool ConvertRun::openTune(Tune& tune, const std::string& file) {
    if (file != kStandardStream) return tune.open(file);
    return tune.openData(*standardInput_, kStandardInputName);
}

// Which tune a file is: its data file (so both halves of a pair are one),
// and for a Sidplayer .str the .mus beside it, whose stereo half it is.
std::string ConvertRun::keyOf(const Tune& tune, const TuneInput& input, bool alone) const {
    if (input.path == kStandardStream) return kStandardStream;
    // A tune named alone can be the same as no other: its path will do, and
    // resolving it costs a system call per folder on the way.
    if (alone) return input.path;
    std::error_code ignored;
    const fs::path data = fs::path(tune.info().directory + tune.info().dataFileName);
    if (tune.info().needsMusPlayer && endsWithIgnoringCase(tune.info().dataFileName, ".str")) {
        for (const char* extension : {".mus", ".MUS"}) {
            fs::path mus = data;
            mus.replace_extension(extension);
            if (fs::is_regular_file(mus, ignored)) return fs::weakly_canonical(mus, ignored).string();
        }
    }
    return fs::weakly_canonical(data, ignored).string();
}

// Loads every tune once, to learn its songs and names; each conversion
// loads its own copy again, so the threads share nothing.
void ConvertRun::loadTunes(const InputList& inputs) {
    std::map<std::string, std::size_t> known;  // key -> index in tunes_
    for (const TuneInput& input : inputs.inputs) {
        Tune tune;
        if (!openTune(tune, input.path)) {
            if (input.foundInFolder && tune.isNotATune()) {
                ++skipped_;
                if (options_.verbose) console_.message(input.path + ": skipped: not a tune");
            } else {
                fail(input.path + ": " + tune.statusText());
            }
            continue;
        }
        LoadedTune loaded;
        loaded.input = input;
        loaded.key = keyOf(tune, input, inputs.inputs.size() == 1);
        const TuneInfo& info = tune.info();
        loaded.songCount = info.songCount;
        loaded.defaultSong = tune.selectSong(0);
        loaded.directory = info.directory;
        loaded.dataFileName = info.dataFileName;
        if (useDatabase_)
            for (int song = 1; song <= info.songCount; ++song)
                loaded.lengths.push_back(findSongLength(database_, tune, song));

        const auto [earlier, isNew] = known.emplace(loaded.key, tunes_.size());
        if (isNew) {
            tunes_.push_back(std::move(loaded));
            continue;
        }
        // The same tune again: converted once, through the tune's own file
        // when that is one of the two.
        std::error_code ignored;
        LoadedTune& first = tunes_[earlier->second];
        const bool ownFile = fs::weakly_canonical(input.path, ignored).string() == loaded.key;
        if (ownFile && fs::weakly_canonical(first.input.path, ignored).string() != loaded.key) {
            if (options_.verbose) console_.message(first.input.path + ": converted through " + input.path);
            first = std::move(loaded);
        } else if (options_.verbose) {
            console_.message(input.path + ": converted through " + first.input.path);
        }
    }
}

void ConvertRun::makeJobs() {
    std::map<std::string, std::string> outputs;  // output path -> tune key and song
    std::size_t requested = 0;
    for (const LoadedTune& tune : tunes_) {
        std::vector<int> songs;
        if (options_.allSongs) {
            for (int song = 1; song <= tune.songCount; ++song) songs.push_back(song);
        } else if (options_.song == 0) {
            songs.push_back(tune.defaultSong);
        } else if (options_.song <= tune.songCount) {
            songs.push_back(options_.song);
        } else if (tune.input.foundInFolder) {
            // A song number is meant for the tunes that have it.
            ++skipped_;
            if (options_.verbose)
                console_.message(tune.input.path + ": skipped: no song " + std::to_string(options_.song));
            continue;
        } else {
            throw StopRun{exitUsage, tune.input.path + ": there is no song " + std::to_string(options_.song) +
                                         "; the tune has " + std::to_string(tune.songCount)};
        }
        requested += songs.size();
        if (requested > 1 && toStandardOutput_)
            throw CLI::ValidationError("--output", "- (the standard output) takes one tune and one song");
        if (requested > 1 && !options_.output.empty() && !outputIsFolder_)
            throw CLI::ValidationError("--output", "a file name takes one tune and one song; give an existing folder");
        for (const int song : songs) {
            Job job{tune.input.path, song, {}, settings_};
            if (useDatabase_) {
                const SongLength& length = tune.lengths[static_cast<std::size_t>(song - 1)];
                if (length.found)
                    job.settings.seconds = length.seconds + 1;
                else
                    console_.message("warning: " + tune.input.path + ": song " + std::to_string(song) + ": " +
                                     length.message + " Running for " + std::to_string(seconds_) + " seconds.");
            }
            const std::string name = outputFileName(tune.dataFileName, song, settings_.outputKind);
            if (toStandardOutput_)
                job.outputPath = kStandardStream;
            else if (outputIsFolder_)
                job.outputPath = (fs::path(options_.output) / tune.input.treeFolder / name).lexically_normal().string();
            else if (!options_.output.empty())
                job.outputPath = options_.output;
            else
                job.outputPath = tune.directory + name;
            // Two conversions never write one file. The same song of the same
            // tune is converted once; another tune whose output would have
            // the same name is a failure.
            const std::string source = tune.key + '\n' + std::to_string(song);
            const auto [earlier, isNew] = outputs.emplace(job.outputPath, source);
            if (!isNew) {
                if (earlier->second != source)
                    fail(tune.input.path + ": song " + std::to_string(song) + " not converted: " + job.outputPath +
                         " is already the output of another tune");
                continue;
            }
            if (options_.skipExisting && !toStandardOutput_) {
                std::error_code ignored;
                if (fs::exists(fs::symlink_status(job.outputPath, ignored))) {
                    ++skipped_;
                    if (options_.verbose) console_.message(job.outputPath + ": exists; skipped");
                    continue;
                }
            }
            jobs_.push_back(std::move(job));
        }
    }
}

void ConvertRun::checkOutputs() {
    if (!outputIsFolder_ && !toStandardOutput_ && !options_.output.empty()) {
        const bool midiName =
            endsWithIgnoringCase(options_.output, ".mid") || endsWithIgnoringCase(options_.output, ".midi");
        if (options_.text && midiName)
            console_.message("warning: " + options_.output + ": a text dump (--text) goes to a .mid name");
        else if (!options_.text && endsWithIgnoringCase(options_.output, ".txt"))
            console_.message("warning: " + options_.output + ": a MIDI file goes to a .txt name");
    }
}

JobResult ConvertRun::convertOne(const Job& job, JobProgress& progress) {
    JobResult result;
    Tune tune;
    if (!openTune(tune, job.file)) {
        result.messages.push_back(job.file + ": " + tune.statusText());
        return result;
    }
    try {
        if (outputIsFolder_) {
            // The folders of a mirrored tree are made as needed.
            const fs::path folder = fs::path(job.outputPath).parent_path();
            std::error_code error;
            if (!folder.empty() && !fs::is_directory(folder, error) && !fs::create_directories(folder, error) &&
                error) {
                result.messages.push_back(job.file + ": Could not create folder " + folder.string() + ": " +
                                          error.message());
                return result;
            }
        }
        BackEnd::Converter converter;
        converter.configure(job.settings);
        converter.initSong(tune, job.song);
        converter.run(job.outputPath, options_.force, &progress);
        result.outcome = Outcome::written;
        if (converter.writer() != nullptr) {
            // Said even with -q: a file without notes looks like a failure
            // to whoever opens it.
            const std::string warning = converter.writer()->warningText();
            const char* title = tune.info().title;
            if (!warning.empty())
                result.messages.push_back("warning: " + job.outputPath +
                                          (options_.verbose && title != nullptr && *title != 0
                                               ? " (" + std::string(title) + ", song " + std::to_string(job.song) + ")"
                                               : std::string()) +
                                          ": " + warning);
        }
        if (options_.verbose && converter.writer() != nullptr) {
            result.report = converter.writer()->reportText();
            // An RSID tune's machine time: its frames and what was cut off.
            if (const std::string machine = converter.machineReport(); !machine.empty()) {
                if (!result.report.empty() && result.report.back() != '\n') result.report += '\n';
                result.report += machine + '\n';
            }
        }
    } catch (const BackEnd::Error& error) {
        // Created meanwhile by someone else: left alone, as asked.
        if (options_.skipExisting && error.code() == BackEnd::Error::kFileExists)
            result.outcome = Outcome::skipped;
        else
            result.messages.push_back(job.file + ": " + error.message());
    } catch (const std::exception& error) {
        result.messages.push_back(job.file + ": Exception! (" + error.what() + ")");
    }
    return result;
}

// Prints what one job gave; called in the order of the jobs.
void ConvertRun::report(std::size_t index, const JobResult& result) {
    for (const std::string& message : result.messages) console_.message(message);
    switch (result.outcome) {
    case Outcome::written: ++written_; break;
    case Outcome::skipped: ++skipped_; break;
    case Outcome::failed: ++failed_; break;
    }
    if (result.outcome != Outcome::written) return;
    const bool listOnStdout = !toStandardOutput_;
    if (!options_.quiet && listOnStdout) console_.output(jobs_[index].outputPath);
    std::string text = result.report;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.empty()) return;
    if (listOnStdout) {
        console_.output(text);
    } else {
        for (std::size_t start = 0; start <= text.size();) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            console_.message(text.substr(start, end - start));
            start = end + 1;
        }
    }
}

void ConvertRun::convertAll() {
    results_.resize(jobs_.size());
    std::vector<JobProgress> progress(jobs_.size());
    std::vector<char> finishedJobs(jobs_.size(), 0);
    std::atomic<std::size_t> next{0};
    std::mutex finishedMutex;
    std::condition_variable finishedChanged;
    std::size_t finished = 0;
    std::size_t reported = 0;
    const auto work = [&] {
        for (std::size_t i; (i = next++) < jobs_.size();) {
            JobResult result = convertOne(jobs_[i], progress[i]);
            progress[i].finish();
            std::lock_guard lock(finishedMutex);
            results_[i] = std::move(result);
            finishedJobs[i] = 1;
            ++finished;
            // Results go out in the order of the jobs.
            for (; reported < jobs_.size() && finishedJobs[reported]; ++reported) report(reported, results_[reported]);
            finishedChanged.notify_one();
        }
    };
    // The processors are counted only when there is a choice (the count is
    // a file read).
    const std::size_t threads =
        jobs_.size() <= 1 ? jobs_.size()
                          : std::min<std::size_t>(
                                jobs_.size(), options_.jobs > 0 ? static_cast<std::size_t>(options_.jobs)
                                                                : std::max(1u, std::thread::hardware_concurrency()));
    // The total is known from the start; finish() draws 100 % even when
    // every job ends before the first redraw.
    console_.progress(0.0, 0, jobs_.size());
    if (threads <= 1 && !console_.showsProgress()) {
        // One worker and no bar to redraw: the jobs run here. A thread of
        // its own would cost a start, a memory arena of its own (page faults
        // for every allocation) and the hand-over at the end: a fifth of a
        // light tune's whole conversion.
        huge_page_blocks::allowCutting(true);
        work();
        huge_page_blocks::allowCutting(false);
        return;
    }
    // Before the first worker: their mask is inherited.
    handInterruptCleanupToThread();
    // Conversions at once would share the huge-page arena in turns (see
    // huge_page_blocks.h); one worker beside the bar has it to itself.
    huge_page_blocks::allowCutting(threads == 1);
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < threads; ++t) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // carry on with the threads that did start
        }
    }
    if (workers.empty()) work();  // no thread at all: here
    // The bar is redrawn ten times a second and whenever a file is done.
    for (std::unique_lock lock(finishedMutex); finished < jobs_.size();) {
        double sum = 0;
        for (const auto& job : progress) sum += job.fraction();
        console_.progress(sum / static_cast<double>(jobs_.size()), finished, jobs_.size());
        finishedChanged.wait_for(lock, std::chrono::milliseconds(100));
    }
    for (auto& worker : workers) worker.join();
    huge_page_blocks::allowCutting(false);
}

int ConvertRun::run() {
    prepareSettings();
    toStandardOutput_ = options_.output == kStandardStream;
    if (!options_.output.empty() && !toStandardOutput_) {
        // An existing folder, a name ending in '/', or any folder argument
        // (whose tree is mirrored there): a folder, made when missing.
        const bool anyFolder = std::any_of(options_.files.begin(), options_.files.end(), isFolder);
        outputIsFolder_ = isFolder(options_.output) || options_.output.back() == '/' || anyFolder;
        std::error_code error;
        if (outputIsFolder_ && !isFolder(options_.output) && !fs::create_directories(options_.output, error) && error) {
            console_.message(options_.output + ": " + error.message());
            return exitFailure;
        }
    }
    if (std::count(options_.files.begin(), options_.files.end(), kStandardStream) > 0) {
        std::string problem;
        standardInput_ = readStandardInput(problem);
        if (!standardInput_) {
            console_.message("-: " + problem);
            return exitFailure;
        }
    }

    const InputList inputs = expandArguments(options_.files, options_.followLinks);
    for (const std::string& problem : inputs.problems) fail(problem);
    if (options_.verbose)
        for (const std::string& path : inputs.passedOver) console_.message(path + ": skipped: not a regular file");
    skipped_ += inputs.passedOver.size();
    loadTunes(inputs);
    makeJobs();
    checkOutputs();
    convertAll();
    console_.finish();
    if (!options_.quiet) {
        char summary[160];
        std::snprintf(summary, sizeof summary, "%zu %s written, %zu skipped, %zu failed (%.1f s)", written_,
                      written_ == 1 ? "file" : "files", skipped_, failed_, console_.elapsedSeconds());
        console_.message(summary);
    }
    return failed_ > 0 ? exitFailure : exitSuccess;
}

int runConvert(const ConvertOptions& options) {
    installInterruptCleanup();
    const bool toTerminal = isatty(STDERR_FILENO) != 0;
    Console console(!options.quiet && toTerminal);
    try {
        return ConvertRun(options, console).run();
    } catch (const StopRun& stop) {
        console.finish();
        if (!stop.message.empty()) console.message(stop.message);
        return stop.status;
    }
}

}  // namespace

void addConvertCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<ConvertOptions>();
    CLI::App* convert =
        app.add_subcommand("convert",
                           "Convert songs of tune files (or of every tune in folders) into MIDI files or "
                           "text dumps");
    convert->add_option("FILE", options->files, "Tune files or folders to search; - is the standard input")->required();
    auto* song = convert->add_option("-s,--song", options->song, "Song number (default: the tune's default song)")
                     ->check(CLI::Range(0, 65535));
    convert->add_flag("--all-songs", options->allSongs, "Convert every song of each tune")->excludes(song);
    convert->add_flag("-t,--text", options->text, "Write the text dump of the SID registers instead of MIDI");
    convert->add_option("-o,--output", options->output,
                        "Output file (one tune and one song), - for the standard output, or a folder to write into "
                        "(the tree below a folder argument is mirrored there)");
    convert->add_option("--seconds", options->seconds,
                        "Running time in seconds (default: the stored \"Seconds\", 180)");
    convert
        ->add_option("--songlengths", options->songlengths,
                     "Song-length database (Songlengths.txt or .md5): run each song for its length + 1 s")
        ->type_name("DATABASE");
    auto* force = convert->add_flag("-f,--force", options->force, "Replace existing output files");
    convert
        ->add_flag("-n,--skip-existing", options->skipExisting,
                   "Leave existing output files alone and count them as skipped (to resume a run)")
        ->excludes(force);
    convert->add_flag("-L,--follow-links", options->followLinks, "Follow symbolic links to folders when searching");
    convert
        ->add_option("--set", options->sets,
                     "KEY=VALUE: a key of section \"Options\" for this run (repeatable; see resonote options)")
        ->allow_extra_args(false);
    convert->add_flag("--gm", options->generalMidi,
                      "General MIDI file: a track per channel, instruments, drums (same as --set General_MIDI=1)");
    convert->add_flag("--no-settings", options->noSettings, "Ignore the per-user store; use the built-in defaults");
    convert->add_option("-j,--jobs", options->jobs, "Conversions at once (default: one per core)")
        ->check(CLI::Range(1, 1024));
    convert->add_flag("-q,--quiet", options->quiet, "No progress bar, no list of the files written, no summary");
    convert->add_flag("-v,--verbose", options->verbose,
                      "Show each writer's warnings (MIDI: how often a pitch was beyond the wheel's range), the "
                      "files passed over, and for RSID tunes what machine time did (frames, interrupts, handlers "
                      "cut off)");
    convert->footer("Every key of --set and of the settings file, with its range: resonote options");
    convert->callback([options, convert, &exitStatus] {
        options->secondsGiven = convert->count("--seconds") > 0;
        exitStatus = runConvert(*options);
    });
}

}  // namespace resonote
