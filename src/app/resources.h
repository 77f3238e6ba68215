// The program's resources: control and command numbers, the menu with its
// accelerators and status-bar prompts, the texts the shell shows, and the
// templates of the main form and the dialogs.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "app/controls.h"

namespace resonote::app {

// Resource numbers.
inline constexpr int kIdrMainFrame = 128;  // menu, accelerators, document template
inline constexpr int kIddAboutBox = 100;
inline constexpr int kIddMainForm = 101;
inline constexpr int kIddMidiOptions = 130;
inline constexpr int kIddOtherOptions = 132;
inline constexpr int kIddGeneralOptions = 140;
inline constexpr int kIddTextOptions = 141;

// Main form controls.
inline constexpr int kIdcTitle = 1000;
inline constexpr int kIdcAuthor = 1001;
inline constexpr int kIdcCopyright = 1002;
inline constexpr int kIdcCreateMidi = 1003;
inline constexpr int kIdcSongScroll = 1005;
inline constexpr int kIdcHighestSong = 1008;
inline constexpr int kIdcLowestSong = 1009;
inline constexpr int kIdcSong = 1010;
inline constexpr int kIdcSeconds = 1053;
inline constexpr int kIdcUseDatabase = 1054;
inline constexpr int kIdcCreateText = 1057;

// MIDI options.
inline constexpr int kIdcCheckEnvelope = 1014;
inline constexpr int kIdcMuteVoice1 = 1032;
inline constexpr int kIdcMuteVoice2 = 1033;
inline constexpr int kIdcMuteVoice3 = 1034;
inline constexpr int kIdcMuteDigis = 1035;
inline constexpr int kIdcTimebase = 1040;
inline constexpr int kIdcTempo = 1041;
inline constexpr int kIdcPitchbendSensitivity = 1042;
inline constexpr int kIdcSpeedScale = 1043;
inline constexpr int kIdcP2nNone = 1045;
inline constexpr int kIdcP2nAll = 1046;
inline constexpr int kIdcP2nCustom = 1047;
inline constexpr int kIdcP2nArg = 1048;
inline constexpr int kIdcP2wNone = 1049;
inline constexpr int kIdcP2wAll = 1050;
inline constexpr int kIdcP2wCustom = 1051;
inline constexpr int kIdcP2wArg = 1052;
inline constexpr int kIdcP2nThreshold = 1058;
inline constexpr int kIdcNoiseUpDown = 1070;
inline constexpr int kIdcNoiseLevel = 1071;
inline constexpr int kIdcDetectTempo = 1072;
inline constexpr int kIdcExtraEvents = 1073;
inline constexpr int kIdcOwnSyncPitch = 1074;
inline constexpr int kIdcGeneralMidi = 1075;
inline constexpr int kIdcQuantize = 1076;
inline constexpr int kIdcP2nHeld = 1077;

// The quantize drop-down's items and the Quantize values (steps per quarter
// note) they stand for: eighths, sixteenths, thirty-seconds.
struct QuantizeItem {
    const char* text;
    int steps;
};
inline constexpr std::array<QuantizeItem, 4> kQuantizeItems{{{"off", 0}, {"1/8", 2}, {"1/16", 4}, {"1/32", 8}}};

// Other options.
inline constexpr int kIdcPlaySidMemory = 1026;
inline constexpr int kIdcForceNtsc = 1027;

// General options.
inline constexpr int kIdcAutoSave = 1055;
inline constexpr int kIdcRunSeconds = 1056;
inline constexpr int kIdcBrowseDatabase = 1064;
inline constexpr int kIdcDatabasePath = 1065;

// Text options.
inline constexpr int kIdcSmpteTime = 1059;
inline constexpr int kIdcEnglishNotes = 1060;
inline constexpr int kIdcAlwaysNotes = 1061;
inline constexpr int kIdcInhibitFrequency = 1062;

// Commands (the framework's standard numbers where there is one).
inline constexpr int kIdFileOpen = 0xE101;
inline constexpr int kIdFileMru1 = 0xE110;  // ..kIdFileMru1 + 7
inline constexpr int kIdAppAbout = 0xE140;
inline constexpr int kIdAppExit = 0xE141;
inline constexpr int kIdViewStatusBar = 0xE801;
inline constexpr int kIdToolsOptions = 32771;
inline constexpr int kIdToolsMidiOptions = 32772;
inline constexpr int kIdToolsTextOptions = 32773;
inline constexpr int kIdToolsOtherOptions = 32774;

// The File menu lists this many recent files, newest first.
inline constexpr int kRecentFileCount = 8;

struct MenuItem {
    int command = 0;          // 0 = separator
    std::string text;         // with '&' mnemonic and "\t" accelerator text
    std::string accelerator;  // key sequence, e.g. "Ctrl+O"; empty = none
    std::string prompt;       // status-bar prompt "line\ntool tip"; empty = none
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

const std::vector<Menu>& mainMenu();
// The status-bar prompt of a command, "" when it has none.
std::string commandPrompt(int command);

namespace text {
// The product name in window and dialog titles (the program file is
// resonotew).
inline constexpr const char* kApplicationTitle = "Resonote";
inline constexpr const char* kDocumentTemplate = "Resonotew\n\nResono\n\n\nResonotew.Document\nResono Document";
inline constexpr const char* kUntitled = "Untitled";
inline constexpr const char* kReady = "Ready";
inline constexpr const char* kRecentFile = "Recent File";
inline constexpr const char* kRecentFilePrompt = "Open this document";
inline constexpr const char* kNotATune = "Not a SID tune!";
inline constexpr const char* kUnknown = "<?>";
inline constexpr const char* kSelectDatabase = "Select Songlength.txt";
inline constexpr const char* kTextFilter = "(Text files) *.txt|*.txt|(All files) *.*|*.*||";
inline constexpr const char* kMidiFilter = "(MIDI files) *.mid|*.mid|(All files) *.*|*.*||";
inline constexpr const char* kAllFilesFilter = "All Files (*.*)|*.*||";
// The Open dialog: every kind of file a tune can be opened from, the halves
// of the two-file formats included.
inline constexpr const char* kTuneFilter =
    "SID tunes|*.sid;*.psid;*.rsid;*.mus;*.str;*.dat;*.inf;*.info;*.pp|All files|*|";
// The song-length database dialogs: both names the collections use.
inline constexpr const char* kDatabaseFilter =
    "Song-length databases|Songlengths.txt;Songlengths.md5;*.txt;*.md5|All files|*|";
inline constexpr const char* kMissingFile = "This file no longer exists:";
inline constexpr const char* kRemoveFromRecent = "Remove it from the recent files?";
inline constexpr const char* kNotADatabase = "File doesn't appear to be a songlength database!";
inline constexpr const char* kWorking = "Working...";
inline constexpr const char* kDone = "Done";
inline constexpr const char* kCancelled = "Cancelled";
inline constexpr const char* kCancelButton = "Cancel";
inline constexpr const char* kCancelTip = "Stop the conversion (Esc); no file is written";
inline constexpr const char* kOverwrite = "\nOverwrite?";
inline constexpr const char* kRuntimeException = "Run-time exception caught!";
inline constexpr const char* kException = "Exception!";
inline constexpr const char* kNone = "None";
inline constexpr const char* kNoSaveDir = "-";
}  // namespace text

// The line of the About box: product name and version.
std::string aboutVersionLine();

const DialogTemplate& aboutDialog();
const DialogTemplate& mainForm();
const DialogTemplate& midiOptionsDialog();
const DialogTemplate& otherOptionsDialog();
const DialogTemplate& generalOptionsDialog();
const DialogTemplate& textOptionsDialog();

}  // namespace resonote::app
