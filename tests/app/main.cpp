// The desktop tests run without a display and never touch the user's own
// settings: Qt draws offscreen and its configuration folder is a fresh
// temporary one.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir configuration;
    if (!configuration.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", configuration.path().toLocal8Bit());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configuration.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configuration.path());

    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
