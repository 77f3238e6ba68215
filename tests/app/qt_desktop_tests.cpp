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
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>

#include <filesystem>
#include <fstream>

#include "app/conversion_command.h"
#include "app/main_frame.h"
#include "app/qt_desktop.h"
#include "app/qt_file_filters.h"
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
    const fs::path target = folder.path() / "example.sid";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(RESONOTE_EXAMPLES_DIR, error)) {
        if (entry.path().extension() == ".sid") {
            fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
            return target.string();
        }
    }
    return writeFile(target, psidTune(1, 1, "Arpeggio in C", "Resonote example", "2026")).string();
}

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
    store.writeInteger("Options", "AutoSave", 1);
    store.writeInteger("Options", "Seconds", 3);

    QtDesktop desktop(store);
    std::vector<std::string> messages;
    desktop.setMessageHook([&](const std::string& text, MessageIcon, MessageButtons) {
        messages.push_back(text);
        return MessageResult::No;
    });
    CResonotewApp application(desktop);
    application.initInstance(tune);
    QMainWindow* window = desktop.mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "example.sid - Resonotew");

    auto* title = qobject_cast<QLabel*>(desktop.formControl(kIdcTitle));
    ASSERT_NE(title, nullptr);
    EXPECT_NE(title->text(), "<?>");
    auto* create = findByText<QPushButton>(window, "Create MIDI file");
    ASSERT_NE(create, nullptr);
    ASSERT_TRUE(create->isEnabled());
    QTest::mouseClick(create, Qt::LeftButton);

    TuneInfo info;
    application.document().tune().getInfo(info);
    const fs::path output = folder.path() / outputFileName(info.dataFileName, application.view().currentSong(), 0);
    ASSERT_TRUE(fs::exists(output)) << output;
    std::ifstream in(output, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "MThd");
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_TRUE(findByText<QLabel>(window->statusBar(), "Done"));
    EXPECT_EQ(window->statusBar()->findChild<QProgressBar*>(), nullptr);
    window->close();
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
    for (QAction* menu : window->menuBar()->actions())
        for (QAction* item : menu->menu()->actions())
            if (!item->isSeparator())
                items << item->text() + "|" + item->shortcut().toString() + "|" + item->statusTip();
    EXPECT_EQ(items, (QStringList{
                         "&Open...\tCtrl+O|Ctrl+O|Open an existing document",
                         "Recent File||Open this document",
                         "E&xit||Quit the application; prompts to save documents",
                         "&Status Bar||Show or hide the status bar",
                         "Options||",
                         "&MIDI Options\tCtrl+M|Ctrl+M|View or change the MIDI file output options.",
                         "&Text Options\tCtrl+T|Ctrl+T|View or change the text file output options.",
                         "Other Options||View or change additional options.",
                         "&About Resonotew...||Display program information, version number and copyright",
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
        for (QRadioButton* radio : dialog.findChildren<QRadioButton*>())
            if (radio->text() == "Custom:") customs << radio;
        EXPECT_EQ(customs.size(), 2);
        QList<QLineEdit*> edits = dialog.findChildren<QLineEdit*>();
        QLineEdit* notes = nullptr;
        QLineEdit* threshold = nullptr;
        for (QLineEdit* edit : edits) {
            if (edit->geometry() == QRect(468, 87, 36, 24)) notes = edit;
            if (edit->maxLength() == 3) threshold = edit;
        }
        EXPECT_TRUE(notes && threshold);
        if (!notes || !threshold) return false;
        EXPECT_FALSE(notes->isEnabled());
        QTest::mouseClick(customs[0], Qt::LeftButton);
        EXPECT_TRUE(notes->isEnabled());
        notes->clear();
        QTest::keyClicks(notes, "2");
        threshold->clear();
        QTest::keyClicks(threshold, "1234");
        EXPECT_EQ(threshold->text(), "123");
        // The noise level: down twice from 1 stops at 0.
        QList<QToolButton*> arrows = dialog.findChildren<QToolButton*>();
        EXPECT_EQ(arrows.size(), 2);
        QLabel* level = findByText<QLabel>(&dialog, "1");
        EXPECT_NE(level, nullptr);
        for (QToolButton* arrow : arrows)
            if (arrow->arrowType() == Qt::DownArrow) {
                QTest::mouseClick(arrow, Qt::LeftButton);
                QTest::mouseClick(arrow, Qt::LeftButton);
            }
        if (level) {
            EXPECT_EQ(level->text(), "0");
        }
        checked = true;
        QTest::mouseClick(findByText<QPushButton>(&dialog, "OK"), Qt::LeftButton);
        return dialog.result() == QDialog::Accepted;
    });
    application.frame().onCommand(kIdToolsMidiOptions);
    EXPECT_TRUE(checked);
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
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(application.view().currentSong(), 2);
    EXPECT_EQ(bar->value(), 2);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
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
    Tune loaded(tune);
    const std::string database =
        writeFile(folder.path() / "Songlengths.txt", "[Database]\n" + tuneFingerprint(loaded) + "=1:00\n").string();
    MemorySettingsStore store;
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
    ASSERT_TRUE(messages.empty());
    auto* bar = qobject_cast<QScrollBar*>(desktop.formControl(kIdcSongScroll));
    ASSERT_NE(bar, nullptr);
    desktop.mainWindow()->show();
    const QPointF inside(bar->width() / 2.0, bar->height() / 2.0);
    QWheelEvent wheel(inside, bar->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &wheel);
    EXPECT_EQ(application.view().currentSong(), 2);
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
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(tune))});
    const QPoint inside = window->rect().center();
    QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(inside), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    EXPECT_EQ(qobject_cast<QLabel*>(desktop.formControl(kIdcTitle))->text(), "Dropped tune");
    EXPECT_EQ(application.view().currentSong(), 2);
    window->close();
}

// Every text of the form and the dialogs fits its control, at the default
// font and at a much larger one.
TEST(QtDesktopTest, NoTextIsClipped) {
    const QFont original = QApplication::font();
    for (const double points : {original.pointSizeF(), 15.0}) {
        SCOPED_TRACE(points);
        QFont font = original;
        font.setPointSizeF(points);
        QApplication::setFont(font);

        MemorySettingsStore store;
        QtDesktop desktop(store);
        CResonotewApp application(desktop);
        fixtures::ScratchFolder folder;
        application.initInstance(writeFile(folder.path() / "t.sid", psidTune(12, 1, "A title of thirty-two characters",
                                                                             "An author name", "2026"))
                                     .string());
        const auto expectFits = [](QWidget* root) {
            for (QWidget* widget : root->findChildren<QWidget*>()) {
                if (qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget)) {
                    if (widget->parentWidget() && qobject_cast<QStatusBar*>(widget->parentWidget())) continue;
                    if (qobject_cast<QToolButton*>(widget)) continue;
                    QString text;
                    if (auto* label = qobject_cast<QLabel*>(widget))
                        text = label->text();
                    else
                        text = qobject_cast<QAbstractButton*>(widget)->text();
                    EXPECT_LE(widget->sizeHint().width(), widget->width() + 1)
                        << text.toStdString() << " in " << root->windowTitle().toStdString();
                    EXPECT_LE(widget->sizeHint().height(), widget->height() + 2)
                        << text.toStdString() << " in " << root->windowTitle().toStdString();
                }
            }
        };
        expectFits(desktop.mainWindow()->centralWidget());
        desktop.setModalHook([&](QDialog& dialog) {
            expectFits(&dialog);
            return false;
        });
        for (int command :
             {kIdToolsMidiOptions, kIdToolsTextOptions, kIdToolsOptions, kIdToolsOtherOptions, kIdAppAbout})
            application.frame().onCommand(command);
        desktop.mainWindow()->close();
    }
    QApplication::setFont(original);
}

TEST(QtDesktopTest, FilterTextsBecomeQtNameFilters) {
    EXPECT_EQ(qtNameFilters("(Text files) *.txt|*.txt|(All files) *.*|*.*||"),
              (std::vector<std::string>{"(Text files) *.txt (*.txt)", "(All files) *.* (*)"}));
    EXPECT_EQ(qtNameFilters("All Files (*.*)|*.*||"), std::vector<std::string>{"All Files (*.*) (*)"});
    EXPECT_EQ(qtNameFilters("Tunes|*.sid;*.mus|"), std::vector<std::string>{"Tunes (*.sid *.mus)"});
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
    auto* list = dialog.findChild<QListView*>("listView");
    ASSERT_NE(list, nullptr);
    // The dialog's model reads the folder in the background.
    QStringList shown;
    for (int wait = 0; wait < 100 && shown.size() < 2; ++wait) {
        QTest::qWait(50);
        shown.clear();
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row)
            shown << list->model()->index(row, 0, root).data().toString();
    }
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"other.sid", "tune"}));
}

TEST(ScreenshotsTest, WritesEveryWindow) {
    fixtures::ScratchFolder folder;
    QProcess process;
    process.start(QString(RESONOTE_BIN_DIR) + "/resonotew",
                  {"--screenshots", QString::fromStdString(folder.path().string())});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    for (const char* name : {"main.png", "midi-options.png", "text-options.png", "general-options.png",
                             "other-options.png", "about.png"}) {
        const fs::path picture = folder.path() / name;
        ASSERT_TRUE(fs::exists(picture)) << name;
        EXPECT_GT(fs::file_size(picture), 1000u) << name;
    }
}

}  // namespace
}  // namespace app_test
