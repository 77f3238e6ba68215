// CResonotewView: the main form (dialog 101).
//
// Shows the tune's title, author and copyright (a MUS file's first three text
// lines, with all five as their tool tip), lets the user pick a song on
// the scroll bar, shows for how many seconds the song will be converted, and
// runs the two create commands and the Tools dialogs. The form is refreshed
// after every change that can alter what it shows: an opened or dropped
// file, a song step, the use-database box, a confirmed options dialog.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/controls.h"
#include "tune/tune_info.h"

namespace resonote::app {

class CResonotewApp;
class CResonotewDoc;

class CResonotewView : public DialogLogic {
public:
    explicit CResonotewView(CResonotewApp& app);

    // The window exists; reads the use-database setting.
    void onCreate(DialogWindow& window);
    // After a document was opened or created: back to the default song.
    void onInitialUpdate();
    void onUpdate();
    // Recomputes and shows everything (the form's redraw).
    void redraw();

    // DialogLogic
    void onCommand(DialogWindow& window, int id) override;
    void onScroll(DialogWindow& window, int id, ScrollCode code, int position) override;

    // Tools menu; false for a command the view does not handle.
    bool onMenuCommand(int commandId);
    void onDropFiles(const std::vector<std::string>& paths);

    int currentSong() const { return currentSong_; }
    int secondsToRun() const { return secondsToRun_; }
    void setSecondsToRun(int seconds) { secondsToRun_ = seconds; }
    bool useSonglengthDatabase() const { return useSonglengthDatabase_; }
    // Unticks the use-database box and stores that.
    void disableSonglengthDatabase();

    void onCreateMidiFile();
    void onCreateTextFile();

private:
    void refresh();
    void showTexts(DialogWindow& w, const TuneInfo& info);
    void onUseDatabaseClicked();
    void onMidiOptions();
    void onTextOptions();
    void onGeneralOptions();
    void onOtherOptions();
    // The song length from the database, plus one second; nullopt when the
    // database is off or does not know the song.
    std::optional<int> databaseSeconds();

    CResonotewApp& app_;
    DialogWindow* window_ = nullptr;
    int currentSong_ = 0;
    int sidCount_ = 1;  // of the tune shown
    int secondsToRun_ = 0;
    bool useSonglengthDatabase_ = false;
    bool firstUpdateDone_ = false;
    // While the user drags the scroll thumb no message box interrupts the
    // drag; the release refreshes once more.
    bool draggingThumb_ = false;

    // The last failed lookup that was reported: the same tune, song and
    // database are not reported again at the next redraw.
    struct LookupKey {
        unsigned document = 0;
        int song = 0;
        unsigned database = 0;
        bool operator==(const LookupKey&) const = default;
    };
    std::optional<LookupKey> lastLookupWarning_;
};

}  // namespace resonote::app
