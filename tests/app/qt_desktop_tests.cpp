// The shell over real Qt widgets (offscreen): the main window opens a real
// tune, its "Create MIDI file" button writes the file, the dialogs' widgets
// follow the same rules as the scripted ones, and --screenshots photographs
// every window.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "app/conversion_command.h"
#include "app/main_frame.h"
#include "app/qt_desktop.h"
#include "app/qt_file_filters.h"
#include "app/qt_text.h"
#include "settings/qt_settings_store.h"
#include "shell_fixture.h"
#include "songlength/song_lengths.h"
#include "tune/tune.h"

namespace app_test {
namespace {

using namespace app;
namespace fs = std::filesystem;

// An example tune of the project, copied so the output lands in a
// temporary folder; the bundled one when the examples were not built.
std::string exampleTune(const fixtures::ScratchFolder& folder) {
    // The copy gets the fixed name example.sid whichever tune is picked, because tests compare the
    // window title and the folder's contents with that name.
    const fs::path target = folder.path() / "example.sid";
    std::error_code error;
    // With the error code passed in, a missing examples folder gives an empty range instead of an
    // exception, and control falls through to the built tune below. The order of entries is
    // unspecified, so tests must not rely on a particular title or number of songs.
    for (const auto& entry : fs::directory_iterator(RESONOTE_EXAMPLES_DIR, error)) {
        if (entry.path().extension() == ".sid") {
            fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
            return target.string();
        }
    }
    return writeFile(target, psidTune(1, 1, "Arpeggio in C", "Resonote example", "2026")).string();
}

// Compares the whole text, so the mnemonic's ampersand belongs to the argument: "Create &MIDI
// file" matches, "Create MIDI file" does not. The root itself is not searched, the first match
// wins, and no match gives null, which some callers use to prove that a widget is gone.
template <typename Widget>
Widget* findByText(QWidget* root, const QString& text) {
    for (Widget* widget : root->findChildren<Widget*>())
        if (widget->text() == text) return widget;
    return nullptr;
}

TEST(QtDesktopTest, CreateMidiFileWithAutoSaveWritesTheFile) {
    fixtures::ScratchFolder folder;
    const std::string tune = exampleTune(folder);
    // The same INI store the command line uses, in a temporary place.
    QtSettingsStore store(QString::fromStdString((folder.path() / "Resonotew.ini").string()));
    // Both options are stored before the application opens the tune. Three seconds of music keep
    // the conversion short.
    store.writeInteger("Options", "AutoSave", 1);
    store.writeInteger("Options", "Seconds", 3);

    QtDesktop desktop(store);
    std::vector<std::string> messages;
    // The hook is set before initInstance so that a message raised while the tune opens is
    // collected too. It answers No to each one, and the test later expects that there was none.
    desktop.setMessageHook([&](const std::string& text, MessageIcon, MessageButtons) {
        messages.push_back(text);
        return MessageResult::No;
    });
    // Declared after the desktop it refers to, so it is destroyed first. The same order holds
    // between the store and the desktop.
    CResonotewApp application(desktop);
    application.initInstance(tune);
    QMainWindow* window = desktop.mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "example.sid - Resonote");

    auto* title = qobject_cast<QLabel*>(desktop.formControl(kIdcTitle));
    ASSERT_NE(title, nullptr);
    // The title depends on which example was copied, so the test can ask no more than that it is
    // not this text.
    EXPECT_NE(title->text(), "<?>");
    auto* create = findByText<QPushButton>(window, "Create &MIDI file");
    ASSERT_NE(create, nullptr);
    ASSERT_TRUE(create->isEnabled());
    // No wait follows the click: the checks below count on the conversion having finished by the
    // time mouseClick returns.
    QTest::mouseClick(create, Qt::LeftButton);

    TuneInfo info;
    application.document().tune().getInfo(info);
    // The expected name is worked out by the program's own naming function from the tune's data
    // file name and the current song. The last argument 0 gives the MIDI file's name and 1 the
    // text file's, as the shortcut test shows.
    const fs::path output = folder.path() / outputFileName(info.dataFileName, application.view().currentSong(), 0);
    ASSERT_TRUE(fs::exists(output)) << output;
    std::ifstream in(output, std::ios::binary);
    // A standard MIDI file begins with the four bytes "MThd". If the read fails the array stays
    // zeroed and the comparison fails, so an empty file does not pass.
    char magic[4] = {};
    in.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "MThd");
    // The streamed part is evaluated only when the check fails, and then there is a message, so
    // front() is never called on an empty vector.
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_TRUE(findByText<QLabel>(window->statusBar(), "Done"));
    // The progress bar belongs to the running job and must have left the status bar once "Done"
    // shows.
    EXPECT_EQ(window->statusBar()->findChild<QProgressBar*>(), nullptr);
    window->close();
}

// A started program on one tune, shown and active, so keys reach it.
class QtShell {
public:
    // The members are built before this body runs, but the tune is opened only by initInstance,
    // after the options and the message hook are in place. A fatal gtest assertion cannot be used
    // in a constructor, so the result of the wait is kept in active and the tests that send keys
    // assert it themselves.
    explicit QtShell(const std::string& tune, int seconds = 3) : desktop_(store_) {
        store_.writeInteger("Options", "AutoSave", 1);
        store_.writeInteger("Options", "Seconds", seconds);
        desktop_.setMessageHook([this](const std::string& text, MessageIcon, MessageButtons) {
            messages.push_back(text);
            return MessageResult::No;
        });
        application_.initInstance(tune);
        window()->show();
        window()->activateWindow();
        active = QTest::qWaitForWindowActive(window());
    }
    // Closes the window while the application, desktop and store still exist, since members are
    // destroyed after this body.
    ~QtShell() { window()->close(); }

    QMainWindow* window() const { return desktop_.mainWindow(); }
    QtDesktop& desktop() { return desktop_; }
    CResonotewApp& application() { return application_; }
    QWidget* control(int id) const { return desktop_.formControl(id); }
    MemorySettingsStore& store() { return store_; }
    // The cast is not checked, so the id must be that of a label on the form. The other controls
    // are reached through control().
    QString label(int id) const { return qobject_cast<QLabel*>(control(id))->text(); }
    // Takes the first label found in the status bar, which is the one the tests expect to hold the
    // message text.
    QString statusText() const { return window()->statusBar()->findChild<QLabel*>()->text(); }

    // Declared ahead of the desktop, so it is destroyed after it: the message hook held there
    // writes into this vector through this.
    std::vector<std::string> messages;
    bool active = false;

private:
    // The order of these three is needed: the desktop takes the store and the application takes
    // the desktop, so each is built after what it uses and destroyed before it.
    MemorySettingsStore store_;
    QtDesktop desktop_;
    CResonotewApp application_{desktop_};
};

// Tab goes round every control of the main form, and the song bar moves
// with the keys, its labels with it.
TEST(QtDesktopTest, TheKeyboardReachesEveryControlAndMovesTheSong) {
    fixtures::ScratchFolder folder;
    QtShell shell(writeFile(folder.path() / "twelve.sid", psidTune(12, 3, "T", "A", "R")).string());
    ASSERT_TRUE(shell.active);
    std::set<QWidget*> reached;
    // The focus is noted before each Tab, so the control that has it at the start counts as well.
    // Eight presses are more than the four controls looked for, and the set ignores a control met
    // twice.
    for (int i = 0; i < 8; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        reached.insert(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    for (int id : {kIdcSongScroll, kIdcUseDatabase, kIdcCreateMidi, kIdcCreateText})
        EXPECT_TRUE(reached.count(shell.control(id))) << id;

    auto* bar = qobject_cast<QScrollBar*>(shell.control(kIdcSongScroll));
    bar->setFocus();
    struct Step {
        Qt::Key key;
        int song;
    };
    // The tune has 12 songs and starts at 3, and each step goes on from the one before: Right
    // gives 4, Left 3, End 12. Right at 12 and Left at 1 must stay where they are. PageUp and
    // PageDown move by one song, as 12 to 11 and 1 to 2 show.
    const Step steps[] = {{Qt::Key_Right, 4},    {Qt::Key_Left, 3},  {Qt::Key_End, 12}, {Qt::Key_Right, 12},
                          {Qt::Key_PageUp, 11},  {Qt::Key_Home, 1},  {Qt::Key_Left, 1}, {Qt::Key_PageDown, 2},
                          {Qt::Key_PageDown, 3}, {Qt::Key_PageUp, 2}};
    // After each key the view, the bar and the label must agree, so a change that updates one
    // without the others is caught at the key named in the trace.
    for (const Step& step : steps) {
        SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
        QTest::keyClick(bar, step.key);
        EXPECT_EQ(shell.application().view().currentSong(), step.song);
        EXPECT_EQ(bar->value(), step.song);
        EXPECT_EQ(shell.label(kIdcSong), QString("Song: %1").arg(step.song));
    }
    EXPECT_EQ(shell.label(kIdcLowestSong), "1");
    EXPECT_EQ(shell.label(kIdcHighestSong), "12");
}

// Tab reaches every control a dialog has for input: edits, check boxes,
// buttons, the noise level's arrows (which step with Up and Down) and each
// group of radio buttons.
TEST(QtDesktopTest, TabReachesEveryControlOfTheMidiOptions) {
    QtShell shell("");
    ASSERT_TRUE(shell.active);
    bool checked = false;
    // The hook runs inside onCommand, with the dialog already built, and its return value tells
    // whether the dialog counts as accepted. The checks in it are EXPECT and not ASSERT, because
    // ASSERT returns without a value and the lambda must return a bool.
    shell.desktop().setModalHook([&](QDialog& dialog) {
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        std::set<QWidget*> reached;
        // Forty presses are an upper bound meant to go round the whole dialog. If the focus is
        // lost the loop ends early, and the controls not reached by then fail the checks below.
        for (int i = 0; i < 40; ++i) {
            QWidget* focus = QApplication::focusWidget();
            if (!focus) break;
            reached.insert(focus);
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        int radios = 0;
        QWidget* upDown = nullptr;
        for (QWidget* widget : dialog.findChildren<QWidget*>()) {
            // A radio button is neither a push button nor a check box, so it does not count as
            // input here; Tab stops at one per group, and these are counted apart. Disabled
            // controls are left out since Tab passes over them.
            const bool input = qobject_cast<QLineEdit*>(widget) || qobject_cast<QCheckBox*>(widget) ||
                               qobject_cast<QPushButton*>(widget);
            if (input && widget->isEnabled()) {
                EXPECT_TRUE(reached.count(widget)) << widget->metaObject()->className();
            }
            if (qobject_cast<QRadioButton*>(widget) && reached.count(widget)) ++radios;
            // The noise level's control is recognised by its structure: a widget that is not a
            // tool button itself but has one inside it.
            if (!qobject_cast<QToolButton*>(widget) && widget->findChild<QToolButton*>()) upDown = widget;
        }
        EXPECT_EQ(radios, 2);  // one stop per group; the arrows move inside it
        EXPECT_TRUE(upDown && reached.count(upDown));
        if (upDown) {
            // The label is found by its starting text "1", which needs the fresh store of this
            // shell. The pointer is kept, as the text changes with each key.
            QLabel* level = findByText<QLabel>(&dialog, "1");
            upDown->setFocus();
            QTest::keyClick(upDown, Qt::Key_Up);
            EXPECT_TRUE(level && level->text() == "2");
            // From 1, Up has given 2; two presses of Down lead through 1 to 0.
            QTest::keyClick(upDown, Qt::Key_Down);
            QTest::keyClick(upDown, Qt::Key_Down);
            EXPECT_TRUE(level && level->text() == "0");
        }
        checked = true;
        return false;
    });
    shell.application().frame().onCommand(kIdToolsMidiOptions);
    // Without this flag the test would pass with none of its checks run if the command opened no
    // dialog.
    EXPECT_TRUE(checked);
}

// The buttons' mnemonics and the standard shortcuts work from the keyboard.
TEST(QtDesktopTest, ShortcutsCreateFilesAndReachTheMenuCommands) {
    fixtures::ScratchFolder folder;
    const std::string tune = exampleTune(folder);
    QtShell shell(tune);
    ASSERT_TRUE(shell.active);
    // A mnemonic presses its button as a click does, shown for a moment
    // first: the click comes from the event loop.
    for (const auto& [key, text] :
         {std::pair{Qt::Key_M, "Create &MIDI file"}, std::pair{Qt::Key_X, "Create TE&XT file"}}) {
        // The spy is set up before the key is pressed so that it cannot miss the signal. wait()
        // then runs the event loop in which the delayed click happens, and returns false if no
        // click comes in time.
        QSignalSpy clicked(findByText<QPushButton>(shell.window(), text), &QPushButton::clicked);
        QTest::keyClick(shell.window(), key, Qt::AltModifier);
        EXPECT_TRUE(clicked.wait()) << text;
    }
    TuneInfo info;
    shell.application().document().tune().getInfo(info);
    const int song = shell.application().view().currentSong();
    EXPECT_TRUE(fs::exists(folder.path() / outputFileName(info.dataFileName, song, 0)));
    EXPECT_TRUE(fs::exists(folder.path() / outputFileName(info.dataFileName, song, 1)));
    EXPECT_TRUE(shell.messages.empty()) << shell.messages.front();

    QStringList shortcuts;
    // The actions are read from the window itself and not from its menus, so this checks that each
    // shortcut is attached to the window. toString() gives the portable form, such as "Ctrl+O",
    // whatever the platform or language.
    for (QAction* action : shell.window()->actions()) shortcuts << action->shortcut().toString();
    for (const char* key : {"Ctrl+O", "Ctrl+Q", "F1", "Ctrl+M", "Ctrl+T"}) EXPECT_TRUE(shortcuts.contains(key)) << key;
    std::vector<std::string> dialogs;
    // Returning false ends the dialog as not accepted, so F1 leaves nothing open. Its title is
    // recorded before keyClick returns, and the check follows directly.
    shell.desktop().setModalHook([&](QDialog& dialog) {
        dialogs.push_back(dialog.windowTitle().toStdString());
        return false;
    });
    QTest::keyClick(shell.window(), Qt::Key_F1);
    EXPECT_EQ(dialogs, std::vector<std::string>{"About Resonote"});
}

// The conversion runs on a worker thread: the event loop goes on (the
// progress bar moves while the job runs, the window takes no commands), and
// Cancel stops it without leaving a file.
TEST(QtDesktopTest, ACancelledConversionLeavesNoFile) {
    fixtures::ScratchFolder folder;
    const std::string tune = exampleTune(folder);
    // An hour of music: the first of the 20 steps comes long before the end.
    QtShell shell(tune, 3600);
    ASSERT_TRUE(shell.active);
    const auto mainThread = std::this_thread::get_id();
    // These locals are written by the hooks below through references. They may be, because the job
    // begins and ends within the mouseClick further down.
    int stepsSeen = 0;
    bool formDisabled = false;
    // Called with the job's Cancel button while the form is locked and the progress bar is in
    // place. This lambda returns nothing, so ASSERT can be used in it.
    shell.desktop().setJobHook([&](QPushButton& cancel) {
        formDisabled = !shell.window()->centralWidget()->isEnabled() && !shell.window()->menuBar()->isEnabled();
        auto* bar = shell.window()->statusBar()->findChild<QProgressBar*>();
        ASSERT_NE(bar, nullptr);
        // Pressed from the event loop once the first step has arrived.
        QObject::connect(bar, &QProgressBar::valueChanged, &cancel, [&] {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            // Cancel is pressed at the first step alone; steps that still arrive after it are
            // counted but do not press again.
            if (++stepsSeen == 1) QTest::mouseClick(&cancel, Qt::LeftButton);
        });
        // The window is not closed under the job, and no command starts.
        QTest::keyClick(shell.window(), Qt::Key_F1);
    });
    std::vector<std::string> dialogs;
    // Set before the conversion starts, so that the F1 sent during the job would be recorded here
    // if it opened a dialog. The list must stay empty.
    shell.desktop().setModalHook([&](QDialog& dialog) {
        dialogs.push_back(dialog.windowTitle().toStdString());
        return false;
    });
    QTest::mouseClick(findByText<QPushButton>(shell.window(), "Create &MIDI file"), Qt::LeftButton);
    EXPECT_TRUE(formDisabled);
    EXPECT_GE(stepsSeen, 1);
    // Reaching 20 would mean that the conversion ran to its end in spite of Cancel.
    EXPECT_LT(stepsSeen, 20);
    EXPECT_TRUE(dialogs.empty());
    // The whole folder is listed, not just the output's name looked up, so a partial or temporary
    // file under another name is found too.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"example.sid"});
    EXPECT_TRUE(shell.messages.empty()) << shell.messages.front();
    EXPECT_EQ(shell.statusText(), "Cancelled");
    // After a cancel the window must be usable again: the form is enabled, the Cancel button is
    // gone from the status bar and the title is unchanged.
    EXPECT_TRUE(shell.window()->centralWidget()->isEnabled());
    EXPECT_EQ(findByText<QPushButton>(shell.window()->statusBar(), "Cancel"), nullptr);
    EXPECT_EQ(shell.window()->windowTitle(), "example.sid - Resonote");
}

// Esc is the Cancel button's key.
TEST(QtDesktopTest, EscCancelsAConversion) {
    fixtures::ScratchFolder folder;
    const std::string tune = exampleTune(folder);
    QtShell shell(tune, 3600);
    ASSERT_TRUE(shell.active);
    bool pressed = false;
    shell.desktop().setJobHook([&](QPushButton& cancel) {
        EXPECT_EQ(cancel.shortcut(), QKeySequence(Qt::Key_Escape));
        // The key presses the button as a click does, from the event loop.
        QSignalSpy clicked(&cancel, &QPushButton::clicked);
        QTest::keyClick(shell.window(), Qt::Key_Escape);
        EXPECT_TRUE(clicked.wait());
        pressed = !cancel.isEnabled();  // a pressed Cancel waits for the job
    });
    QTest::mouseClick(findByText<QPushButton>(shell.window(), "Create TE&XT file"), Qt::LeftButton);
    EXPECT_TRUE(pressed);
    EXPECT_EQ(shell.statusText(), "Cancelled");
    // One entry is left in the folder, the tune itself. A text file, even an incomplete one, would
    // make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// A file that does not load leaves the window as it was, and says why.
TEST(QtDesktopTest, AFailedOpenKeepsTheWindow) {
    fixtures::ScratchFolder folder;
    QtShell shell(writeFile(folder.path() / "good.sid", psidTune(2, 2, "Good tune", "A", "R")).string());
    // Three bytes are too few for any tune header, so the open fails after good.sid has been
    // loaded and shown.
    shell.application().openDocumentFile(writeFile(folder.path() / "bad.sid", std::string("bad")).string());
    // The count is asserted first because the next line reads element 0.
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_NE(shell.messages[0].find("bad.sid"), std::string::npos) << shell.messages[0];
    EXPECT_EQ(shell.label(kIdcTitle), "Good tune");
    EXPECT_EQ(shell.window()->windowTitle(), "good.sid - Resonote");
    EXPECT_TRUE(shell.control(kIdcCreateMidi)->isEnabled());
    QStringList items;
    // The first menu of the bar is File, which holds the recent files. A file that failed to open
    // must not be added there, while the good one must be listed exactly once.
    for (QAction* item : shell.window()->menuBar()->actions().front()->menu()->actions()) items << item->text();
    EXPECT_TRUE(items.filter("bad.sid").isEmpty());
    EXPECT_EQ(items.filter("good.sid").size(), 1);
}

// The number edits take only what can make a number (whatever the
// desktop's language writes as decimal point: the store writes "125.0"), a
// value outside the option's range shows as wrong where it is typed, and
// "OK" is refused with the reason: a timebase of 0 is never stored.
TEST(QtDesktopTest, DialogEditsRefuseWhatTheirOptionsDoNotAllow) {
    // Holds the default locale from before the test, which is put back after the dialog closes. No
    // fatal assertion stands in between, as it would leave German set for the tests that follow.
    const QLocale original;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QtShell shell("");
    std::vector<std::string> results;
    shell.desktop().setModalHook([&](QDialog& dialog) {
        // Orders the edits as they are read, by row and then from left to right: one at y 20, x
        // 300 comes before one at y 44, x 10. QRect has no ordering of its own, so the comparison
        // is supplied. Two edits with equal geometry would share one entry.
        std::map<QRect, QLineEdit*, bool (*)(const QRect&, const QRect&)> byPlace(
            [](const QRect& a, const QRect& b) { return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x()); });
        for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) byPlace[edit->geometry()] = edit;
        // The index counts edits in reading order and must be below their number, since std::next
        // does not check for the end. Moving the fields in the dialog changes what 0 and 1 mean
        // here.
        auto editAt = [&](int index) { return std::next(byPlace.begin(), index)->second; };
        QLineEdit* tempo = editAt(0);
        QLineEdit* timebase = editAt(1);
        // Clicked before the typing, so that a tempo of one's own can be entered. The value typed
        // next is the one BPM must hold at the end.
        QTest::mouseClick(findByText<QCheckBox>(&dialog, "Auto-detect tempo"), Qt::LeftButton);
        tempo->selectAll();
        // The point is accepted although German writes a comma, and the final x is refused, which
        // leaves "140.5".
        QTest::keyClicks(tempo, "140.5x");
        results.push_back(fromQt(tempo->text()));
        timebase->selectAll();
        QTest::keyClicks(timebase, "abc");
        results.push_back(fromQt(timebase->text()));
        // No selectAll() is needed: the refused letters left the old value selected, so this key
        // replaces all of it.
        QTest::keyClicks(timebase, "0");
        results.push_back(fromQt(timebase->text()));
        results.push_back(fromQt(timebase->toolTip()));
        results.push_back(
            timebase->palette().color(QPalette::Text) != dialog.palette().color(QPalette::Text) ? "marked" : "plain");
        QTest::mouseClick(findByText<QPushButton>(&dialog, "OK"), Qt::LeftButton);
        // A refused OK must leave the dialog open and put the focus back in the edit with the
        // wrong value.
        results.push_back(dialog.isVisible() ? "open" : "closed");
        results.push_back(timebase->hasFocus() ? "focused" : "not focused");
        // Mended, it is taken.
        timebase->selectAll();
        QTest::keyClicks(timebase, "480");
        results.push_back(timebase->toolTip().isEmpty() ? "no tip" : fromQt(timebase->toolTip()));
        QTest::mouseClick(findByText<QPushButton>(&dialog, "OK"), Qt::LeftButton);
        // The second OK closes the dialog, and its result is handed back so that the application
        // stores the options as it would for a user.
        return dialog.result() == QDialog::Accepted;
    });
    shell.application().frame().onCommand(kIdToolsMidiOptions);
    QLocale::setDefault(original);
    // Letters over the selected "384" are refused and leave it; "0" replaces it.
    EXPECT_EQ(results, (std::vector<std::string>{"140.5", "384", "0", "PPQ=0 is outside 1 to 32767", "marked", "open",
                                                 "focused", "no tip"}));
    // The same text as the tool tip, and once only: the refused OK reports it and the accepted one
    // says nothing.
    EXPECT_EQ(shell.messages, std::vector<std::string>{"PPQ=0 is outside 1 to 32767"});
    MemorySettingsStore& store = shell.store();
    EXPECT_EQ(store.readText("Options", "PPQ", ""), "480");
    EXPECT_EQ(store.readText("Options", "BPM", ""), "140.5");
}

TEST(QtDesktopTest, MenuHasTheItemsPromptsAndAccelerators) {
    MemorySettingsStore store;
    QtDesktop desktop(store);
    CResonotewApp application(desktop);
    application.initInstance("");
    QMainWindow* window = desktop.mainWindow();
    QStringList titles;
    for (QAction* menu : window->menuBar()->actions()) titles << menu->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&View", "&Tools", "&Help"}));
    QStringList items;
    // Each item becomes text, shortcut and prompt with bars between. An item without a shortcut
    // shows two bars together, as in "&Status Bar||Show or hide the status bar". The order of the
    // items is checked as well.
    for (QAction* menu : window->menuBar()->actions())
        for (QAction* item : menu->menu()->actions())
            if (!item->isSeparator())
                items << item->text() + "|" + item->shortcut().toString() + "|" + item->statusTip();
    EXPECT_EQ(items, (QStringList{
                         "&Open...\tCtrl+O|Ctrl+O|Open an existing document",
                         "Recent File||Open this document",
                         "E&xit|Ctrl+Q|Quit the application; prompts to save documents",
                         "&Status Bar||Show or hide the status bar",
                         "Options||",
                         "&MIDI Options\tCtrl+M|Ctrl+M|View or change the MIDI file output options.",
                         "&Text Options\tCtrl+T|Ctrl+T|View or change the text file output options.",
                         "Other Options||View or change additional options.",
                         "&About Resonote...|F1|Display program information, version number and copyright",
                     }));
    EXPECT_TRUE(findByText<QLabel>(window->statusBar(), "Ready"));
    EXPECT_TRUE(findByText<QLabel>(window->statusBar(), "CAP"));
    window->close();
}

TEST(QtDesktopTest, MidiDialogWidgetsFollowTheRules) {
    MemorySettingsStore store;
    QtDesktop desktop(store);
    CResonotewApp application(desktop);
    application.initInstance("");
    bool checked = false;
    desktop.setModalHook([&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Resonote - MIDI Output Options");
        QList<QRadioButton*> customs;
        // Two groups have a button named "Custom:", so the text alone does not tell them apart.
        // The first one found is taken below as the one that enables the notes edit.
        for (QRadioButton* radio : dialog.findChildren<QRadioButton*>())
            if (radio->text() == "Custom:") customs << radio;
        EXPECT_EQ(customs.size(), 2);
        QList<QLineEdit*> edits = dialog.findChildren<QLineEdit*>();
        QLineEdit* notes = nullptr;
        QLineEdit* threshold = nullptr;
        for (QLineEdit* edit : edits) {
            // The notes edit is recognised by its exact place and size, and the threshold by its
            // limit of three characters. A change to the dialog's layout or limits has to be
            // followed here.
            if (edit->geometry() == QRect(468, 87, 36, 24)) notes = edit;
            if (edit->maxLength() == 3) threshold = edit;
        }
        EXPECT_TRUE(notes && threshold);
        // Stands in for ASSERT, which cannot be used in a lambda returning bool. The flag then
        // stays false, so the test fails at the end too.
        if (!notes || !threshold) return false;
        EXPECT_FALSE(notes->isEnabled());
        QTest::mouseClick(customs[0], Qt::LeftButton);
        EXPECT_TRUE(notes->isEnabled());
        notes->clear();
        QTest::keyClicks(notes, "2");
        threshold->clear();
        // Four digits are typed into an edit that holds three, so the last is dropped and "123"
        // remains.
        QTest::keyClicks(threshold, "1234");
        EXPECT_EQ(threshold->text(), "123");
        // The noise level: down twice from 1 stops at 0.
        QList<QToolButton*> arrows = dialog.findChildren<QToolButton*>();
        EXPECT_EQ(arrows.size(), 2);
        QLabel* level = findByText<QLabel>(&dialog, "1");
        EXPECT_NE(level, nullptr);
        for (QToolButton* arrow : arrows)
            if (arrow->arrowType() == Qt::DownArrow) {
                // The first click takes the level from 1 to 0, and the second must not take it
                // below.
                QTest::mouseClick(arrow, Qt::LeftButton);
                QTest::mouseClick(arrow, Qt::LeftButton);
            }
        if (level) {
            EXPECT_EQ(level->text(), "0");
        }
        checked = true;
        // OK is pressed through the button so that the dialog's own checks run. Its result goes
        // back to the application, which then writes the options read below.
        QTest::mouseClick(findByText<QPushButton>(&dialog, "OK"), Qt::LeftButton);
        return dialog.result() == QDialog::Accepted;
    });
    application.frame().onCommand(kIdToolsMidiOptions);
    EXPECT_TRUE(checked);
    // The fallbacks -1 and "" differ from the values expected, so a key that was never written
    // fails the check. This matters most for Noise_Mode, where the right value is 0.
    EXPECT_EQ(store.readInteger("Options", "P2N_Mode", -1), 2);
    EXPECT_EQ(store.readText("Options", "P2N_Arg", ""), "2");
    EXPECT_EQ(store.readText("Options", "P2N_Threshold", ""), "123");
    EXPECT_EQ(store.readInteger("Options", "Noise_Mode", -1), 0);
    desktop.mainWindow()->close();
}

TEST(QtDesktopTest, ScrollBarStepsTheSong) {
    fixtures::ScratchFolder folder;
    const std::string tune = writeFile(folder.path() / "three.sid", psidTune(3, 1, "T", "A", "R")).string();
    MemorySettingsStore store;
    QtDesktop desktop(store);
    CResonotewApp application(desktop);
    application.initInstance(tune);
    auto* bar = qobject_cast<QScrollBar*>(desktop.formControl(kIdcSongScroll));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimum(), 1);
    EXPECT_EQ(bar->maximum(), 3);
    // Starts at song 1 of 3, so a single step gives 2. The action takes the same route through the
    // slider as a click on the bar's arrow.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(application.view().currentSong(), 2);
    EXPECT_EQ(bar->value(), 2);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    // Already at the maximum: the extra step must leave the view, and the label with it, at song
    // 3.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(application.view().currentSong(), 3);
    EXPECT_EQ(qobject_cast<QLabel*>(desktop.formControl(kIdcSong))->text(), "Song: 3");
    desktop.mainWindow()->close();
}

// The mouse wheel moves the slider without a drag, so no release follows:
// the song it lands on is looked up and a missing length reported at once.
TEST(QtDesktopTest, WheelOnTheScrollBarIsAFinishedMove) {
    fixtures::ScratchFolder folder;
    const std::string tune = writeFile(folder.path() / "three.sid", psidTune(3, 1, "T", "A", "R")).string();
    // Loaded here just to compute its fingerprint. The database entry below gives one length,
    // 1:00, for a tune of three songs, so song 1 is known and song 2 is not.
    Tune loaded(tune);
    const std::string database =
        writeFile(folder.path() / "Songlengths.txt", "[Database]\n" + tuneFingerprint(loaded) + "=1:00\n").string();
    MemorySettingsStore store;
    // The database and the switch that turns it on are stored before the application starts, so
    // they already apply when the tune is opened.
    store.writeText("Settings", "Songlength_Database", database);
    store.writeInteger("Options", "Use_Songlength_Database", 1);
    QtDesktop desktop(store);
    std::vector<std::string> messages;
    desktop.setMessageHook([&](const std::string& text, MessageIcon, MessageButtons) {
        messages.push_back(text);
        return MessageResult::Ok;
    });
    CResonotewApp application(desktop);
    application.initInstance(tune);
    // Song 1 has its length, so opening is silent. Were there a message already, the count of one
    // after the wheel would prove nothing.
    ASSERT_TRUE(messages.empty());
    auto* bar = qobject_cast<QScrollBar*>(desktop.formControl(kIdcSongScroll));
    ASSERT_NE(bar, nullptr);
    desktop.mainWindow()->show();
    const QPointF inside(bar->width() / 2.0, bar->height() / 2.0);
    // An angle delta of -120 is one notch of a common wheel, turned towards the user. It must move
    // one song, from 1 to 2.
    QWheelEvent wheel(inside, bar->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &wheel);
    EXPECT_EQ(application.view().currentSong(), 2);
    // Exactly one: the move must be reported without waiting for a release, and not a second time.
    EXPECT_EQ(messages.size(), 1u);
    desktop.mainWindow()->close();
}

TEST(QtDesktopTest, ADroppedFileIsOpened) {
    fixtures::ScratchFolder folder;
    const std::string tune =
        writeFile(folder.path() / "dropped.sid", psidTune(2, 2, "Dropped tune", "A", "R")).string();
    MemorySettingsStore store;
    QtDesktop desktop(store);
    CResonotewApp application(desktop);
    application.initInstance("");
    QMainWindow* window = desktop.mainWindow();
    window->show();
    // The events keep a pointer to this data without owning it, so it has to live until both have
    // been sent.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(tune))});
    const QPoint inside = window->rect().center();
    // The enter event comes first, as in a real drag, where a drop is delivered only to a widget
    // that has accepted the drag.
    QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(inside), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    EXPECT_EQ(qobject_cast<QLabel*>(desktop.formControl(kIdcTitle))->text(), "Dropped tune");
    // The tune has two songs and starts at the second, so 2 shows that its start song was used and
    // not simply the first.
    EXPECT_EQ(application.view().currentSong(), 2);
    EXPECT_EQ(window->windowTitle(), "dropped.sid - Resonote");
    window->close();
}

// Every text of the form and the dialogs fits its control, at the default
// font and at a much larger one.
TEST(QtDesktopTest, NoTextIsClipped) {
    const QFont original = QApplication::font();
    // The window, store and application are built anew for each size, so nothing laid out for one
    // font is measured with the other.
    for (const double points : {original.pointSizeF(), 15.0}) {
        SCOPED_TRACE(points);
        QFont font = original;
        font.setPointSizeF(points);
        // Set before any widget exists, so the form and the dialogs are laid out with this font
        // from the start.
        QApplication::setFont(font);

        MemorySettingsStore store;
        QtDesktop desktop(store);
        CResonotewApp application(desktop);
        fixtures::ScratchFolder folder;
        // The title has 32 characters, the full size of the title field in a PSID header, and
        // twelve songs give two-digit numbers.
        application.initInstance(writeFile(folder.path() / "t.sid", psidTune(12, 1, "A title of thirty-two characters",
                                                                             "An author name", "2026"))
                                     .string());
        const auto expectFits = [](QWidget* root) {
            for (QWidget* widget : root->findChildren<QWidget*>()) {
                if (qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget)) {
                    // The status bar's labels and the arrow buttons are left out; every other
                    // label and button below the root is measured.
                    if (widget->parentWidget() && qobject_cast<QStatusBar*>(widget->parentWidget())) continue;
                    if (qobject_cast<QToolButton*>(widget)) continue;
                    QString text;
                    if (auto* label = qobject_cast<QLabel*>(widget))
                        text = label->text();
                    else
                        text = qobject_cast<QAbstractButton*>(widget)->text();
                    // The size a widget asks for is compared with the size it was given, with one
                    // pixel to spare in width and two in height. A label 80 wide may ask for 81
                    // but not for 82.
                    EXPECT_LE(widget->sizeHint().width(), widget->width() + 1)
                        << text.toStdString() << " in " << root->windowTitle().toStdString();
                    EXPECT_LE(widget->sizeHint().height(), widget->height() + 2)
                        << text.toStdString() << " in " << root->windowTitle().toStdString();
                }
            }
        };
        expectFits(desktop.mainWindow()->centralWidget());
        // One hook serves all five commands: each dialog is measured and then ended as not
        // accepted, so no option changes between them.
        desktop.setModalHook([&](QDialog& dialog) {
            expectFits(&dialog);
            return false;
        });
        for (int command :
             {kIdToolsMidiOptions, kIdToolsTextOptions, kIdToolsOptions, kIdToolsOtherOptions, kIdAppAbout})
            application.frame().onCommand(command);
        desktop.mainWindow()->close();
    }
    // The font belongs to the whole application, so it is put back for the tests that run later in
    // the same process.
    QApplication::setFont(original);
}

TEST(QtDesktopTest, FilterTextsBecomeQtNameFilters) {
    // The input is pairs of description and pattern divided by bars. The description is kept as it
    // is, even with "*.*" in it, while the pattern goes into brackets with "*.*" turned into "*".
    EXPECT_EQ(qtNameFilters("(Text files) *.txt|*.txt|(All files) *.*|*.*||"),
              (std::vector<std::string>{"(Text files) *.txt (*.txt)", "(All files) *.* (*)"}));
    EXPECT_EQ(qtNameFilters("All Files (*.*)|*.*||"), std::vector<std::string>{"All Files (*.*) (*)"});
    // Semicolons between patterns become spaces, and a single bar at the end is enough to close
    // the list.
    EXPECT_EQ(qtNameFilters("Tunes|*.sid;*.mus|"), std::vector<std::string>{"Tunes (*.sid *.mus)"});
}

// The Open dialog and the song-length dialogs show their filters with the
// patterns, as the desktop's other programs do.
TEST(QtDesktopTest, TheTuneAndDatabaseFiltersShowTheirPatterns) {
    struct Case {
        const char* filter;
        QStringList shown;
    };
    const Case cases[] = {
        {text::kTuneFilter, {"SID tunes (*.sid *.psid *.rsid *.mus *.str *.dat *.inf *.info *.pp)", "All files (*)"}},
        {text::kDatabaseFilter,
         {"Song-length databases (Songlengths.txt Songlengths.md5 *.txt *.md5)", "All files (*)"}},
    };
    for (const Case& c : cases) {
        QFileDialog dialog;
        // Keeps to Qt's own dialog, so what is read back does not depend on the platform's file
        // dialog.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        setUpFileDialog(dialog, ".txt", c.filter);
        EXPECT_EQ(dialog.nameFilters(), c.shown);
        // With details hidden Qt would cut the bracketed patterns from the names shown, and for
        // these filters the patterns are what the user should see.
        EXPECT_FALSE(dialog.testOption(QFileDialog::HideNameFilterDetails));
    }
    // The save dialogs' descriptions already name their patterns.
    QFileDialog save;
    setUpFileDialog(save, ".mid", text::kMidiFilter);
    EXPECT_TRUE(save.testOption(QFileDialog::HideNameFilterDetails));
}

// "All Files (*.*)" must list files without an extension too: a data file
// named "tune" is a tune like any other.
TEST(QtDesktopTest, AllFilesFilterListsNamesWithoutADot) {
    fixtures::ScratchFolder folder;
    writeFile(folder.path() / "tune", std::string("data"));
    writeFile(folder.path() / "other.sid", std::string("data"));
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    QStringList filters;
    for (const std::string& filter : qtNameFilters(text::kAllFilesFilter)) filters << QString::fromStdString(filter);
    dialog.setNameFilters(filters);
    dialog.setDirectory(QString::fromStdString(folder.path().string()));
    // "listView" is the object name inside Qt's own file dialog. A native dialog has no such
    // child, hence the option set above.
    auto* list = dialog.findChild<QListView*>("listView");
    ASSERT_NE(list, nullptr);
    // The dialog's model reads the folder in the background.
    QStringList shown;
    // Polls up to 100 times at 50 ms, about five seconds in all, and stops as soon as two names
    // are there. The list is emptied and read again on each round, because rows may arrive one at
    // a time.
    for (int wait = 0; wait < 100 && shown.size() < 2; ++wait) {
        QTest::qWait(50);
        shown.clear();
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row)
            shown << list->model()->index(row, 0, root).data().toString();
    }
    // Sorted so that the comparison does not depend on the order in which the dialog lists its
    // rows.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"other.sid", "tune"}));
}

TEST(ScreenshotsTest, WritesEveryWindow) {
    fixtures::ScratchFolder folder;
    QProcess process;
    // The program runs as a process of its own and inherits this one's environment, so the
    // offscreen platform and the temporary configuration folder set in main() apply to it too.
    process.start(QString(RESONOTE_BIN_DIR) + "/resonotew",
                  {"--screenshots", QString::fromStdString(folder.path().string())});
    // Fails both when the program cannot be started and when it is still running after 60 seconds.
    // Asserted, since the exit code means nothing before the end.
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    for (const char* name : {"main.png", "keyboard.png", "converting.png", "midi-options.png", "invalid-value.png",
                             "text-options.png", "general-options.png", "other-options.png", "about.png"}) {
        const fs::path picture = folder.path() / name;
        ASSERT_TRUE(fs::exists(picture)) << name;
        // A floor of 1000 bytes catches an empty or cut-off picture without comparing any pixels.
        EXPECT_GT(fs::file_size(picture), 1000u) << name;
    }
    // The cancelled conversion of the picture left nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 9);
}

}  // namespace
}  // namespace app_test
