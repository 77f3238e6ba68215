#include "app/screenshots.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>

#include "app/example_tune.h"
#include "app/main_frame.h"
#include "app/program_icon.h"
#include "app/qt_desktop.h"
#include "app/qt_text.h"
#include "app/resonotew_app.h"
#include "app/resonotew_view.h"
#include "app/resources.h"
#include "app/stored_option.h"
#include "core/setting_values.h"
#include "core/settings_store.h"

namespace resonote::app {
namespace {

// The window with a plain title bar drawn above it, since an offscreen
// window has no decorations and the caption is part of what is shown.
QImage withTitleBar(QWidget& window) {
    const QPixmap content = window.grab();
    // Painted in the window's own coordinates, at the pixel density of the
    // screen (QT_SCALE_FACTOR, a high font DPI).
    const qreal density = content.devicePixelRatio();
    const QSize size = (QSizeF(content.size()) / density).toSize();
    const int barHeight = 28;
    QImage image(QSize(size.width() + 2, size.height() + barHeight + 1) * density, QImage::Format_ARGB32);
    image.setDevicePixelRatio(density);
    image.fill(QColor(0x50, 0x50, 0x58));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(QRect(1, 1, size.width(), barHeight - 1), QColor(0x2b, 0x4f, 0x8c));
    painter.drawPixmap(6, 5, programPixmap(18));
    QFont font = window.font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(30, 1, size.width() - 36, barHeight - 1), Qt::AlignVCenter | Qt::AlignLeft,
                     window.windowTitle());
    painter.drawPixmap(1, barHeight, content);
    return image;
}

bool save(QWidget& window, const QDir& directory, const char* name) {
    const QString path = directory.filePath(name);
    if (!withTitleBar(window).save(path, "PNG")) {
        std::fprintf(stderr, "resonotew: could not write %s\n", path.toLocal8Bit().constData());
        return false;
    }
    return true;
}

}  // namespace

int takeScreenshots(const std::string& directoryName, const std::string& tunePath) {
    QDir directory(QString::fromStdString(directoryName));
    if (!directory.mkpath(".")) {
        std::fprintf(stderr, "resonotew: could not create %s\n", directoryName.c_str());
        return 1;
    }

    // Without a tune named, the bundled example is photographed.
    QTemporaryDir scratch;
    std::string tune = tunePath;
    if (tune.empty()) {
        const QString examplePath = scratch.filePath("example.sid");
        QFile file(examplePath);
        const std::vector<std::uint8_t> bytes = bundledExampleTune();
        if (!scratch.isValid() || !file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
                static_cast<qint64>(bytes.size())) {
            std::fprintf(stderr, "resonotew: could not write the example tune\n");
            return 1;
        }
        file.close();
        tune = examplePath.toStdString();
    }

    // The pictures show a fresh profile and never touch the user's own.
    MemorySettingsStore store;
    QtDesktop desktop(store);
    desktop.setMessageHook([](const std::string& text, MessageIcon, MessageButtons) {
        std::fprintf(stderr, "resonotew: %s\n", text.c_str());
        return MessageResult::No;
    });

    CResonotewApp application(desktop);
    application.initInstance(tune);
    QMainWindow* mainWindow = desktop.mainWindow();
    QApplication::processEvents();

    bool ok = save(*mainWindow, directory, "main.png");
    const char* target = nullptr;
    desktop.setModalHook([&](QDialog& dialog) {
        QApplication::processEvents();
        ok = save(dialog, directory, target) && ok;
        return false;
    });
    // The keyboard's view: the song bar with the focus.
    mainWindow->show();
    mainWindow->activateWindow();
    // Activation arrives as events; a bounded wait, since a platform may
    // never activate a window.
    for (int i = 0; i < 100 && !mainWindow->isActiveWindow(); ++i) QApplication::processEvents();
    // As after Tab: styles draw the focus only when it came from the keys.
    mainWindow->setAttribute(Qt::WA_KeyboardFocusChange);
    if (QWidget* bar = desktop.formControl(kIdcSongScroll)) bar->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ok = save(*mainWindow, directory, "keyboard.png") && ok;

    // A conversion under way: the progress bar and its Cancel button. It is
    // cancelled before it writes anything, and it would write into the
    // scratch folder, never beside the user's tune.
    writeInteger(store, settings_keys::kAutoSave, 1);
    writeText(store, settings_keys::kLastSaveDir, fromQt(scratch.path()) + "/");
    desktop.setJobHook([&](QPushButton& cancel) {
        // A third of the way, as the bar shows it after a few seconds.
        for (int step = 0; step < 7; ++step) desktop.stepProgressBar();
        QApplication::processEvents();
        ok = save(*mainWindow, directory, "converting.png") && ok;
        cancel.click();
    });
    application.view().onCreateMidiFile();
    desktop.setJobHook({});

    const std::pair<int, const char*> windows[] = {
        {kIdToolsMidiOptions, "midi-options.png"},
        {kIdToolsTextOptions, "text-options.png"},
        {kIdToolsOptions, "general-options.png"},
        {kIdToolsOtherOptions, "other-options.png"},
        {kIdAppAbout, "about.png"},
    };
    for (const auto& [command, name] : windows) {
        target = name;
        application.frame().onCommand(command);
    }

    // A value the option does not allow, as the edit shows it while typed:
    // a timebase of 0.
    desktop.setModalHook([&](QDialog& dialog) {
        for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
            if (edit->text() != QString::fromStdString(defaultText(settings_keys::kPpq))) continue;
            edit->setText("0");
            edit->setFocus(Qt::OtherFocusReason);
        }
        QApplication::processEvents();
        ok = save(dialog, directory, "invalid-value.png") && ok;
        return false;
    });
    application.frame().onCommand(kIdToolsMidiOptions);
    mainWindow->close();
    return ok ? 0 : 1;
}

}  // namespace resonote::app
