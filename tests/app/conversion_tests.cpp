// The conversion command: output names, AutoSave, the save dialog, the
// overwrite question, errors and the progress display.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/conversion_command.h"
#include "shell_fixture.h"

namespace app_test {
namespace {

using namespace app;
namespace fs = std::filesystem;

// Reads in binary mode so that MIDI bytes arrive unchanged. A file that cannot be opened gives an
// empty string, so tests that need the file check that it exists or compare its content.
std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The edge cases are a name without a dot, which is kept whole, and a name that starts with its
// only dot, which leaves nothing before "_subtune1".
TEST(OutputNameTest, CutsAtTheLastDotAndAddsTheSong) {
    struct Case {
        const char* dataFile;
        int song;
        int kind;
        const char* expected;
    };
    const Case cases[] = {
        {"Commando.sid", 1, 0, "Commando_subtune1.mid"},
        {"Commando.sid", 12, 1, "Commando_subtune12.txt"},
        {"tune", 1, 0, "tune_subtune1.mid"},
        {".sid", 1, 0, "_subtune1.mid"},
        {"a.b.sid", 3, 7, "a.b_subtune3.mid"},  // every kind but 1 is MIDI
    };
    for (const Case& c : cases) EXPECT_EQ(outputFileName(c.dataFile, c.song, c.kind), c.expected) << c.dataFile;
}

// In "/a/x/b/x" the name also occurs as a folder, so it has to be cut from the end of the path. A
// path with no folder, or one that does not end in the name, gives "-", the value that also stands
// for no remembered folder.
TEST(OutputNameTest, SaveDirectoryIsThePathBeforeTheName) {
    EXPECT_EQ(saveDirectoryOf("/home/u/midi/x_subtune1.mid", "x_subtune1.mid"), "/home/u/midi/");
    EXPECT_EQ(saveDirectoryOf("/a/x/b/x", "x"), "/a/x/b/");
    EXPECT_EQ(saveDirectoryOf("x.mid", "x.mid"), "-");
    EXPECT_EQ(saveDirectoryOf("/a/b.mid", "c.mid"), "-");
}

TEST(ProgressTest, TwentyStepsOverTheTotal) {
    RecordingSettingsStore store;
    ScriptedDesktop desktop(store);
    ScriptedProgress progress(desktop);
    ProgressBarSink sink(progress);
    sink.setTotal(2 * 10);
    // Twenty reports against a total of 20 show one step each, so done() finds the bar full and
    // adds nothing.
    for (int second = 1; second <= 20; ++second) sink.update(second);
    sink.done();
    EXPECT_EQ(sink.stepsShown(), 20);
    // This count has to come before the next two sinks, because they draw on the same desktop and
    // would add their steps to it.
    EXPECT_EQ(desktop.eventsOf(ShownEvent::Kind::ProgressStep).size(), 20u);

    // At most one step per report, and the last one at the end.
    ProgressBarSink coarse(progress);
    coarse.setTotal(100);
    // Half of the total would be ten of the twenty steps, yet a single report moves the bar by
    // one. Two reports therefore give 2, and done() makes it 3.
    coarse.update(50);
    coarse.update(100);
    EXPECT_EQ(coarse.stepsShown(), 2);
    coarse.done();
    EXPECT_EQ(coarse.stepsShown(), 3);

    ProgressBarSink empty(progress);
    // A total of zero must not break the step calculation; done() alone still shows one step.
    empty.setTotal(0);
    empty.done();
    EXPECT_EQ(empty.stepsShown(), 1);
}

// Each test begins with the program already open on a tune of two seconds' running time and with
// an empty event log. AutoSave is not set here, so a test that wants no save dialog calls
// autoSave() first.
class ConversionTest : public ShellTest {
protected:
    void SetUp() override {
        tune = tuneFile("Arpeggio.sid", 2, 2);
        store.writeInteger("Options", "Seconds", 2);
        start(tune);
        // Drops what starting the program logged, so that tests can count events exactly and look
        // at the first and last one.
        desktop.clearEvents();
    }
    // Works after start() because the command looks at these keys when it is clicked. With the
    // default "-" the output goes beside the tune; a real folder must end in a slash, since the
    // file name is joined straight onto it.
    void autoSave(const std::string& lastSaveDir = "-") {
        store.writeInteger("Options", "AutoSave", 1);
        store.writeText("Settings", "Last_Save_Dir", lastSaveDir);
    }

    std::string tune;
};

// Follows one undisturbed run from click to finish: the file, the silent desktop, the status
// texts, the life of the progress bar and the wait cursor around it all.
TEST_F(ConversionTest, AutoSaveWritesBesideTheTune) {
    autoSave();
    // The click returns only when the run is over, so the checks can follow without waiting.
    form().click(kIdcCreateMidi);
    const std::string output = folder / "Arpeggio_subtune2.mid";
    ASSERT_TRUE(fs::exists(output));
    // "MThd" is the identifier that opens a Standard MIDI File, so this tells real output from an
    // empty or text file.
    EXPECT_EQ(contentsOf(output).substr(0, 4), "MThd");
    // The streamed front() is evaluated only when the check fails, and then the list has at least
    // one message.
    EXPECT_TRUE(desktop.messages().empty()) << desktop.messages().front();
    EXPECT_TRUE(desktop.eventsOf(ShownEvent::Kind::SaveDialog).empty());
    // AutoSave uses the remembered folder but does not change it; only the save dialog does.
    EXPECT_EQ(store.readText("Settings", "Last_Save_Dir", ""), "-");

    // What the status bar showed, in order.
    std::vector<std::string> status;
    for (const ShownEvent& e : desktop.eventsOf(ShownEvent::Kind::StatusText)) status.push_back(e.text);
    EXPECT_EQ(status, (std::vector<std::string>{"Working...", "Done"}));
    const std::vector<ShownEvent> created = desktop.eventsOf(ShownEvent::Kind::ProgressCreate);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].number, desktop.statusTextWidth("Working...") + 10);
    // One step per reported second at most, one more at the end, never
    // more than 20.
    const std::size_t steps = desktop.eventsOf(ShownEvent::Kind::ProgressStep).size();
    EXPECT_GE(steps, 2u);
    EXPECT_LE(steps, 20u);
    EXPECT_EQ(desktop.eventsOf(ShownEvent::Kind::ProgressRemove).size(), 1u);
    EXPECT_FALSE(desktop.progressBarShown());
    EXPECT_EQ(desktop.waitCursorDepth(), 0);
    // The wait cursor encloses everything else the command shows, which is why it must be the very
    // first and the very last event.
    EXPECT_EQ(desktop.events().front().kind, ShownEvent::Kind::WaitCursorOn);
    EXPECT_EQ(desktop.events().back().kind, ShownEvent::Kind::WaitCursorOff);
}

// The second check matters as much as the first: the file must go to the remembered folder instead
// of the tune's, not to both.
TEST_F(ConversionTest, AutoSaveUsesTheRememberedFolder) {
    const fs::path saved = folder.path() / "saved";
    fs::create_directory(saved);
    autoSave(saved.string() + "/");
    form().click(kIdcCreateText);
    EXPECT_TRUE(fs::exists(saved / "Arpeggio_subtune2.txt"));
    EXPECT_FALSE(fs::exists(folder / "Arpeggio_subtune2.txt"));
}

TEST_F(ConversionTest, ExistingFileAsksAndNoKeepsIt) {
    autoSave();
    const std::string output = folder / "Arpeggio_subtune2.mid";
    writeFile(output, std::string("keep me"));
    // The answer has to be queued before the click, because the question comes up while the click
    // is still being handled.
    desktop.answerMessage(MessageResult::No);
    form().click(kIdcCreateMidi);
    const std::vector<ShownEvent> boxes = desktop.eventsOf(ShownEvent::Kind::Message);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "File already exists: " + output + "\nOverwrite?");
    EXPECT_EQ(boxes[0].icon, MessageIcon::Error);
    EXPECT_EQ(boxes[0].buttons, MessageButtons::YesNo);
    // Compares the content and not just the existence, since a replaced file would exist too.
    // Declining is a normal ending, so the status below is "Done" and not "Cancelled".
    EXPECT_EQ(contentsOf(output), "keep me");
    EXPECT_EQ(desktop.statusText(), "Done");
}

TEST_F(ConversionTest, ExistingFileAsksAndYesReplacesIt) {
    autoSave();
    const std::string output = folder / "Arpeggio_subtune2.mid";
    writeFile(output, std::string("old"));
    desktop.answerMessage(MessageResult::Yes);
    form().click(kIdcCreateMidi);
    // One question covers the whole command: the run that follows the Yes does not ask about the
    // same file again.
    EXPECT_EQ(desktop.messages().size(), 1u);
    EXPECT_EQ(contentsOf(output).substr(0, 4), "MThd");
    // Two runs, each with its own progress bar.
    EXPECT_EQ(desktop.eventsOf(ShownEvent::Kind::ProgressCreate).size(), 2u);
    EXPECT_EQ(desktop.eventsOf(ShownEvent::Kind::ProgressRemove).size(), 2u);
}

// AutoSave is off here, so the command asks for the place. The proposed name is the one AutoSave
// would have used, and the folder of the chosen file is remembered for later.
TEST_F(ConversionTest, SaveDialogPutsTheFileWhereTheUserChose) {
    const fs::path chosenFolder = folder.path() / "chosen";
    fs::create_directory(chosenFolder);
    const std::string chosen = (chosenFolder / "my name.txt").string();
    // The answer holds the acceptance, the full path and the bare name. The name has to be the end
    // of the path, because the remembered folder is what is left when it is cut off.
    desktop.answerSave({true, chosen, "my name.txt"});
    form().click(kIdcCreateText);
    const std::vector<ShownEvent> dialogs = desktop.eventsOf(ShownEvent::Kind::SaveDialog);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, "Arpeggio_subtune2.txt");
    EXPECT_EQ(dialogs[0].defaultExtension, ".txt");
    // The filter is a chain of label and pattern pairs separated by '|', with '||' closing the
    // list.
    EXPECT_EQ(dialogs[0].filter, "(Text files) *.txt|*.txt|(All files) *.*|*.*||");
    ASSERT_TRUE(fs::exists(chosen));
    EXPECT_FALSE(contentsOf(chosen).empty());
    EXPECT_EQ(store.readText("Settings", "Last_Save_Dir", ""), chosenFolder.string() + "/");
    EXPECT_TRUE(desktop.messages().empty());
}

TEST_F(ConversionTest, SaveDialogReplacesWithoutAskingAgain) {
    const std::string chosen = folder / "out.mid";
    writeFile(chosen, std::string("old"));
    desktop.answerSave({true, chosen, "out.mid"});
    form().click(kIdcCreateMidi);
    EXPECT_EQ(desktop.eventsOf(ShownEvent::Kind::SaveDialog).front().filter,
              "(MIDI files) *.mid|*.mid|(All files) *.*|*.*||");
    // Choosing an existing file in the dialog already settles the replacement, so the question
    // that AutoSave needs must not follow.
    EXPECT_TRUE(desktop.messages().empty());
    EXPECT_EQ(contentsOf(chosen).substr(0, 4), "MThd");
}

TEST_F(ConversionTest, CancelledSaveDialogWritesNothing) {
    store.writeText("Settings", "Last_Save_Dir", "/somewhere/");
    // An empty answer is a cancelled dialog.
    desktop.answerSave({});
    form().click(kIdcCreateMidi);
    EXPECT_FALSE(fs::exists(folder / "Arpeggio_subtune2.mid"));
    EXPECT_EQ(store.readText("Settings", "Last_Save_Dir", ""), "/somewhere/");
    // Not even "Working..." appears, because the command gives up before the run begins. The
    // remembered folder also keeps its value.
    EXPECT_TRUE(desktop.eventsOf(ShownEvent::Kind::StatusText).empty());
    EXPECT_EQ(desktop.waitCursorDepth(), 0);
}

// None of the parent folders exists, so creating the output fails. The message names the full path
// and the system's reason, and the status bar still returns to "Done".
TEST_F(ConversionTest, AFolderThatCannotBeWrittenIsReported) {
    const std::string missing = (folder.path() / "no" / "such" / "folder").string() + "/";
    autoSave(missing);
    form().click(kIdcCreateMidi);
    EXPECT_EQ(desktop.messages(), std::vector<std::string>{"Could not create file: " + missing +
                                                           "Arpeggio_subtune2.mid: No such file or directory"});
    EXPECT_EQ(desktop.statusText(), "Done");
}

// The names in the folder, so a test sees stray temporary files too.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no fixed order, so they are sorted to be
    // comparable with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// Reduces the log to its kinds, so a test can search it and look at the neighbours of an event by
// position.
std::vector<ShownEvent::Kind> kindsOf(const std::vector<ShownEvent>& events) {
    std::vector<ShownEvent::Kind> kinds;
    for (const ShownEvent& e : events) kinds.push_back(e.kind);
    return kinds;
}

TEST_F(ConversionTest, TheRunGoesToTheWorkerAndItsStepsAreShown) {
    autoSave();
    form().click(kIdcCreateMidi);
    ASSERT_TRUE(fs::exists(folder / "Arpeggio_subtune2.mid"));
    const std::vector<ShownEvent::Kind> kinds = kindsOf(desktop.events());
    const auto start = std::find(kinds.begin(), kinds.end(), ShownEvent::Kind::BackgroundStart);
    const auto end = std::find(kinds.begin(), kinds.end(), ShownEvent::Kind::BackgroundEnd);
    // Both positions must be real before the checks below step to the event before the start and
    // the one after the end.
    ASSERT_NE(start, kinds.end());
    ASSERT_NE(end, kinds.end());
    // The bar exists before the run, every step belongs to it, then it goes.
    EXPECT_EQ(*(start - 1), ShownEvent::Kind::ProgressCreate);
    // Counts only between the start and the end of the background work, so a step shown outside
    // that span would not help to pass.
    EXPECT_GE(std::count(start, end, ShownEvent::Kind::ProgressStep), 2);
    EXPECT_EQ(*(end + 1), ShownEvent::Kind::ProgressRemove);
    // An empty text marks a run that finished; a cancelled one leaves "cancelled" here.
    EXPECT_EQ(desktop.eventsOf(ShownEvent::Kind::BackgroundEnd).front().text, "");
    EXPECT_EQ(desktop.statusText(), "Done");
}

// Cancel at any point of the run (before its first report, during the
// first pass, during the second) leaves no file and no temporary file; the
// status bar says so and no message interrupts.
TEST_F(ConversionTest, ACancelledRunLeavesNoFile) {
    autoSave();
    // The fixture's two seconds give too few reports for 12 steps. With 20 seconds each pass fills
    // about half of the twenty steps, so the twelfth falls in the second pass.
    view().setSecondsToRun(20);
    for (const int kind : {0, 1}) {
        for (const int steps : {0, 1, 12}) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", cancelled after " + std::to_string(steps));
            // The counts below are for one run, so each round starts with an empty log.
            desktop.clearEvents();
            desktop.cancelAfterSteps(steps);
            form().click(kind == 0 ? kIdcCreateMidi : kIdcCreateText);
            EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"Arpeggio.sid"});
            EXPECT_TRUE(desktop.messages().empty()) << desktop.messages().front();
            ASSERT_EQ(desktop.eventsOf(ShownEvent::Kind::BackgroundEnd).size(), 1u);
            EXPECT_EQ(desktop.eventsOf(ShownEvent::Kind::BackgroundEnd).front().text, "cancelled");
            // The count is exact: a cancelled run does not get the closing step that a finished
            // one shows.
            EXPECT_EQ(static_cast<int>(desktop.eventsOf(ShownEvent::Kind::ProgressStep).size()), steps);
            EXPECT_EQ(desktop.statusText(), "Cancelled");
            EXPECT_FALSE(desktop.progressBarShown());
            EXPECT_EQ(desktop.waitCursorDepth(), 0);
        }
    }
    // The next run is not cancelled.
    desktop.clearEvents();
    // No new cancel request is made, so this also shows that the previous one does not carry over.
    form().click(kIdcCreateText);
    EXPECT_TRUE(fs::exists(folder / "Arpeggio_subtune2.txt"));
    EXPECT_EQ(desktop.statusText(), "Done");
}

// A cancelled replacement keeps the file that was there.
TEST_F(ConversionTest, ACancelledReplacementKeepsTheOldFile) {
    autoSave();
    const std::string output = folder / "Arpeggio_subtune2.mid";
    writeFile(output, std::string("old"));
    desktop.answerMessage(MessageResult::Yes);
    desktop.cancelAfterSteps(1);
    form().click(kIdcCreateMidi);
    // The old content must survive whole, so the new output may not touch this file before the run
    // has finished. The listing below shows that nothing else is left behind.
    EXPECT_EQ(contentsOf(output), "old");
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"Arpeggio.sid", "Arpeggio_subtune2.mid"}));
    EXPECT_EQ(desktop.statusText(), "Cancelled");
}

TEST_F(ConversionTest, ANonTuneNeverReachesTheConverter) {
    // A failed open keeps the loaded tune, so the program starts on the
    // non-tune to have none.
    ScriptedDesktop empty(store);
    CResonotewApp started(empty);
    // This desktop and program are separate from the fixture's and share only its store, so the
    // tune loaded in SetUp plays no part.
    started.initInstance(writeFile(folder.path() / "junk.bin", std::string("junk")).string());
    // Whatever the failed open reported is dropped, which leaves the command's own refusal as the
    // only message.
    empty.clearEvents();
    started.view().onCreateMidiFile();  // the button is disabled; the command still refuses
    EXPECT_EQ(empty.messages(), std::vector<std::string>{"Not a SID tune!"});
    EXPECT_TRUE(empty.eventsOf(ShownEvent::Kind::StatusText).empty());
}

}  // namespace
}  // namespace app_test

namespace app_test {
namespace {

TEST_F(ConversionTest, MidiOptionsAFileCannotCarryAreRefused) {
    autoSave();
    // Written straight into the store, because the options dialog refuses a timebase of 0. The
    // command therefore has to check the stored value itself.
    store.writeText("Options", "PPQ", "0");
    form().click(kIdcCreateMidi);
    // The refusal must come before any output is created, hence one message and no file.
    ASSERT_EQ(desktop.messages().size(), 1u);
    EXPECT_FALSE(fs::exists(folder / "Arpeggio_subtune2.mid"));
    // The text dump does not use them.
    desktop.clearEvents();
    form().click(kIdcCreateText);
    EXPECT_TRUE(desktop.messages().empty());
    EXPECT_TRUE(fs::exists(folder / "Arpeggio_subtune2.txt"));
}

}  // namespace
}  // namespace app_test
