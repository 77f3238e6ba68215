// resonote_icon_export DIR: writes the program's icon as DIR/NxN/apps/resonotew.png
// for the sizes the desktop's icon theme uses, so the installed icons are
// drawn by the same code as the one in the window's title bar.
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>

#include "app/program_icon.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: resonote_icon_export DIR\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QString("%1x%1/apps").arg(size);
        const QString path = root.filePath(folder + "/resonotew.png");
        if (!root.mkpath(folder) || !resonote::app::programPixmap(size).save(path, "PNG")) {
            std::fprintf(stderr, "resonote_icon_export: could not write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
