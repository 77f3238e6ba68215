// Menu 128, the strings and the dialog templates. Coordinates are pixels at
// the default font of the desktop (about 9 points).
#include "app/resources.h"

#include "core/settings_store.h"

#ifndef RESONOTE_VERSION
// Describes the menu, the command prompts and the dialogs as plain data and hands them out by
// const reference. Small builders (control, label, radio, edit, optionEdit) each fill one
// ControlTemplate, the make functions collect these into a DialogTemplate, and addOkCancel places
// the closing buttons. The public functions at the end keep each result in a function-local
// static, so it is built on the first call and shared afterwards. The version below applies only
// when the build defines none.
#define RESONOTE_VERSION "1.0"
#endif

namespace resonote::app {
namespace {

using K = ControlKind;

// Sets only what every control has. The remaining fields, such as group, maxLength, option and
// disabled, keep the defaults of ControlTemplate until a caller changes them on the returned
// value.
ControlTemplate control(int id, ControlKind kind, std::string text, int x, int y, int width, int height) {
    ControlTemplate result;
    result.id = id;
    result.kind = kind;
    result.text = std::move(text);
    result.x = x;
    result.y = y;
    result.width = width;
    result.height = height;
    return result;
}

// Labels made here share kIdStatic, so an id cannot tell them apart. A label whose text changes at
// run time needs its own number and goes through control() instead, as kIdcTitle does.
ControlTemplate label(std::string text, int x, int y, int width, int height = 20) {
    return control(kIdStatic, K::Label, std::move(text), x, y, width, height);
}

// The group number marks which radios belong together: the MIDI dialog uses 1 for pitch to note
// and 2 for pitch to wheel. Two sets in one dialog therefore need different numbers.
ControlTemplate radio(int id, std::string text, int group, int x, int y, int width) {
    ControlTemplate result = control(id, K::Radio, std::move(text), x, y, width, 22);
    result.group = group;
    return result;
}

ControlTemplate edit(int id, int x, int y, int width, int maxLength = 0) {
    ControlTemplate result = control(id, K::Edit, "", x, y, width, 24);
    result.maxLength = maxLength;
    return result;
}

// An edit that holds the value of an option.
ControlTemplate optionEdit(int id, const SettingKey& option, int x, int y, int width, int maxLength = 0) {
    ControlTemplate result = edit(id, x, y, width, maxLength);
    // Only the address is kept, and the finished templates live in statics until the program ends.
    // The key must live as long, so pass a settings_keys object, never a temporary, which the
    // const reference would accept.
    result.option = &option;
    return result;
}

// A drop-down's template text: every item ended by a line feed.
std::string quantizeItemsText() {
    std::string text;
    // Gives "off\n1/8\n1/16\n1/32\n", in the order of kQuantizeItems. The std::string conversion
    // is needed because adding a char to a const char* would move the pointer instead of
    // appending.
    for (const QuantizeItem& item : kQuantizeItems) text += std::string(item.text) + '\n';
    return text;
}

// Width and height must be set before this call, and the control list assigned before it, since a
// later assignment would drop both buttons. For the 576 by 504 MIDI dialog, y is 464, OK starts at
// x 376 and Cancel at 476, leaving 12 pixels free on the right and below.
void addOkCancel(DialogTemplate& dialog) {
    const int y = dialog.height - 40;
    dialog.controls.push_back(control(kIdOk, K::DefaultButton, "OK", dialog.width - 200, y, 88, 28));
    dialog.controls.push_back(control(kIdCancel, K::Button, "Cancel", dialog.width - 100, y, 88, 28));
}

// Adds its single OK button by hand, because addOkCancel would also append a Cancel button.
DialogTemplate makeAbout() {
    DialogTemplate d;
    d.id = kIddAboutBox;
    d.caption = std::string("About ") + text::kApplicationTitle;
    d.width = 340;
    d.height = 80;
    d.controls = {
        control(kIdStatic, K::Icon, "", 16, 16, 48, 48),
        label(aboutVersionLine(), 80, 16, 160, 48),
        control(kIdOk, K::DefaultButton, "OK", 240, 26, 88, 28),
    };
    return d;
}

// The texts are starting values, shown until the view puts in those of a tune. Controls that
// change have their own ids; the captions beside them do not. The template sets no caption.
DialogTemplate makeMainForm() {
    DialogTemplate d;
    d.id = kIddMainForm;
    d.width = 380;
    d.height = 236;
    d.controls = {
        label("Title: ", 14, 14, 86),
        control(kIdcTitle, K::Label, text::kUnknown, 100, 14, 266, 20),
        label("Author: ", 14, 38, 86),
        control(kIdcAuthor, K::Label, text::kUnknown, 100, 38, 266, 20),
        label("Copyright: ", 14, 62, 86),
        control(kIdcCopyright, K::Label, text::kUnknown, 100, 62, 266, 20),
        control(kIdcLowestSong, K::CenteredLabel, "1", 14, 98, 34, 20),
        control(kIdcSongScroll, K::ScrollBar, "", 52, 98, 276, 20),
        control(kIdcHighestSong, K::CenteredLabel, "1", 334, 98, 34, 20),
        control(kIdcSong, K::CenteredLabel, "Song: 1", 14, 124, 352, 20),
        control(kIdcSeconds, K::CenteredLabel, "Seconds: 0", 14, 146, 352, 20),
        control(kIdcUseDatabase, K::CheckBox, "&Use songlength database", 14, 170, 352, 22),
        control(kIdcCreateMidi, K::Button, "Create &MIDI file", 14, 198, 170, 30),
        control(kIdcCreateText, K::Button, "Create TE&XT file", 196, 198, 170, 30),
    };
    return d;
}

DialogTemplate makeMidiOptions() {
    DialogTemplate d;
    d.id = kIddMidiOptions;
    d.caption = "Resonote - MIDI Output Options";
    d.width = 576;
    d.height = 504;
    // Edits and units line up in two columns: a 72 pixel edit at 196 ends at 268, 8 pixels before
    // its unit at 276.
    const int editX = 196;
    const int unitX = 276;
    // All coordinates count from the dialog's corner, also inside a group box, so moving a box
    // means moving its contents too: the radios at x 384 sit 14 pixels inside the box at 370. Only
    // the optionEdit entries carry a settings key; check boxes, radios, the noise level and the
    // drop-down have none here.
    d.controls = {
        label("Tempo:", 14, 18, 180),
        optionEdit(kIdcTempo, settings_keys::kBpm, editX, 16, 72),
        label("bpm", unitX, 18, 90),
        label("Timebase:", 14, 50, 180),
        optionEdit(kIdcTimebase, settings_keys::kPpq, editX, 48, 72),
        label("ppq", unitX, 50, 90),
        label("Pitchbend sensitivity:", 14, 82, 180),
        optionEdit(kIdcPitchbendSensitivity, settings_keys::kPitchbendSensitivity, editX, 80, 72),
        label("semitones", unitX, 82, 90),
        label("Scale speed:", 14, 114, 180),
        optionEdit(kIdcSpeedScale, settings_keys::kSpeedScale, editX, 112, 72),
        label("Pitch to note threshold:", 14, 146, 180),
        optionEdit(kIdcP2nThreshold, settings_keys::kP2nThreshold, editX, 144, 72, 3),
        label("semitones", unitX, 146, 90),
        label("Noise level:", 14, 178, 180),
        control(kIdcNoiseLevel, K::Frame, "1", editX, 176, 48, 24),
        control(kIdcNoiseUpDown, K::UpDown, "", editX + 50, 174, 22, 28),
        control(kIdcCheckEnvelope, K::CheckBox, "Check envelope", 14, 220, 250, 22),
        control(kIdcDetectTempo, K::CheckBox, "Auto-detect tempo", 14, 248, 250, 22),
        control(kIdcExtraEvents, K::CheckBox, "Extra events", 14, 276, 250, 22),
        control(kIdcOwnSyncPitch, K::CheckBox, "Synced voices at their own pitch", 14, 304, 340, 22),
        control(kIdcGeneralMidi, K::CheckBox, "General MIDI file (tracks, instruments, drums)", 14, 332, 400, 22),
        label("Quantize:", 34, 364, 160),
        control(kIdcQuantize, K::DropDown, quantizeItemsText(), editX, 360, 100, 28),

        control(kIdStatic, K::GroupBox, "Pitch to note:", 370, 8, 192, 146),
        radio(kIdcP2nNone, "None", 1, 384, 30, 150),
        radio(kIdcP2nAll, "All", 1, 384, 58, 150),
        radio(kIdcP2nCustom, "Custom:", 1, 384, 88, 82),
        optionEdit(kIdcP2nArg, settings_keys::kP2nArg, 468, 87, 36),
        label("notes", 510, 90, 48),
        radio(kIdcP2nHeld, "Held pitch", 1, 384, 118, 150),

        control(kIdStatic, K::GroupBox, "Pitch to wheel:", 370, 162, 192, 118),
        radio(kIdcP2wNone, "None", 2, 384, 184, 150),
        radio(kIdcP2wAll, "All", 2, 384, 212, 150),
        radio(kIdcP2wCustom, "Custom:", 2, 384, 242, 82),
        optionEdit(kIdcP2wArg, settings_keys::kP2wArg, 468, 241, 36),
        label("events", 510, 244, 48),

        control(kIdStatic, K::GroupBox, "Mute voices:", 14, 398, 548, 60),
        control(kIdcMuteVoice1, K::CheckBox, "SID voice 1", 28, 422, 124, 22),
        control(kIdcMuteVoice2, K::CheckBox, "SID voice 2", 160, 422, 124, 22),
        control(kIdcMuteVoice3, K::CheckBox, "SID voice 3", 292, 422, 124, 22),
        control(kIdcMuteDigis, K::CheckBox, "SID digis", 424, 422, 124, 22),
    };
    // The Mute voices box ends at y 458, just above the buttons at 464. Another row needs a larger
    // height.
    addOkCancel(d);
    return d;
}

DialogTemplate makeOtherOptions() {
    DialogTemplate d;
    d.id = kIddOtherOptions;
    d.caption = "Resonote - Other options";
    d.width = 430;
    d.height = 160;
    ControlTemplate playSid = control(kIdcPlaySidMemory, K::CheckBox, "PlaySID memory model", 14, 42, 400, 22);
    // Has to happen before the list below is built, because the list takes a copy of playSid.
    playSid.disabled = true;
    d.controls = {
        control(kIdcForceNtsc, K::CheckBox, "Force NTSC song speed", 14, 14, 400, 22),
        playSid,
        label("Don't touch these unless you know what you are doing!", 14, 78, 400),
    };
    addOkCancel(d);
    return d;
}

// The run time is tied to its setting through optionEdit, while the database path starts empty and
// carries no key. The path is read-only, with the Browse button beside it.
DialogTemplate makeGeneralOptions() {
    DialogTemplate d;
    d.id = kIddGeneralOptions;
    d.caption = "Resonote - General Options";
    d.width = 500;
    d.height = 224;
    d.controls = {
        control(kIdcAutoSave, K::CheckBox, "Autosave (don't prompt)", 14, 14, 470, 22),
        label("If songlength database is unavailable or disabled, run songs for", 14, 50, 472),
        optionEdit(kIdcRunSeconds, settings_keys::kSeconds, 14, 74, 64),
        label("seconds.", 86, 76, 120),
        label("Songlength database:", 14, 116, 300),
        control(kIdcDatabasePath, K::ReadOnlyEdit, "", 14, 140, 376, 24),
        control(kIdcBrowseDatabase, K::Button, "Browse", 398, 138, 88, 28),
    };
    addOkCancel(d);
    return d;
}

// The check boxes are 28 pixels apart and the last ends at y 120. The buttons start at 144, so a
// fifth row would overlap them unless the height grows.
DialogTemplate makeTextOptions() {
    DialogTemplate d;
    d.id = kIddTextOptions;
    d.caption = "Resonote - Text Output Options";
    d.width = 360;
    d.height = 184;
    d.controls = {
        control(kIdcSmpteTime, K::CheckBox, "SMPTE time format", 14, 14, 330, 22),
        control(kIdcEnglishNotes, K::CheckBox, "English notes", 14, 42, 330, 22),
        control(kIdcAlwaysNotes, K::CheckBox, "Always show notes", 14, 70, 330, 22),
        control(kIdcInhibitFrequency, K::CheckBox, "Inhibit frequency display column", 14, 98, 330, 22),
    };
    addOkCancel(d);
    return d;
}

}  // namespace

// Gives "Resonote Version 1.0" with the fallback version. A version defined by the build must
// include its quotes, since a bare number would not compile here.
std::string aboutVersionLine() { return std::string(text::kApplicationTitle) + " Version " + RESONOTE_VERSION; }

const std::vector<Menu>& mainMenu() {
    // Entries with command 0 are separators. The single kIdFileMru1 entry stands for the whole
    // list of recent files, whose further command numbers appear nowhere in this table.
    static const std::vector<Menu> menu = {
        {"&File",
         {
             {kIdFileOpen, "&Open...\tCtrl+O", "Ctrl+O", "Open an existing document\nOpen"},
             {0, "", "", ""},
             {kIdFileMru1, text::kRecentFile, "", text::kRecentFilePrompt},
             {0, "", "", ""},
             {kIdAppExit, "E&xit", "Ctrl+Q", "Quit the application; prompts to save documents\nExit"},
         }},
        {"&View",
         {
             {kIdViewStatusBar, "&Status Bar", "", "Show or hide the status bar\nToggle StatusBar"},
         }},
        {"&Tools",
         {
             {kIdToolsOptions, "Options", "", ""},
             {kIdToolsMidiOptions, "&MIDI Options\tCtrl+M", "Ctrl+M", "View or change the MIDI file output options."},
             {kIdToolsTextOptions, "&Text Options\tCtrl+T", "Ctrl+T", "View or change the text file output options."},
             {kIdToolsOtherOptions, "Other Options", "", "View or change additional options."},
         }},
        {"&Help",
         {
             {kIdAppAbout, "&About Resonote...", "F1",
              "Display program information, version number and copyright\nAbout"},
         }},
    };
    return menu;
}

std::string commandPrompt(int command) {
    // The menu table holds only the first recent-file number, so the whole range 0xE110 to 0xE117
    // is answered here, before the search.
    if (command >= kIdFileMru1 && command < kIdFileMru1 + kRecentFileCount) return text::kRecentFilePrompt;
    // The first match wins. Command 0 finds a separator and so yields its empty prompt.
    for (const Menu& menu : mainMenu())
        for (const MenuItem& item : menu.items)
            if (item.command == command) return item.prompt;
    // An unknown command gives the same result as a known one without a prompt, such as
    // kIdToolsOptions, so callers cannot tell the two apart.
    return "";
}

// The reference stays valid until the program ends, and each call returns the same object. The
// same holds for the dialog functions below.
const DialogTemplate& aboutDialog() {
    static const DialogTemplate d = makeAbout();
    return d;
}

const DialogTemplate& mainForm() {
    static const DialogTemplate d = makeMainForm();
    return d;
}

// Being shared and const, the template cannot hold the user's current values; its option edits
// only point to the keys under which those are stored.
const DialogTemplate& midiOptionsDialog() {
    static const DialogTemplate d = makeMidiOptions();
    return d;
}

const DialogTemplate& otherOptionsDialog() {
    static const DialogTemplate d = makeOtherOptions();
    return d;
}

const DialogTemplate& generalOptionsDialog() {
    static const DialogTemplate d = makeGeneralOptions();
    return d;
}

const DialogTemplate& textOptionsDialog() {
    static const DialogTemplate d = makeTextOptions();
    return d;
}

}  // namespace resonote::app
