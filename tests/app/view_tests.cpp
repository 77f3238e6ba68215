// The main form: tune texts, song scroll bar, running time, use-database box,
// opened and dropped files, window title and recent files.
#include <cstdio>

#include "app/main_frame.h"
#include "shell_fixture.h"
#include "songlength/md5.h"
#include "tune/path_text.h"
#include "tune/tune.h"

namespace app_test {
namespace {

using app::ScrollCode;
using app::ShownEvent;
using namespace app;

// Works out the key of a tune's database line: an MD5 over what computeFingerprint feeds it, as
// lower-case hex. The function returns a value, so it can use EXPECT but not ASSERT; if the open
// fails, it carries on and still returns a string.
std::string fingerprintOf(const std::string& path) {
    Tune tune;
    EXPECT_TRUE(tune.open(path));
    Md5 md5;
    tune.computeFingerprint(md5);
    md5.finalize();
    std::string hex;
    for (std::uint8_t byte : md5.digest()) {
        // Two hex digits and the closing null. %02x keeps the leading zero, so byte 10 gives "0a"
        // and the text stays two characters a byte.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

// The form without a tune, checked after a plain start and after a start with a bad file. Songs
// count from 1 even here, so the bar's range is 1 to 1. The two create buttons are off, but the
// database box can still be ticked.
void expectEmptyForm(ScriptedWindow& w) {
    EXPECT_EQ(w.text(kIdcTitle), "<?>");
    EXPECT_EQ(w.text(kIdcAuthor), "<?>");
    EXPECT_EQ(w.text(kIdcCopyright), "<?>");
    EXPECT_EQ(w.text(kIdcLowestSong), "1");
    EXPECT_EQ(w.text(kIdcHighestSong), "1");
    EXPECT_EQ(w.text(kIdcSong), "Song: 1");
    EXPECT_EQ(w.text(kIdcSeconds), "Seconds: 0");
    EXPECT_EQ(w.scrollInfo(kIdcSongScroll).minimum, 1);
    EXPECT_EQ(w.scrollInfo(kIdcSongScroll).maximum, 1);
    EXPECT_EQ(w.scrollInfo(kIdcSongScroll).position, 1);
    EXPECT_FALSE(w.isEnabled(kIdcCreateMidi));
    EXPECT_FALSE(w.isEnabled(kIdcCreateText));
    EXPECT_TRUE(w.isEnabled(kIdcUseDatabase));
}

// No file is given to start(), so the title falls back to "Untitled" and no message may appear.
TEST_F(ShellTest, StartsEmptyWithUntitledWindow) {
    start();
    expectEmptyForm(form());
    EXPECT_EQ(desktop.windowTitle(), "Untitled - Resonote");
    EXPECT_EQ(desktop.statusText(), "Ready");
    EXPECT_TRUE(desktop.messages().empty());
}

// The tune has three songs and starts at the second, so the highest song and the current song
// differ and cannot be mixed up in the checks.
TEST_F(ShellTest, OpensTheCommandLineFile) {
    start(tuneFile("first.sid", 3, 2, "Arpeggio", "Someone", "1987 Somebody"));
    ScriptedWindow& w = form();
    EXPECT_EQ(w.text(kIdcTitle), "Arpeggio");
    EXPECT_EQ(w.text(kIdcAuthor), "Someone");
    EXPECT_EQ(w.text(kIdcCopyright), "1987 Somebody");
    EXPECT_EQ(w.text(kIdcHighestSong), "3");
    EXPECT_EQ(w.text(kIdcSong), "Song: 2");
    // The time of the "Seconds" setting, as no database is in use. It is shown as it is, while a
    // database time gets one second added.
    EXPECT_EQ(w.text(kIdcSeconds), "Seconds: 180");
    EXPECT_EQ(w.scrollInfo(kIdcSongScroll).maximum, 3);
    EXPECT_EQ(w.scrollInfo(kIdcSongScroll).position, 2);
    EXPECT_TRUE(w.isEnabled(kIdcCreateMidi));
    EXPECT_TRUE(w.isEnabled(kIdcCreateText));
    EXPECT_EQ(view().currentSong(), 2);
    EXPECT_EQ(desktop.windowTitle(), "first.sid - Resonote");
    EXPECT_EQ(application->recentFiles(), std::vector<std::string>{folder / "first.sid"});
}

// The bar and the song line look the same here as on the empty form. The enabled button is what
// shows that a tune is loaded.
TEST_F(ShellTest, OneSongTuneHasARangeOfOne) {
    start(tuneFile("one.sid"));
    EXPECT_EQ(form().scrollInfo(kIdcSongScroll).minimum, 1);
    EXPECT_EQ(form().scrollInfo(kIdcSongScroll).maximum, 1);
    EXPECT_EQ(form().text(kIdcSong), "Song: 1");
    EXPECT_TRUE(form().isEnabled(kIdcCreateMidi));
}

// A tune for two SIDs (a version 3 header naming a second SID at $D420) and
// an RSID tune show like any other; the song line names the SIDs.
TEST_F(ShellTest, MultiSidAndRsidTunesShowLikeAnyOther) {
    std::vector<std::uint8_t> twoSids = psidTune(2, 1, "Stereo", "Someone", "2026");
    twoSids[5] = 3;       // version 3
    twoSids[122] = 0x42;  // second SID at $D420
    start(writeFile(folder.path() / "stereo.sid", twoSids).string());
    EXPECT_EQ(form().text(kIdcTitle), "Stereo");
    EXPECT_EQ(form().text(kIdcSong), "Song: 1 (2 SIDs)");
    // The song line is written anew for each song, so the count of SIDs has to be there after a
    // scroll as well as after the open.
    form().scroll(kIdcSongScroll, ScrollCode::LineRight);
    EXPECT_EQ(form().text(kIdcSong), "Song: 2 (2 SIDs)");
    EXPECT_TRUE(form().isEnabled(kIdcCreateMidi));

    std::vector<std::uint8_t> real = psidTune(1, 1, "Real", "Someone", "2026");
    // Replaces the four letters at the start of the header, which mark the file as RSID instead of
    // PSID.
    std::copy_n("RSID", 4, real.begin());
    real[12] = real[13] = 0;  // no play address
    // Opened over the two-SID tune, so the checks below also show that "(2 SIDs)" does not stay
    // behind.
    open(writeFile(folder.path() / "real.sid", real).string());
    EXPECT_EQ(form().text(kIdcTitle), "Real");
    EXPECT_EQ(form().text(kIdcSong), "Song: 1");
    EXPECT_TRUE(form().isEnabled(kIdcCreateText));
}

// A failed open changes nothing but shows why, with the file's name: the
// tune, the form, the song, the title and the recent files stay.
TEST_F(ShellTest, ANonTuneAfterATuneKeepsTheTuneAndTheWindow) {
    // Starts at song 1 and is moved to song 2 below. A failed open that reset the song to the
    // default would therefore show up as song 1.
    const std::string tune = tuneFile("tune.sid", 4, 1, "Kept");
    start(tune);
    form().scroll(kIdcSongScroll, ScrollCode::LineRight);
    // Drops what the start and the scroll stored, so that the check at the end of the loop sees
    // only writes made by the failed opens.
    store.writes.clear();
    const std::string junk = writeFile(folder.path() / "notes.txt", std::string("hello")).string();
    // Two ways to fail: a file that is there but holds no tune, and a file that is not there.
    for (const std::string& bad : {junk, folder / "missing.sid"}) {
        SCOPED_TRACE(bad);
        // Without this the second round would count the first round's message too.
        desktop.clearEvents();
        open(bad);
        // An ASSERT, because the next line reads element 0 and must not run on an empty list.
        ASSERT_EQ(desktop.messages().size(), 1u);
        const std::string message = desktop.messages()[0];
        // rfind with position 0 can match only at the start, so a result of 0 means that the
        // message begins with this text.
        EXPECT_EQ(message.rfind("Not a SID tune!\n", 0), 0u) << message;
        // The name appears without its folder, followed by the reason.
        EXPECT_NE(message.find(std::string(fileNamePart(bad)) + ": ERROR: "), std::string::npos) << message;
        EXPECT_EQ(desktop.eventsOf(ShownEvent::Kind::Message).front().icon, MessageIcon::Error);
        EXPECT_EQ(form().text(kIdcTitle), "Kept");
        EXPECT_EQ(form().text(kIdcSong), "Song: 2");
        EXPECT_EQ(view().currentSong(), 2);
        EXPECT_TRUE(form().isEnabled(kIdcCreateMidi));
        EXPECT_EQ(desktop.windowTitle(), "tune.sid - Resonote");
        EXPECT_EQ(application->recentFiles(), std::vector<std::string>{tune});
        EXPECT_TRUE(store.writes.empty());
    }
}

// The same message as for a failed open later on, but with no earlier tune to keep: the form stays
// empty and the bad file does not enter the recent files.
TEST_F(ShellTest, ANonTuneOnTheCommandLineLeavesTheEmptyForm) {
    start(writeFile(folder.path() / "notes.txt", std::string("hello")).string());
    ASSERT_EQ(desktop.messages().size(), 1u);
    EXPECT_EQ(desktop.messages()[0].rfind("Not a SID tune!\nnotes.txt: ", 0), 0u) << desktop.messages()[0];
    expectEmptyForm(form());
    EXPECT_EQ(desktop.windowTitle(), "Untitled - Resonote");
    EXPECT_TRUE(application->recentFiles().empty());
}

// A MUS file has five text lines and no title, author or copyright fields:
// the first three lines take the fields' places, all five are their tool
// tip; a PSID tune opened next shows its own fields and no tool tip.
TEST_F(ShellTest, AMusTuneShowsItsTextLines) {
    // A PSID tune comes first to show that the tool tip is empty before the MUS file sets it. The
    // last part of the test shows that it is cleared again.
    start(tuneFile("psid.sid", 1, 1, "Psid title", "Psid author", "Psid released"));
    EXPECT_EQ(form().toolTip(kIdcTitle), "");
    open(writeFile(folder.path() / "song.mus", musTune({"FIRST", "SECOND", "THIRD", "FOURTH", "FIFTH"})).string());
    // The text after << is evaluated only when the check fails, that is, when there is a message.
    // front() is therefore not called on an empty list.
    EXPECT_TRUE(desktop.messages().empty()) << desktop.messages().front();
    EXPECT_EQ(form().text(kIdcTitle), "FIRST");
    EXPECT_EQ(form().text(kIdcAuthor), "SECOND");
    EXPECT_EQ(form().text(kIdcCopyright), "THIRD");
    // Each of the three places carries all five lines, so the fourth and fifth, which have no
    // place of their own, can be read from any of them.
    for (int place : {kIdcTitle, kIdcAuthor, kIdcCopyright})
        EXPECT_EQ(form().toolTip(place), "FIRST\nSECOND\nTHIRD\nFOURTH\nFIFTH") << place;
    EXPECT_TRUE(form().isEnabled(kIdcCreateMidi));
    EXPECT_EQ(desktop.windowTitle(), "song.mus - Resonote");

    open(tuneFile("next.sid", 1, 1, "Next title", "Next author", "Next released"));
    EXPECT_EQ(form().text(kIdcTitle), "Next title");
    EXPECT_EQ(form().text(kIdcCopyright), "Next released");
    EXPECT_EQ(form().toolTip(kIdcTitle), "");
}

// Walks the bar of a five-song tune through the scroll codes, starting at song 3. A page moves by
// one song just as a line does, and a step beyond either end stays at song 1 or 5.
TEST_F(ShellTest, ScrollCodesMoveTheSong) {
    start(tuneFile("five.sid", 5, 3));
    struct Case {
        ScrollCode code;
        // The position handed over with the code. It counts for the two thumb codes only:
        // EndScroll passes 5 in the last case and the song stays 2.
        int reported;
        int expected;
    };
    // Each step starts where the previous one left the bar.
    const Case cases[] = {
        {ScrollCode::LineLeft, 0, 2},      {ScrollCode::LineLeft, 0, 1},  {ScrollCode::LineLeft, 0, 1},
        {ScrollCode::LineRight, 0, 2},     {ScrollCode::PageRight, 0, 3}, {ScrollCode::Right, 0, 5},
        {ScrollCode::LineRight, 0, 5},     {ScrollCode::PageRight, 0, 5}, {ScrollCode::PageLeft, 0, 4},
        {ScrollCode::Left, 0, 1},          {ScrollCode::PageLeft, 0, 1},  {ScrollCode::ThumbTrack, 4, 4},
        {ScrollCode::ThumbPosition, 2, 2}, {ScrollCode::EndScroll, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        // Stops at the first scroll that is not handled. The cases build on each other, so the
        // later ones would fail for no reason of their own.
        ASSERT_TRUE(form().scroll(kIdcSongScroll, c.code, c.reported));
        // The bar, the song line and the view's own song number must agree after each step.
        EXPECT_EQ(form().scrollInfo(kIdcSongScroll).position, c.expected);
        EXPECT_EQ(form().text(kIdcSong), "Song: " + std::to_string(c.expected));
        EXPECT_EQ(view().currentSong(), c.expected);
    }
}

// The first tune is left at song 5, which would be a valid song in the six-song tune too. Getting
// 4 shows that the song is not carried over.
TEST_F(ShellTest, OpeningATuneStartsAtItsDefaultSong) {
    start(tuneFile("a.sid", 5, 1));
    form().scroll(kIdcSongScroll, ScrollCode::Right);
    open(tuneFile("b.sid", 6, 4));
    EXPECT_EQ(view().currentSong(), 4);
}

TEST_F(ShellTest, ADroppedFileStartsAtItsDefaultSongAndNamesTheTitle) {
    start(tuneFile("a.sid", 9, 1));
    form().scroll(kIdcSongScroll, ScrollCode::Right);
    // Song 9 does not exist in the two-song tune dropped next, so keeping the old number would
    // leave the song out of range.
    ASSERT_EQ(view().currentSong(), 9);
    // Of several dropped files the first is shown. The second name has no file behind it, and the
    // title and texts checked below are those of b.sid.
    desktop.dropFiles({tuneFile("b.sid", 2, 2, "Dropped"), folder / "ignored.sid"});
    EXPECT_EQ(view().currentSong(), 2);
    EXPECT_EQ(form().text(kIdcTitle), "Dropped");
    EXPECT_EQ(form().text(kIdcSong), "Song: 2");
    // The title names the tune shown; the recent files are those opened
    // from the menu.
    EXPECT_EQ(desktop.windowTitle(), "b.sid - Resonote");
    // The one entry comes from the file given to start(); the drop added none.
    EXPECT_EQ(application->recentFiles().size(), 1u);

    // A dropped file that is not a tune changes nothing.
    desktop.clearEvents();
    // Goes through the drop path with a text file: one message, and the tune shown before stays.
    desktop.dropFiles({writeFile(folder.path() / "c.txt", std::string("text")).string()});
    EXPECT_EQ(desktop.messages().size(), 1u);
    EXPECT_EQ(desktop.windowTitle(), "b.sid - Resonote");
    EXPECT_EQ(form().text(kIdcTitle), "Dropped");
}

// Opens ten different files and then 5.sid again. After ten the list runs from 10 down to 3, as 1
// and 2 have fallen off. Opening 5.sid again moves it to the front without a second entry, so
// 3.sid stays last.
TEST_F(ShellTest, RecentFilesKeepEightNewestFirst) {
    start();
    for (const char* name :
         {"1.sid", "2.sid", "3.sid", "4.sid", "5.sid", "6.sid", "7.sid", "8.sid", "9.sid", "10.sid", "5.sid"})
        open(tuneFile(name));
    const std::vector<std::string> expected = {folder / "5.sid", folder / "10.sid", folder / "9.sid", folder / "8.sid",
                                               folder / "7.sid", folder / "6.sid",  folder / "4.sid", folder / "3.sid"};
    EXPECT_EQ(application->recentFiles(), expected);
    // The desktop holds its own copy of the list for the menu, which must be brought up to date
    // along with the application's.
    EXPECT_EQ(desktop.recentFiles(), expected);
    // The stored entries are numbered from 1, with the newest in File1.
    EXPECT_EQ(store.readText("Recent File List", "File1", ""), folder / "5.sid");
    EXPECT_EQ(store.readText("Recent File List", "File8", ""), folder / "3.sid");

    // The list survives a restart and its entries open their files, the
    // last one too.
    ScriptedDesktop second(store);
    // A second application on the same settings store stands in for a restart. Only what was
    // stored can reach it.
    CResonotewApp restarted(second);
    restarted.initInstance("");
    EXPECT_EQ(second.recentFiles(), expected);
    // The command numbers follow the list from kIdFileMru1, so +2 is the third entry, 9.sid.
    // Opening it moves it to the front, which shifts 5.sid and 10.sid down but leaves the eighth
    // entry where it was.
    second.command(kIdFileMru1 + 2);
    EXPECT_EQ(second.windowTitle(), "9.sid - Resonote");
    // The eighth and last entry is still 3.sid, as a move from third to first place does not touch
    // the places after the third.
    second.command(kIdFileMru1 + 7);
    EXPECT_EQ(second.windowTitle(), "3.sid - Resonote");
    EXPECT_EQ(second.recentFiles().front(), folder / "3.sid");
}

// An entry whose file has gone is offered for removal; it does not move to
// the top, and the tune shown stays.
TEST_F(ShellTest, AMissingRecentFileIsOfferedForRemoval) {
    const std::string kept = tuneFile("kept.sid", 1, 1, "Kept");
    const std::string gone = tuneFile("gone.sid");
    start();
    // Opened before kept.sid, so it ends up as the second entry, the one that kIdFileMru1 + 1
    // picks below.
    open(gone);
    open(kept);
    std::filesystem::remove(gone);
    const std::vector<std::string> both = {kept, gone};
    ASSERT_EQ(application->recentFiles(), both);

    desktop.clearEvents();
    // The answer has to be lined up before the command, because the question is asked and answered
    // while the command runs.
    desktop.answerMessage(MessageResult::No);
    desktop.command(kIdFileMru1 + 1);
    const std::vector<ShownEvent> asked = desktop.eventsOf(ShownEvent::Kind::Message);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "This file no longer exists:\n" + gone + "\n\nRemove it from the recent files?");
    EXPECT_EQ(asked[0].buttons, MessageButtons::YesNo);
    // Answering No leaves the list as it was, with the missing file still in second place.
    EXPECT_EQ(application->recentFiles(), both);
    EXPECT_EQ(form().text(kIdcTitle), "Kept");
    EXPECT_EQ(desktop.windowTitle(), "kept.sid - Resonote");

    // The same entry is picked again, which works only because the No above kept it. This time it
    // goes.
    desktop.answerMessage(MessageResult::Yes);
    desktop.command(kIdFileMru1 + 1);
    EXPECT_EQ(application->recentFiles(), std::vector<std::string>{kept});
    EXPECT_EQ(desktop.recentFiles(), std::vector<std::string>{kept});
    EXPECT_EQ(store.readText("Recent File List", "File1", ""), kept);
    // The default "x" is not what comes back: the slot that is no longer used holds an empty text,
    // so the removed path cannot return at the next start.
    EXPECT_EQ(store.readText("Recent File List", "File2", "x"), "");
    EXPECT_EQ(form().text(kIdcTitle), "Kept");
    // Each question shown had an answer waiting for it.
    EXPECT_FALSE(desktop.unansweredQuestion());
}

// Picks a file, then cancels the dialog. The cancelled round must leave the tune alone.
TEST_F(ShellTest, FileOpenUsesTheOpenDialog) {
    start();
    desktop.answerOpen(tuneFile("picked.sid", 1, 1, "Picked"));
    desktop.command(kIdFileOpen);
    EXPECT_EQ(form().text(kIdcTitle), "Picked");
    // nullopt stands for a cancelled dialog.
    desktop.answerOpen(std::nullopt);
    desktop.command(kIdFileOpen);
    EXPECT_EQ(form().text(kIdcTitle), "Picked");
    const std::vector<ShownEvent> dialogs = desktop.eventsOf(ShownEvent::Kind::OpenDialog);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].text, "Open");
    // The filter is a row of pairs split by bars, a description followed by its patterns, with
    // semicolons between the patterns.
    EXPECT_EQ(dialogs[0].filter, "SID tunes|*.sid;*.psid;*.rsid;*.mus;*.str;*.dat;*.inf;*.info;*.pp|All files|*|");
    EXPECT_EQ(dialogs[0].directory, "");  // a fresh profile: the working folder
    // The second dialog starts where the first pick was made. The folder ends in a slash.
    EXPECT_EQ(dialogs[1].directory, folder.path().string() + "/");
}

// The Open dialog starts in the folder a tune was last picked from, also
// after a restart; before any pick, in the newest recent file's folder.
TEST_F(ShellTest, TheOpenDialogStartsInTheLastFolderUsed) {
    const std::filesystem::path other = folder.path() / "other";
    std::filesystem::create_directory(other);
    const std::string recent = tuneFile("recent.sid");
    // The file comes from the command line and not from the dialog, so it enters the recent files
    // while no folder of a pick is stored yet.
    start(recent);
    desktop.answerOpen(std::nullopt);
    desktop.command(kIdFileOpen);
    EXPECT_EQ(desktop.eventsOf(ShownEvent::Kind::OpenDialog).back().directory, folder.path().string() + "/");

    // A pick that fails to load still counts as the folder used.
    desktop.answerOpen(writeFile(other / "junk.txt", std::string("junk")).string());
    desktop.command(kIdFileOpen);
    // The folder is stored although junk.txt could not be loaded as a tune.
    EXPECT_EQ(store.readText("Settings", "Last_Open_Dir", ""), other.string() + "/");
    ScriptedDesktop second(store);
    CResonotewApp restarted(second);
    restarted.initInstance("");
    second.answerOpen(std::nullopt);
    second.command(kIdFileOpen);
    // The restarted application also has recent.sid in its list, which lies in the parent folder.
    // Getting "other" shows that the stored folder goes before that of the newest recent file.
    EXPECT_EQ(second.eventsOf(ShownEvent::Kind::OpenDialog).back().directory, other.string() + "/");
}

// The bar is visible at the start, so the first command hides it and the second brings it back.
TEST_F(ShellTest, StatusBarToggleAndExit) {
    start();
    desktop.command(kIdViewStatusBar);
    EXPECT_FALSE(desktop.isStatusBarVisible());
    desktop.command(kIdViewStatusBar);
    EXPECT_TRUE(desktop.isStatusBarVisible());
    desktop.command(kIdAppExit);
    EXPECT_TRUE(desktop.quitRequested());
}

TEST_F(ShellTest, AboutBoxShowsNameAndVersion) {
    start();
    // The dialog's script is lined up before the command that opens it. Clicking OK ends the box.
    desktop.answerDialog(kIddAboutBox, [](ScriptedWindow& w) { w.click(kIdOk); });
    desktop.command(kIdAppAbout);
    ASSERT_EQ(desktop.eventsOf(ShownEvent::Kind::ModalDialog).size(), 1u);
    EXPECT_EQ(desktop.eventsOf(ShownEvent::Kind::ModalDialog).front().number, 100);
    // Only the start of the line is compared, so a new version number does not break the test.
    EXPECT_EQ(aboutVersionLine().rfind("Resonote Version ", 0), 0u);
    EXPECT_EQ(aboutDialog().caption, "About Resonote");
    EXPECT_FALSE(desktop.unansweredQuestion());
}

// Needs no window and no fixture: the menu and its prompts are plain data that can be read without
// an application.
TEST(MenuTest, ItemsAcceleratorsAndPrompts) {
    const std::vector<Menu>& menu = mainMenu();
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[0].title, "&File");
    EXPECT_EQ(menu[1].title, "&View");
    EXPECT_EQ(menu[2].title, "&Tools");
    EXPECT_EQ(menu[3].title, "&Help");
    // The long text for the status bar and a short name share one string, split by the line break.
    // Some commands below have the long text alone.
    EXPECT_EQ(commandPrompt(kIdFileOpen), "Open an existing document\nOpen");
    EXPECT_EQ(commandPrompt(kIdFileMru1 + 3), "Open this document");
    EXPECT_EQ(commandPrompt(kIdFileMru1 + 7), "Open this document");
    // There are eight recent file commands, +0 to +7. The number after the last has no prompt.
    EXPECT_EQ(commandPrompt(kIdFileMru1 + 8), "");
    EXPECT_EQ(commandPrompt(kIdAppExit), "Quit the application; prompts to save documents\nExit");
    EXPECT_EQ(commandPrompt(kIdViewStatusBar), "Show or hide the status bar\nToggle StatusBar");
    EXPECT_EQ(commandPrompt(kIdToolsOptions), "");
    EXPECT_EQ(commandPrompt(kIdToolsMidiOptions), "View or change the MIDI file output options.");
    EXPECT_EQ(commandPrompt(kIdToolsTextOptions), "View or change the text file output options.");
    EXPECT_EQ(commandPrompt(kIdToolsOtherOptions), "View or change additional options.");
    EXPECT_EQ(commandPrompt(kIdAppAbout), "Display program information, version number and copyright\nAbout");
    // Collects each item that has an accelerator as "text=accelerator", in menu order. The text
    // shown and the key are separate fields: Exit has Ctrl+Q although its text does not mention
    // it.
    std::vector<std::string> accelerators;
    for (const Menu& m : menu)
        for (const MenuItem& item : m.items)
            if (!item.accelerator.empty()) accelerators.push_back(item.text + "=" + item.accelerator);
    EXPECT_EQ(accelerators,
              (std::vector<std::string>{"&Open...\tCtrl+O=Ctrl+O", "E&xit=Ctrl+Q", "&MIDI Options\tCtrl+M=Ctrl+M",
                                        "&Text Options\tCtrl+T=Ctrl+T", "&About Resonote...=F1"}));
}

// Adds a song-length database to the shell fixture. A test can write one before the start and name
// it in the settings, or pick it in the dialog.
class DatabaseTest : public ShellTest {
protected:
    // A database that lists `tune` with the given times.
    std::string databaseFor(const std::string& tune, const std::string& times) {
        // A tune is found by its fingerprint, not by its name, so the path in the comment line can
        // be the same for any tune. The times follow in song order with spaces between them.
        return writeFile(folder.path() / "Songlengths.txt",
                         "[Database]\n; /some/tune.sid\n" + fingerprintOf(tune) + "=" + times + "\n")
            .string();
    }
};

// Follows the box through ticking with no database loaded, unticking, and ticking again with one
// loaded.
TEST_F(DatabaseTest, TickingTheBoxWithAChosenDatabaseUsesTheSongLength) {
    const std::string tune = tuneFile("long.sid", 2);
    const std::string database = databaseFor(tune, "2:30 0:45");
    start(tune);
    // No database is set yet, so the click opens the dialog and needs this answer.
    desktop.answerOpen(database);
    ASSERT_TRUE(form().click(kIdcUseDatabase));
    const std::vector<ShownEvent> dialogs = desktop.eventsOf(ShownEvent::Kind::OpenDialog);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, "Select Songlength.txt");
    EXPECT_EQ(dialogs[0].defaultExtension, ".txt");
    EXPECT_EQ(dialogs[0].filter, "Song-length databases|Songlengths.txt;Songlengths.md5;*.txt;*.md5|All files|*|");
    EXPECT_EQ(store.readText("Settings", "Songlength_Database", ""), database);
    EXPECT_EQ(store.readInteger("Options", "Use_Songlength_Database", -1), 1);
    EXPECT_TRUE(form().isChecked(kIdcUseDatabase));
    // The first time is 2:30, or 150 seconds, and one second is added to it. In the same way 0:45
    // gives 46 for the second song.
    EXPECT_EQ(form().text(kIdcSeconds), "Seconds: 151");
    form().scroll(kIdcSongScroll, ScrollCode::LineRight);
    EXPECT_EQ(form().text(kIdcSeconds), "Seconds: 46");

    // Unticking goes back to the "Seconds" setting.
    form().click(kIdcUseDatabase);
    EXPECT_EQ(store.readInteger("Options", "Use_Songlength_Database", -1), 0);
    EXPECT_EQ(form().text(kIdcSeconds), "Seconds: 180");
    // Ticking again needs no dialog: the database is loaded.
    form().click(kIdcUseDatabase);
    // Still the one dialog from the first click.
    EXPECT_EQ(desktop.eventsOf(ShownEvent::Kind::OpenDialog).size(), 1u);
    EXPECT_EQ(form().text(kIdcSeconds), "Seconds: 46");
}

TEST_F(DatabaseTest, CancellingTheDatabaseDialogUnticksTheBox) {
    start(tuneFile("t.sid"));
    // Leaves only the writes caused by the click for the exact comparison at the end.
    store.writes.clear();
    desktop.answerOpen(std::nullopt);
    form().click(kIdcUseDatabase);
    EXPECT_FALSE(form().isChecked(kIdcUseDatabase));
    EXPECT_FALSE(view().useSonglengthDatabase());
    // The single write is the option set to 0: no database path is stored, and the option is not
    // set to 1 on the way.
    EXPECT_EQ(store.writes, std::vector<std::string>{"Use_Songlength_Database=0"});
}

TEST_F(DatabaseTest, ADatabaseWithoutEntriesIsReportedAndReset) {
    start(tuneFile("t.sid"));
    // A file with the right heading and a comment but not a single entry, which does not pass as a
    // database.
    desktop.answerOpen(writeFile(folder.path() / "empty.txt", std::string("[Database]\n; x\n")).string());
    form().click(kIdcUseDatabase);
    EXPECT_EQ(desktop.messages(), std::vector<std::string>{"File doesn't appear to be a songlength database!"});
    // The rejected path is replaced by "None", so the next start does not try the same file again.
    EXPECT_EQ(store.readText("Settings", "Songlength_Database", ""), "None");
    EXPECT_EQ(store.readInteger("Options", "Use_Songlength_Database", -1), 0);
    EXPECT_FALSE(form().isChecked(kIdcUseDatabase));
}

TEST_F(DatabaseTest, StartUpLoadsTheDatabaseAndResetsAFailure) {
    const std::string tune = tuneFile("t.sid");
    // The settings are written before start(), because the database is loaded during the start.
    store.writeText("Settings", "Songlength_Database", databaseFor(tune, "1:00"));
    store.writeInteger("Options", "Use_Songlength_Database", 1);
    start(tune);
    EXPECT_TRUE(application->songlengthDatabaseReady());
    EXPECT_TRUE(form().isChecked(kIdcUseDatabase));
    EXPECT_EQ(form().text(kIdcSeconds), "Seconds: 61");

    // The failing start gets a store of its own, so it shares nothing with the application that
    // loaded its database above.
    RecordingSettingsStore other;
    other.writeText("Settings", "Songlength_Database", folder / "missing.txt");
    other.writeInteger("Options", "Use_Songlength_Database", 1);
    ScriptedDesktop second(other);
    CResonotewApp restarted(second);
    restarted.initInstance(tune);
    // The message gives the file name without its folder and then the system's reason.
    EXPECT_EQ(second.messages(), std::vector<std::string>{"Failed to open missing.txt: No such file or directory"});
    EXPECT_EQ(other.readText("Settings", "Songlength_Database", ""), "None");
    EXPECT_FALSE(restarted.songlengthDatabaseReady());
    EXPECT_FALSE(second.form().isChecked(kIdcUseDatabase));
}

// Only the exact text "None" means that there is no database. In lower case it is taken as a file
// name, fails to open and is replaced by "None". The use option is not set here, yet the path is
// still tried.
TEST_F(DatabaseTest, LowerCaseNoneIsAPath) {
    store.writeText("Settings", "Songlength_Database", "none");
    start();
    EXPECT_EQ(desktop.messages(), std::vector<std::string>{"Failed to open none: No such file or directory"});
    EXPECT_EQ(store.readText("Settings", "Songlength_Database", ""), "None");
}

TEST_F(DatabaseTest, AZeroLengthCountsAsOneSecond) {
    const std::string tune = tuneFile("t.sid");
    store.writeText("Settings", "Songlength_Database", databaseFor(tune, "0:00"));
    store.writeInteger("Options", "Use_Songlength_Database", 1);
    start(tune);
    // 0:00 is raised to one second and then gets the added second like any other time.
    EXPECT_EQ(form().text(kIdcSeconds), "Seconds: 2");
    EXPECT_EQ(view().secondsToRun(), 2);
}

TEST_F(DatabaseTest, AMissingSongIsReportedOnceAndTheSettingIsUsed) {
    // Three songs but only one time in the database, so song 1 is found and songs 2 and 3 are not.
    const std::string tune = tuneFile("t.sid", 3);
    store.writeText("Settings", "Songlength_Database", databaseFor(tune, "1:00"));
    store.writeInteger("Options", "Use_Songlength_Database", 1);
    start(tune);
    EXPECT_TRUE(desktop.messages().empty());
    form().scroll(kIdcSongScroll, ScrollCode::LineRight);
    const std::string tooHigh = "Requested song number too high! Wrong songlengths file version?";
    EXPECT_EQ(desktop.messages(), std::vector<std::string>{tooHigh});
    EXPECT_EQ(desktop.eventsOf(ShownEvent::Kind::Message).back().icon, MessageIcon::Warning);
    // With no time for song 2 the form falls back to the "Seconds" setting.
    EXPECT_EQ(form().text(kIdcSeconds), "Seconds: 180");
    // Redraws of the same song do not raise the box again.
    view().redraw();
    view().redraw();
    EXPECT_EQ(desktop.messages().size(), 1u);
    // Dragging the thumb over songs does not interrupt the drag.
    form().scroll(kIdcSongScroll, ScrollCode::ThumbTrack, 3);
    EXPECT_EQ(desktop.messages().size(), 1u);
    // Letting go of the thumb settles on song 3, which has no time either, so the warning held
    // back during the drag appears now.
    form().scroll(kIdcSongScroll, ScrollCode::ThumbPosition, 3);
    EXPECT_EQ(desktop.messages().size(), 2u);
}

TEST_F(DatabaseTest, ATuneNotInTheDatabaseIsReported) {
    const std::string known = tuneFile("known.sid");
    // The database is sound and loads, but its single entry belongs to a tune other than the one
    // started.
    store.writeText("Settings", "Songlength_Database", databaseFor(known, "1:00"));
    store.writeInteger("Options", "Use_Songlength_Database", 1);
    start(tuneFile("other.sid", 2));  // another song count, another fingerprint
    EXPECT_EQ(desktop.messages(), std::vector<std::string>{"No database entry for this sidtune!"});
    EXPECT_EQ(form().text(kIdcSeconds), "Seconds: 180");
}

}  // namespace
}  // namespace app_test
