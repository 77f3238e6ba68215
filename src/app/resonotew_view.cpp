/*
 * Shows the document's tune in the main form and turns the form's controls, the Tools menu and
 * dropped files into actions. Most paths change some state (the song number, the database switch,
 * a stored setting) and then call redraw, which rebuilds the whole form through refresh. The
 * seconds come from the settings unless the song-length database is switched on and knows the
 * song. onCreate has to run first, since it supplies the window the rest draws on.
 */
#include "app/resonotew_view.h"

#include <algorithm>
#include <string>

#include "app/conversion_command.h"
#include "app/desktop.h"
#include "app/general_options_dialog.h"
#include "app/midi_options_dialog.h"
#include "app/other_options_dialog.h"
#include "app/resonotew_app.h"
#include "app/resonotew_doc.h"
#include "app/resources.h"
#include "app/stored_option.h"
#include "app/text_options_dialog.h"
#include "core/settings_store.h"
#include "songlength/song_lengths.h"
#include "tune/latin1_text.h"

namespace resonote::app {

namespace {

// "Song: 3", and for a tune for two or three SIDs "Song: 3 (2 SIDs)".
std::string songText(int song, int sids) {
    std::string text = "Song: " + std::to_string(song);
    if (sids > 1) text += " (" + std::to_string(sids) + " SIDs)";
    return text;
}

}  // namespace

CResonotewView::CResonotewView(CResonotewApp& app) : app_(app) {}

void CResonotewView::onCreate(DialogWindow& window) {
    window_ = &window;
    // Both are needed: the stored switch counts only if a database was loaded, which initInstance
    // does before it creates the view. The setting itself is not changed here, so the wish
    // survives a start without a database.
    useSonglengthDatabase_ = app_.songlengthDatabaseReady() &&
                             readInteger(app_.desktop().settings(), settings_keys::kUseSonglengthDatabase) != 0;
}

void CResonotewView::onInitialUpdate() {
    onUpdate();
    // The frame is fitted once, at the first update; opening further tunes does not fit it again.
    if (!firstUpdateDone_) {
        firstUpdateDone_ = true;
        app_.desktop().fitFrameToForm();
    }
}

void CResonotewView::onUpdate() {
    // Song numbers start at 1; 0 means none is chosen yet, and refresh replaces it with the tune's
    // default song.
    currentSong_ = 0;
    redraw();
}

void CResonotewView::redraw() {
    // Before onCreate there is no window, and the call does nothing.
    if (window_) refresh();
}

void CResonotewView::refresh() {
    DialogWindow& w = *window_;
    CResonotewDoc& document = app_.document();
    if (document.tuneLoaded()) {
        TuneInfo info;
        document.tune().getInfo(info);
        if (currentSong_ == 0) currentSong_ = info.defaultSong;
        w.setScrollRange(kIdcSongScroll, 1, info.songCount, 1);
        w.setScrollPosition(kIdcSongScroll, currentSong_);
        w.setText(kIdcLowestSong, "1");
        w.setText(kIdcHighestSong, std::to_string(info.songCount));
        // Kept for onScroll, which writes the song text without asking the tune again.
        sidCount_ = info.sidCount;
        w.setText(kIdcSong, songText(currentSong_, sidCount_));
        showTexts(w, info);
        // The stored seconds are the fallback; a database hit replaces them. This comes after
        // currentSong_ is settled, because the lookup uses that number.
        secondsToRun_ = readInteger(app_.desktop().settings(), settings_keys::kSeconds);
        if (const std::optional<int> seconds = databaseSeconds()) secondsToRun_ = *seconds;
        w.setText(kIdcSeconds, "Seconds: " + std::to_string(secondsToRun_));
        w.setEnabled(kIdcCreateMidi, true);
        w.setEnabled(kIdcCreateText, true);
    } else {
        w.setScrollRange(kIdcSongScroll, 1, 1, 1);
        w.setScrollPosition(kIdcSongScroll, 1);
        w.setText(kIdcLowestSong, "1");
        w.setText(kIdcHighestSong, "1");
        w.setText(kIdcSong, "Song: 1");
        for (int place : {kIdcTitle, kIdcAuthor, kIdcCopyright}) {
            w.setText(place, text::kUnknown);
            w.setToolTip(place, "");
        }
        w.setText(kIdcSeconds, "Seconds: 0");
        w.setEnabled(kIdcCreateMidi, false);
        w.setEnabled(kIdcCreateText, false);
    }
    // The check box follows the flag, so a database that failed to load after a click is unticked
    // here.
    w.setChecked(kIdcUseDatabase, useSonglengthDatabase_);
    w.setEnabled(kIdcUseDatabase, true);
}

void CResonotewView::showTexts(DialogWindow& w, const TuneInfo& info) {
    const int places[] = {kIdcTitle, kIdcAuthor, kIdcCopyright};
    const char* const fields[] = {info.title, info.author, info.copyright};
    // A MUS file has five free text lines instead of the three fields: the
    // first three take the fields' places, and all five are the tool tip of
    // those places, so none is lost.
    const bool lines = !info.title && !info.author && !info.copyright && info.infoStringCount > 3;
    std::string allLines;
    if (lines) {
        // Two limits hold: the count the tune reports and the size of the array. A null line still
        // gets its line break, so the later lines keep their places in the tool tip.
        for (std::size_t i = 0; i < info.infoStringCount && i < info.infoStrings.size(); ++i) {
            if (i > 0) allLines += '\n';
            if (info.infoStrings[i]) allLines += latin1ToUtf8(info.infoStrings[i]);
        }
    }
    for (std::size_t i = 0; i < std::size(places); ++i) {
        const char* text = lines ? info.infoStrings[i] : fields[i];
        // A text the tune does not have leaves the control as it was.
        if (text) w.setText(places[i], latin1ToUtf8(text));
        // For a tune with ordinary fields allLines is empty, which clears the tool tip a MUS file
        // left behind.
        w.setToolTip(places[i], allLines);
    }
}

// Gives the length of the current song, or nothing when the database is off, not loaded or does
// not know the song. A miss also warns the user, so a plain refresh can open a message box.
std::optional<int> CResonotewView::databaseSeconds() {
    if (!useSonglengthDatabase_ || !app_.songlengthDatabaseReady()) return std::nullopt;
    // The tune's fingerprint first; databases keyed by the MD5 of the whole
    // file (the newer HVSC ones) are found by that key.
    const SongLength length = findSongLength(app_.songlengthDatabase(), app_.document().tune(), currentSong_);
    if (length.found) {
        // Forgetting the last warning lets a song that is missing warn again when the user comes
        // back to it from one that was found.
        lastLookupWarning_.reset();
        // One second is added to the length found: 180 becomes 181.
        return length.seconds + 1;
    }
    // Tune load, song and database load together name one miss, so repeated redraws warn once,
    // while a new tune, song or database warns afresh. The key is stored before the box opens, so
    // a redraw during the box does not open a second one. A drag neither warns nor stores the key,
    // which leaves the warning to the first redraw after it.
    const LookupKey key{app_.document().loadCount(), currentSong_, app_.databaseLoadCount()};
    if (!draggingThumb_ && lastLookupWarning_ != key) {
        lastLookupWarning_ = key;
        app_.desktop().messageBox(length.message, MessageIcon::Warning);
    }
    return std::nullopt;
}

void CResonotewView::onCommand(DialogWindow&, int id) {
    switch (id) {
    case kIdcUseDatabase: onUseDatabaseClicked(); break;
    case kIdcCreateMidi: onCreateMidiFile(); break;
    case kIdcCreateText: onCreateTextFile(); break;
    default: break;
    }
}

void CResonotewView::onScroll(DialogWindow& w, int id, ScrollCode code, int position) {
    if (id != kIdcSongScroll) return;
    const ScrollInfo info = w.scrollInfo(id);
    const int lowest = info.minimum;
    // The last reachable position leaves one page inside the range: 1 to 10 with page 3 ends at 8,
    // and with page 1, as refresh sets it, at 10. A page of 0 counts as 1.
    const int highest = std::max(lowest, info.maximum - std::max(info.page, 1) + 1);
    int newPosition = info.position;
    switch (code) {
    case ScrollCode::LineLeft:
        if (newPosition > lowest) --newPosition;
        break;
    case ScrollCode::LineRight:
        if (newPosition < highest) ++newPosition;
        break;
    case ScrollCode::PageLeft: newPosition = std::max(lowest, newPosition - info.page); break;
    case ScrollCode::PageRight: newPosition = std::min(highest, newPosition + info.page); break;
    case ScrollCode::Left: newPosition = lowest; break;
    case ScrollCode::Right: newPosition = highest; break;
    case ScrollCode::ThumbPosition:
    case ScrollCode::ThumbTrack: newPosition = position; break;
    case ScrollCode::EndScroll: break;
    }
    // Set only around this redraw, to keep databaseSeconds from opening a box for each song the
    // thumb passes.
    draggingThumb_ = code == ScrollCode::ThumbTrack;
    w.setScrollPosition(id, newPosition);
    w.setText(kIdcSong, songText(newPosition, sidCount_));
    // Must be set before redraw, which puts the scroll bar and the song text back to currentSong_.
    currentSong_ = newPosition;
    redraw();
    draggingThumb_ = false;
}

void CResonotewView::onUseDatabaseClicked() {
    DialogWindow& w = *window_;
    SettingsStore& store = app_.desktop().settings();
    const SettingKey& key = settings_keys::kUseSonglengthDatabase;
    // Switching off, or on with a database loaded, only stores the switch. Switching on without
    // one asks for a file first.
    useSonglengthDatabase_ = w.isChecked(kIdcUseDatabase);
    if (!useSonglengthDatabase_) {
        writeSwitch(store, key, false);
    } else if (app_.songlengthDatabaseReady()) {
        writeSwitch(store, key, true);
    } else {
        if (const std::optional<std::string> path = chooseDatabaseFile(app_.desktop())) {
            // The path is stored first because loadSonglengthDatabase reads it from the settings.
            // If the load fails, the switch is stored as off.
            writeText(store, settings_keys::kSonglengthDatabase, *path);
            useSonglengthDatabase_ = app_.loadSonglengthDatabase();
            writeSwitch(store, key, useSonglengthDatabase_);
        } else {
            w.setChecked(kIdcUseDatabase, false);
            useSonglengthDatabase_ = false;
            writeSwitch(store, key, false);
        }
    }
    redraw();
}

// Does not refresh the seconds; the caller redraws afterwards, as onGeneralOptions does.
void CResonotewView::disableSonglengthDatabase() {
    useSonglengthDatabase_ = false;
    if (window_) window_->setChecked(kIdcUseDatabase, false);
    writeSwitch(app_.desktop().settings(), settings_keys::kUseSonglengthDatabase, false);
}

// False means the command is not one of the view's.
bool CResonotewView::onMenuCommand(int commandId) {
    switch (commandId) {
    case kIdToolsOptions: onGeneralOptions(); return true;
    case kIdToolsMidiOptions: onMidiOptions(); return true;
    case kIdToolsTextOptions: onTextOptions(); return true;
    case kIdToolsOtherOptions: onOtherOptions(); return true;
    default: return false;
    }
}

void CResonotewView::onDropFiles(const std::vector<std::string>& paths) {
    // Only the first file is opened. If it is not a tune, the title, song and form stay as they
    // are.
    if (paths.empty() || !app_.document().onOpenDocument(paths.front())) return;
    // The title names the tune shown. A dropped tune starts at its default
    // song like an opened one; the previous tune's song number means nothing
    // for it. The recent-file list is only for files opened from the menu.
    app_.showTitleOf(paths.front());
    currentSong_ = 0;
    redraw();
}

void CResonotewView::onCreateMidiFile() {
    ConversionCommand(app_.desktop(), app_.document(), *this).run(ConversionSettings::kMidiOutput);
}

void CResonotewView::onCreateTextFile() {
    ConversionCommand(app_.desktop(), app_.document(), *this).run(ConversionSettings::kTextOutput);
}

void CResonotewView::onMidiOptions() {
    SettingsStore& store = app_.desktop().settings();
    CMidiOptionsDialog dialog(store);
    // The dialog works on values of its own until it is accepted; a cancelled one saves nothing.
    if (app_.desktop().runModal(midiOptionsDialog(), dialog)) dialog.save(store);
}

void CResonotewView::onTextOptions() {
    SettingsStore& store = app_.desktop().settings();
    CTextOptionsDialog dialog(store);
    if (app_.desktop().runModal(textOptionsDialog(), dialog)) dialog.save(store);
}

void CResonotewView::onOtherOptions() {
    SettingsStore& store = app_.desktop().settings();
    COtherOptionsDialog dialog(store);
    if (app_.desktop().runModal(otherOptionsDialog(), dialog)) dialog.save(store);
}

void CResonotewView::onGeneralOptions() {
    Desktop& desktop = app_.desktop();
    SettingsStore& store = desktop.settings();
    CGeneralOptionsDialog dialog(store, desktop);
    if (!desktop.runModal(generalOptionsDialog(), dialog)) return;
    writeSwitch(store, settings_keys::kAutoSave, dialog.autoSave());
    writeText(store, settings_keys::kSonglengthDatabase, dialog.databasePath());
    // The load runs even if the path is unchanged, and it reads the path just stored. Any path but
    // "None" raises the load count, so a song still missing is reported again.
    app_.loadSonglengthDatabase();
    if (useSonglengthDatabase_ && !app_.songlengthDatabaseReady()) disableSonglengthDatabase();
    const int seconds = dialog.seconds();
    writeInteger(store, settings_keys::kSeconds, seconds);
    // With a tune loaded, refresh reads the stored seconds itself; this line matters when there is
    // none, as refresh then leaves secondsToRun_ alone.
    if (!useSonglengthDatabase_) secondsToRun_ = seconds;
    redraw();
}

}  // namespace resonote::app
