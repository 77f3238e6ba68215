// The four option dialogs: what they show, what they allow, what they store.
#include <algorithm>

#include "shell_fixture.h"

namespace app_test {
namespace {

using namespace app;

// Each test stores its values, calls start() and then hands run() a script that plays the user.
// The checks inside the script see the open dialog; those after run() see what was stored.
class DialogTest : public ShellTest {
protected:
    // Opens the dialog of `command`, lets `script` act on it.
    void run(int command, int dialogId, ScriptedDesktop::DialogScript script) {
        // The script is queued first because the command opens the dialog and returns only after
        // it has closed. A script therefore has to end its dialog with OK or Cancel.
        desktop.answerDialog(dialogId, std::move(script));
        desktop.command(command);
        EXPECT_FALSE(desktop.unansweredQuestion());
    }
};

TEST_F(DialogTest, MidiOptionsShowTheDefaultsOfAFreshProfile) {
    start();
    run(kIdToolsMidiOptions, kIddMidiOptions, [](ScriptedWindow& w) {
        EXPECT_EQ(w.dialogTemplate().caption, "Resonote - MIDI Output Options");
        EXPECT_EQ(w.text(kIdcTempo), "125.0");
        EXPECT_EQ(w.text(kIdcTimebase), "384");
        EXPECT_EQ(w.text(kIdcPitchbendSensitivity), "96");
        EXPECT_EQ(w.text(kIdcSpeedScale), "1.0");
        EXPECT_EQ(w.text(kIdcP2nThreshold), "1");
        EXPECT_EQ(w.text(kIdcNoiseLevel), "1");
        // The counts show 4 although neither group is set to custom; they are only disabled, as
        // checked further down.
        EXPECT_EQ(w.text(kIdcP2nArg), "4");
        EXPECT_EQ(w.text(kIdcP2wArg), "4");
        EXPECT_TRUE(w.isChecked(kIdcCheckEnvelope));
        EXPECT_TRUE(w.isChecked(kIdcDetectTempo));
        EXPECT_FALSE(w.isChecked(kIdcExtraEvents));
        EXPECT_FALSE(w.isChecked(kIdcOwnSyncPitch));
        EXPECT_FALSE(w.isChecked(kIdcGeneralMidi));
        EXPECT_EQ(w.text(kIdcQuantize), "off");
        EXPECT_FALSE(w.isEnabled(kIdcQuantize));  // only for General MIDI files
        EXPECT_TRUE(w.isChecked(kIdcP2nNone));
        EXPECT_TRUE(w.isChecked(kIdcP2wAll));
        for (int id : {kIdcMuteVoice1, kIdcMuteVoice2, kIdcMuteVoice3, kIdcMuteDigis}) EXPECT_FALSE(w.isChecked(id));
        // Enabling: no custom counts, tempo detected.
        EXPECT_FALSE(w.isEnabled(kIdcP2nArg));
        EXPECT_FALSE(w.isEnabled(kIdcP2wArg));
        EXPECT_FALSE(w.isEnabled(kIdcTempo));
        w.pressCancel();
    });
    // Cancel writes nothing, and neither does opening the dialog on an empty profile: the defaults
    // are shown, not stored.
    EXPECT_TRUE(store.writes.empty());
}

TEST_F(DialogTest, MidiOptionsShowTheStoredValues) {
    store.writeInteger("Options", "Mute_Voice1", 1);
    store.writeInteger("Options", "Mute_Voice3", 2);  // only 1 ticks a box
    // In both groups 1 stands for all and 2 for custom, so this pair covers a disabled and an
    // enabled count edit.
    store.writeInteger("Options", "P2N_Mode", 1);
    store.writeInteger("Options", "P2W_Mode", 2);
    store.writeText("Options", "P2W_Arg", "9");
    store.writeInteger("Options", "Detect_BPM", 0);
    store.writeText("Options", "BPM", "98.5");
    // Two points tell the last from the first: a cut at the first one would show "1".
    store.writeText("Options", "PPQ", "1.2.3");
    store.writeInteger("Options", "Noise_Mode", 2);
    store.writeInteger("Options", "Extra_Events", 1);
    store.writeInteger("Options", "Sync_Pitch", 1);
    start();
    run(kIdToolsMidiOptions, kIddMidiOptions, [](ScriptedWindow& w) {
        EXPECT_TRUE(w.isChecked(kIdcMuteVoice1));
        EXPECT_FALSE(w.isChecked(kIdcMuteVoice3));
        EXPECT_TRUE(w.isChecked(kIdcP2nAll));
        EXPECT_FALSE(w.isEnabled(kIdcP2nArg));
        EXPECT_TRUE(w.isChecked(kIdcP2wCustom));
        EXPECT_TRUE(w.isEnabled(kIdcP2wArg));
        EXPECT_EQ(w.text(kIdcP2wArg), "9");
        EXPECT_FALSE(w.isChecked(kIdcDetectTempo));
        EXPECT_TRUE(w.isEnabled(kIdcTempo));
        EXPECT_EQ(w.text(kIdcTempo), "98.5");
        EXPECT_EQ(w.text(kIdcTimebase), "1.2");  // cut at the last '.'
        EXPECT_EQ(w.text(kIdcNoiseLevel), "2");
        EXPECT_TRUE(w.isChecked(kIdcExtraEvents));
        EXPECT_TRUE(w.isChecked(kIdcOwnSyncPitch));
        w.pressCancel();
    });
}

// Clicks through the radio groups and the tempo box, checking after each change which edits accept
// input. The default state is the start: no pitch-to-note, all pitch-to-wheel, tempo detected.
TEST_F(DialogTest, MidiOptionsEnablingRules) {
    start();
    run(kIdToolsMidiOptions, kIddMidiOptions, [](ScriptedWindow& w) {
        w.click(kIdcP2nCustom);
        EXPECT_TRUE(w.isEnabled(kIdcP2nArg));
        EXPECT_FALSE(w.isChecked(kIdcP2nNone));
        w.click(kIdcP2nAll);
        EXPECT_FALSE(w.isEnabled(kIdcP2nArg));
        // Custom is chosen again so that the count edit is enabled when the held mode is clicked;
        // otherwise its disabling could not be seen.
        w.click(kIdcP2nCustom);
        w.click(kIdcP2nHeld);  // held pitch takes no count
        EXPECT_FALSE(w.isEnabled(kIdcP2nArg));
        EXPECT_FALSE(w.isChecked(kIdcP2nCustom));
        // Puts the first group in a state without a count, so that enabling the second group's
        // edit can be shown to leave the first one's alone.
        w.click(kIdcP2nAll);
        w.click(kIdcP2wCustom);
        EXPECT_TRUE(w.isEnabled(kIdcP2wArg));
        EXPECT_FALSE(w.isEnabled(kIdcP2nArg));  // the groups are independent
        w.click(kIdcP2wNone);
        EXPECT_FALSE(w.isEnabled(kIdcP2wArg));
        // The box is ticked by default, so the first click turns detection off and frees the tempo
        // edit, and the second locks it again.
        w.click(kIdcDetectTempo);
        EXPECT_TRUE(w.isEnabled(kIdcTempo));
        w.click(kIdcDetectTempo);
        EXPECT_FALSE(w.isEnabled(kIdcTempo));
        EXPECT_FALSE(w.type(kIdcTempo, "140"));  // a disabled edit takes nothing
        w.pressCancel();
    });
}

TEST_F(DialogTest, NoiseLevelStaysWithinZeroToThree) {
    start();
    run(kIdToolsMidiOptions, kIddMidiOptions, [](ScriptedWindow& w) {
        // The level starts at its default of 1, so one step down reaches the lower end. A step
        // beyond either end reports false and leaves the text as it is.
        EXPECT_TRUE(w.step(kIdcNoiseUpDown, -1));
        EXPECT_EQ(w.text(kIdcNoiseLevel), "0");
        EXPECT_FALSE(w.step(kIdcNoiseUpDown, -1));
        EXPECT_EQ(w.text(kIdcNoiseLevel), "0");
        for (int expected : {1, 2, 3}) {
            EXPECT_TRUE(w.step(kIdcNoiseUpDown, +1));
            EXPECT_EQ(w.text(kIdcNoiseLevel), std::to_string(expected));
        }
        EXPECT_FALSE(w.step(kIdcNoiseUpDown, +1));
        EXPECT_EQ(w.text(kIdcNoiseLevel), "3");
        w.pressOk();
    });
    // The fallback of -1 lies outside the range, so it cannot be taken for a stored level.
    EXPECT_EQ(store.readInteger("Options", "Noise_Mode", -1), 3);
}

TEST_F(DialogTest, MidiOptionsWriteEveryKeyInOrderOnOk) {
    store.writeText("Options", "PPQ", "480.0");
    store.writeInteger("Options", "Check_Envelope", 2);  // only 1 is on
    // The log also holds the two values stored above, so it is cleared to leave only what the
    // dialog writes.
    store.writes.clear();
    start();
    run(kIdToolsMidiOptions, kIddMidiOptions, [](ScriptedWindow& w) {
        EXPECT_EQ(w.text(kIdcTimebase), "480");
        EXPECT_FALSE(w.isChecked(kIdcCheckEnvelope));
        // The order of click and typing matters: the count edit accepts text only once custom is
        // chosen, and the tempo edit further down only once detection is off.
        w.click(kIdcP2nCustom);
        w.type(kIdcP2nArg, "2");
        w.click(kIdcMuteVoice2);
        w.click(kIdcMuteDigis);
        w.click(kIdcDetectTempo);
        w.type(kIdcTempo, "140.5");
        // The threshold takes three characters at most.
        w.type(kIdcP2nThreshold, "1234");
        EXPECT_EQ(w.text(kIdcP2nThreshold), "123");
        w.click(kIdcExtraEvents);
        w.click(kIdcOwnSyncPitch);
        w.click(kIdOk);
        EXPECT_TRUE(w.accepted());
    });
    // The whole sequence is compared, so options that were not touched are expected too, such as
    // P2W_Mode=1. Stored values come back normalised: "480.0" as 480 and a Check_Envelope of 2 as
    // 0. A new option needs its place in this list.
    const std::vector<std::string> expected = {
        "Check_Envelope=0", "Mute_Voice1=0",     "Mute_Voice2=1",
        "Mute_Voice3=0",    "Mute_Digis=1",      "BPM=140.5",
        "PPQ=480",          "Speed_Scale=1.0",   "Pitchbend_Sensitivity=96",
        "P2N_Mode=2",       "P2N_Arg=2",         "P2W_Mode=1",
        "P2W_Arg=4",        "P2N_Threshold=123", "Noise_Mode=1",
        "Detect_BPM=0",     "Extra_Events=1",    "Sync_Pitch=1",
        "General_MIDI=0",   "Quantize=0",
    };
    EXPECT_EQ(store.writes, expected);
}

TEST_F(DialogTest, HeldPitchIsTheFourthPitchToNoteMode) {
    store.writeInteger("Options", "P2N_Mode", 3);
    start();
    run(kIdToolsMidiOptions, kIddMidiOptions, [](ScriptedWindow& w) {
        EXPECT_TRUE(w.isChecked(kIdcP2nHeld));
        EXPECT_FALSE(w.isChecked(kIdcP2nNone));
        EXPECT_FALSE(w.isEnabled(kIdcP2nArg));
        // Leaving the mode and returning to it shows that a click selects it, not only the stored
        // value.
        w.click(kIdcP2nNone);
        w.click(kIdcP2nHeld);
        w.click(kIdOk);
    });
    EXPECT_EQ(store.readInteger("Options", "P2N_Mode", -1), 3);
}

TEST_F(DialogTest, GeneralMidiAndItsQuantizeGrid) {
    store.writeInteger("Options", "General_MIDI", 1);
    // The stored number is steps per quarter note and the list shows note values, so n steps read
    // as 1/(4n): 4 is "1/16", 8 is "1/32" and 2 is "1/8".
    store.writeInteger("Options", "Quantize", 4);
    start();
    run(kIdToolsMidiOptions, kIddMidiOptions, [](ScriptedWindow& w) {
        EXPECT_TRUE(w.isChecked(kIdcGeneralMidi));
        EXPECT_TRUE(w.isEnabled(kIdcQuantize));
        EXPECT_EQ(w.text(kIdcQuantize), "1/16");
        // A choice that is not in the list reports false and keeps the current item. The plain
        // step count "3" is no item either.
        EXPECT_FALSE(w.choose(kIdcQuantize, "1/64"));  // not offered
        EXPECT_FALSE(w.choose(kIdcQuantize, "3"));
        EXPECT_EQ(w.text(kIdcQuantize), "1/16");
        EXPECT_TRUE(w.choose(kIdcQuantize, "1/32"));
        w.pressOk();
    });
    EXPECT_EQ(store.readInteger("Options", "Quantize", -1), 8);
    EXPECT_EQ(store.readInteger("Options", "General_MIDI", -1), 1);

    // Without General MIDI the grid is off and cannot be chosen.
    run(kIdToolsMidiOptions, kIddMidiOptions, [](ScriptedWindow& w) {
        // The first run stored a ticked box, so this click unticks it. The grid is then stored as
        // 0 and the earlier 8 is not kept.
        w.click(kIdcGeneralMidi);
        EXPECT_FALSE(w.isEnabled(kIdcQuantize));
        EXPECT_FALSE(w.choose(kIdcQuantize, "1/8"));
        w.pressOk();
    });
    EXPECT_EQ(store.readInteger("Options", "General_MIDI", -1), 0);
    EXPECT_EQ(store.readInteger("Options", "Quantize", -1), 0);

    // Ticked again, the eighths.
    run(kIdToolsMidiOptions, kIddMidiOptions, [](ScriptedWindow& w) {
        // The dialog reads the 0 stored by the run before, so the grid shows "off" until General
        // MIDI is ticked and a new one is chosen.
        EXPECT_EQ(w.text(kIdcQuantize), "off");
        w.click(kIdcGeneralMidi);
        EXPECT_TRUE(w.choose(kIdcQuantize, "1/8"));
        w.pressOk();
    });
    EXPECT_EQ(store.readInteger("Options", "Quantize", -1), 2);
}

TEST_F(DialogTest, AStoredGridTheDropDownDoesNotOfferIsKept) {
    store.writeInteger("Options", "General_MIDI", 1);
    store.writeInteger("Options", "Quantize", 12);  // set with --set Quantize=12
    start();
    run(kIdToolsMidiOptions, kIddMidiOptions, [](ScriptedWindow& w) {
        EXPECT_EQ(w.text(kIdcQuantize), "");  // no item selected
        // OK with nothing selected must not be read as "off": the stored 12 has to survive a visit
        // to the dialog.
        w.pressOk();
    });
    EXPECT_EQ(store.readInteger("Options", "Quantize", -1), 12);
}

// Takes the four dialogs in turn within one program. The store is checked once at the end, so a
// write by any of them fails the test.
TEST_F(DialogTest, CancelChangesNothing) {
    start();
    for (auto [command, dialog] : {std::pair{kIdToolsMidiOptions, kIddMidiOptions},
                                   {kIdToolsTextOptions, kIddTextOptions},
                                   {kIdToolsOptions, kIddGeneralOptions},
                                   {kIdToolsOtherOptions, kIddOtherOptions}}) {
        run(command, dialog, [](ScriptedWindow& w) {
            for (const ControlTemplate& c : w.dialogTemplate().controls)
                if (c.kind == ControlKind::CheckBox && w.isEnabled(c.id)) w.click(c.id);
            w.click(kIdCancel);
        });
    }
    EXPECT_TRUE(store.writes.empty());
}

TEST_F(DialogTest, TextOptionsLoadAndWriteInTheirOrder) {
    store.writeInteger("Options", "Text_English_Notes", 1);
    // Only 1 ticks the box, so 7 shows as unticked and the click below turns it into 1.
    store.writeInteger("Options", "SMPTE_Time", 7);
    store.writes.clear();
    start();
    run(kIdToolsTextOptions, kIddTextOptions, [](ScriptedWindow& w) {
        EXPECT_EQ(w.dialogTemplate().caption, "Resonote - Text Output Options");
        EXPECT_FALSE(w.isChecked(kIdcSmpteTime));
        EXPECT_TRUE(w.isChecked(kIdcEnglishNotes));
        EXPECT_FALSE(w.isChecked(kIdcAlwaysNotes));
        EXPECT_FALSE(w.isChecked(kIdcInhibitFrequency));
        w.click(kIdcSmpteTime);
        w.click(kIdcInhibitFrequency);
        w.pressOk();
    });
    // All four keys are written on OK, including the two that were not touched, and in the
    // dialog's own order.
    EXPECT_EQ(store.writes, (std::vector<std::string>{"SMPTE_Time=1", "Text_Always_Notes=0",
                                                      "Text_Inhibit_Freq_Display=1", "Text_English_Notes=1"}));
}

// The second box is disabled and a click on it reports false. OK therefore writes one key and
// leaves no trace of the other option.
TEST_F(DialogTest, OtherOptionsStoreOnlyForceNtsc) {
    start();
    run(kIdToolsOtherOptions, kIddOtherOptions, [](ScriptedWindow& w) {
        EXPECT_EQ(w.dialogTemplate().caption, "Resonote - Other options");
        EXPECT_FALSE(w.isChecked(kIdcForceNtsc));
        EXPECT_FALSE(w.isChecked(kIdcPlaySidMemory));
        EXPECT_FALSE(w.isEnabled(kIdcPlaySidMemory));
        EXPECT_FALSE(w.click(kIdcPlaySidMemory));
        w.click(kIdcForceNtsc);
        w.pressOk();
    });
    EXPECT_EQ(store.writes, std::vector<std::string>{"Force_NTSC=1"});
}

// The seconds edit takes only digits: "90s" comes out as 90. A text that is
// no allowed running time (none, or beyond a day) is refused at "OK" with
// the reason, and nothing is stored.
TEST_F(DialogTest, GeneralOptionsSecondsAreCheckedWhereTyped) {
    // A tune is loaded because the last checks read the running time from the view and from the
    // label on the form.
    start(tuneFile("t.sid"));
    struct Case {
        const char* typed;
        // What type() returns: false as soon as one character was dropped, even when the rest
        // makes a valid number.
        bool allKeysTaken;
        const char* refusal;  // nullptr: accepted and stored
        int stored;
    };
    // The refused texts fail in two ways. "x" and "abc" leave the edit empty, so the message has
    // nothing after "Seconds="; 90000 fits the five digits but exceeds a day. 123456 loses its
    // last digit and passes as 12345.
    const Case cases[] = {
        {"90s", false, nullptr, 90},
        {"240", true, nullptr, 240},
        {"0", true, nullptr, 0},
        {"x", false, "Seconds= is not a number", 0},
        {"abc", false, "Seconds= is not a number", 0},
        {"", true, "Seconds= is not a number", 0},
        {"90000", true, "Seconds=90000 is outside 0 to 86400", 0},
        {"123456", false, nullptr, 12345},  // five digits at most, as 86400 has
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // All rows share one program and one store, so the logs are emptied for each of them.
        store.writes.clear();
        desktop.clearEvents();
        // Taken anew in each round, because accepted rows change the running time: after the row
        // "0" the refused ones have to leave 0 in place.
        const int before = view().secondsToRun();
        run(kIdToolsOptions, kIddGeneralOptions, [&](ScriptedWindow& w) {
            EXPECT_EQ(w.dialogTemplate().caption, "Resonote - General Options");
            EXPECT_EQ(w.type(kIdcRunSeconds, c.typed), c.allKeysTaken);
            // OK reports whether the dialog accepted it. After a refusal the dialog stays open, so
            // the next line has to cancel it for the command to return.
            EXPECT_EQ(w.pressOk(), c.refusal == nullptr);
            if (!w.ended()) w.pressCancel();
        });
        if (c.refusal) {
            EXPECT_EQ(desktop.messages(), std::vector<std::string>{c.refusal});
            EXPECT_EQ(desktop.eventsOf(ShownEvent::Kind::Message).front().icon, MessageIcon::Warning);
            EXPECT_TRUE(store.writes.empty());
            EXPECT_EQ(view().secondsToRun(), before);
        } else {
            // The other two settings are written as well although they were not touched, and the
            // seconds come last.
            EXPECT_EQ(store.writes, (std::vector<std::string>{"AutoSave=0", "Songlength_Database=None",
                                                              "Seconds=" + std::to_string(c.stored)}));
            // An accepted value reaches the running program at once, both the view and its label,
            // without a restart.
            EXPECT_EQ(view().secondsToRun(), c.stored);
            EXPECT_EQ(form().text(kIdcSeconds), "Seconds: " + std::to_string(c.stored));
        }
    }
}

// Every number edit of the MIDI options takes only what can make a number
// of its option and refuses "OK" on a value outside its range: a timebase
// of 0 is never stored.
TEST_F(DialogTest, MidiOptionsRefuseValuesTheirOptionsDoNotAllow) {
    start();
    // `shown` is the text left after the edit has dropped what it does not take. `refusal` has two
    // uses: the message for a refused value, or the entry expected among the writes for an
    // accepted one.
    struct Case {
        int edit;
        const char* typed;
        const char* shown;
        const char* refusal;
    };
    // Each edit filters by its own option. The tempo keeps the 'e' of "1e9" and fails on the
    // range, the comma of "12,5" disappears and gives 125, and the minus of "-1" is dropped, which
    // leaves a valid 1.
    const Case cases[] = {
        {kIdcTimebase, "0", "0", "PPQ=0 is outside 1 to 32767"},
        {kIdcTimebase, "abc", "", "PPQ= is not a number"},
        {kIdcTimebase, "96.5", "965", "PPQ=965"},  // no point in a whole number: accepted
        {kIdcTempo, "1e9", "1e9", "BPM=1e9 is outside 3.58 to 1000"},
        {kIdcTempo, "12,5", "125", "BPM=125"},
        {kIdcSpeedScale, "0", "0", "Speed_Scale=0 is outside 0.01 to 100"},
        {kIdcPitchbendSensitivity, "200", "200", "Pitchbend_Sensitivity=200 is outside 0 to 127"},
        {kIdcPitchbendSensitivity, "-1", "1", "Pitchbend_Sensitivity=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.edit) + " " + c.typed);
        store.writes.clear();
        desktop.clearEvents();
        const std::string refusal = c.refusal;
        // Only the messages contain " is ", as in "PPQ=0 is outside 1 to 32767"; an expected write
        // such as "PPQ=965" does not. New rows must keep to that.
        const bool refused = refusal.find(" is ") != std::string::npos;
        run(kIdToolsMidiOptions, kIddMidiOptions, [&](ScriptedWindow& w) {
            // This click toggles the box, so it must be ticked when the dialog opens. That holds
            // for both tempo rows: the first is refused and stores nothing. Once the second has
            // stored detection as off, a later tempo row would tick the box instead.
            if (c.edit == kIdcTempo) w.click(kIdcDetectTempo);  // the tempo edit is enabled without it
            w.type(c.edit, c.typed);
            EXPECT_EQ(w.text(c.edit), c.shown);
            EXPECT_EQ(w.pressOk(), !refused);
            if (!w.ended()) w.pressCancel();
        });
        if (refused) {
            EXPECT_EQ(desktop.messages(), std::vector<std::string>{refusal});
            EXPECT_TRUE(store.writes.empty());
        } else {
            EXPECT_TRUE(desktop.messages().empty());
            // An accepted OK writes all options of the dialog, so the entry is searched for and
            // the rest is ignored.
            EXPECT_NE(std::find(store.writes.begin(), store.writes.end(), refusal), store.writes.end());
        }
    }
}

TEST_F(DialogTest, GeneralOptionsShowTheStoredValuesAndBrowse) {
    store.writeInteger("Options", "AutoSave", 1);
    store.writeInteger("Options", "Seconds", 75);
    start();
    const std::string chosen = folder / "lengths.txt";
    // Prepared before the dialog runs, because the browse button inside the script opens the file
    // dialog and needs its answer there.
    desktop.answerOpen(chosen);
    run(kIdToolsOptions, kIddGeneralOptions, [&](ScriptedWindow& w) {
        EXPECT_TRUE(w.isChecked(kIdcAutoSave));
        EXPECT_EQ(w.text(kIdcRunSeconds), "75");
        EXPECT_EQ(w.text(kIdcDatabasePath), "None");
        // The path can be set only through the browse button, which the next two lines confirm.
        EXPECT_FALSE(w.type(kIdcDatabasePath, "typed"));  // read-only
        w.click(kIdcBrowseDatabase);
        EXPECT_EQ(w.text(kIdcDatabasePath), chosen);
        w.pressCancel();
    });
    const std::vector<ShownEvent> dialogs = desktop.eventsOf(ShownEvent::Kind::OpenDialog);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, "Select Songlength.txt");
    EXPECT_EQ(dialogs[0].defaultExtension, ".txt");
    EXPECT_EQ(dialogs[0].filter, "Song-length databases|Songlengths.txt;Songlengths.md5;*.txt;*.md5|All files|*|");
    // Browsing only fills the field; the path is stored on OK. After Cancel the key is still
    // absent and the empty fallback comes back.
    EXPECT_EQ(store.readText("Settings", "Songlength_Database", ""), "");
}

TEST_F(DialogTest, ADatabaseThatFailsUnticksTheViewsBox) {
    const std::string tune = tuneFile("t.sid");
    // A loaded database (any entry will do) with its box ticked.
    const std::string good =
        writeFile(folder.path() / "good.txt", std::string("0123456789abcdef0123456789abcdef=1:00\n")).string();
    store.writeText("Settings", "Songlength_Database", good);
    // The path lives under "Settings" but the tick under "Options"; both are needed before start()
    // for the program to come up with the database in use.
    store.writeInteger("Options", "Use_Songlength_Database", 1);
    start(tune);
    // Without a ticked box at the start, the check that it gets unticked would pass for nothing,
    // so the test stops here if the good database did not load.
    ASSERT_TRUE(view().useSonglengthDatabase());
    desktop.clearEvents();
    store.writes.clear();

    // This file is never created, so choosing it succeeds and loading it on OK fails.
    desktop.answerOpen(folder / "missing.txt");
    run(kIdToolsOptions, kIddGeneralOptions, [](ScriptedWindow& w) {
        w.click(kIdcBrowseDatabase);
        // The seconds are changed in the same visit to show that the failed database does not keep
        // the other settings from being stored.
        w.type(kIdcRunSeconds, "100");
        w.pressOk();
    });
    EXPECT_EQ(desktop.messages(), std::vector<std::string>{"Failed to open missing.txt: No such file or directory"});
    // The order shows the course of OK: the new path is written first, the failed load then sets
    // it back to "None" and turns its use off, and the seconds follow.
    EXPECT_EQ(store.writes,
              (std::vector<std::string>{"AutoSave=0", "Songlength_Database=" + (folder / "missing.txt"),
                                        "Songlength_Database=None", "Use_Songlength_Database=0", "Seconds=100"}));
    // The view's state and the box on the form are separate checks, because both have to follow
    // the failure.
    EXPECT_FALSE(view().useSonglengthDatabase());
    EXPECT_FALSE(form().isChecked(kIdcUseDatabase));
    EXPECT_EQ(form().text(kIdcSeconds), "Seconds: 100");
}

}  // namespace
}  // namespace app_test
