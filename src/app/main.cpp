// resonotew: the desktop program.
//
//   resonotew [TUNE]                    opens the window, with TUNE loaded
//   resonotew --screenshots DIR [TUNE]  writes PNGs of every window into DIR
#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/program_icon.h"
#include "app/qt_desktop.h"
#include "app/resonotew_app.h"
#include "app/screenshots.h"
#include "settings/qt_settings_store.h"

using namespace resonote;

namespace {

void printUsage(std::FILE* out) {
    std::fputs(
        "Usage: resonotew [TUNE]\n"
        "       resonotew --screenshots DIR [TUNE]\n"
        "       resonotew --help | --version\n"
        "Opens the Resonote window, with TUNE loaded when one is named.\n"
        "--screenshots writes main.png and a picture of every dialog into DIR\n"
        "without a display, then exits.\n",
        out);
}

std::string absolutePath(const char* path) {
    return QFileInfo(QString::fromLocal8Bit(path)).absoluteFilePath().toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    const bool screenshots = argc >= 2 && std::strcmp(argv[1], "--screenshots") == 0;
    if (screenshots) {
        if (argc < 3 || argc > 4) {
            printUsage(stderr);
            return 2;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printUsage(stdout);
        return 0;
    } else if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("resonotew %s\n", RESONOTE_VERSION);
        return 0;
    } else if (argc > 2 || (argc == 2 && argv[1][0] == '-' && argv[1][1] != '\0')) {
        printUsage(stderr);
        return 2;
    }

    QApplication application(argc, argv);
    QApplication::setOrganizationName("MELODEX");
    QApplication::setApplicationName("Resonotew");
    QApplication::setWindowIcon(app::programIcon());

    if (screenshots) return app::takeScreenshots(argv[2], argc == 4 ? absolutePath(argv[3]) : std::string());

    QtSettingsStore store;
    app::QtDesktop desktop(store);
    app::CResonotewApp resonotew(desktop);
    resonotew.initInstance(argc == 2 ? absolutePath(argv[1]) : std::string());
    return application.exec();
}
