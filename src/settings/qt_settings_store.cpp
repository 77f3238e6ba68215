/*
 * Maps section and key pairs onto the one QSettings object that either constructor creates and
 * every accessor shares. Writes change QSettings' own memory first and reach the INI file later,
 * at the latest on sync() or destruction.
 */
#include "settings/qt_settings_store.h"

#include <QSettings>
#include <QVariant>

namespace resonote {

namespace {

// QSettings takes the part before the slash as the INI group, so "Options" and "Volume" give
// "Options/Volume", stored as Volume under [Options].
QString keyPath(std::string_view section, std::string_view key) {
    // The sizes are passed along because a string_view need not end in a NUL.
    return QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())) + QLatin1Char('/') +
           QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

}  // namespace

QtSettingsStore::QtSettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(kCompany),
                                            QString::fromLatin1(kApplication))) {}

QtSettingsStore::QtSettingsStore(const QString& iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

// Defined here, where QSettings is a complete type; the header only forward-declares it, and
// unique_ptr could not delete it there.
QtSettingsStore::~QtSettingsStore() = default;

int QtSettingsStore::readInteger(std::string_view section, std::string_view key, int defaultValue) const {
    const QVariant value = settings_->value(keyPath(section, key));
    if (!value.isValid()) return defaultValue;
    // INI values come back as text; read them as the library reads stored
    // numbers (a text that is not a number gives 0).
    return parseStoredInteger(value.toString().toStdString());
}

std::string QtSettingsStore::readText(std::string_view section, std::string_view key,
                                      std::string_view defaultValue) const {
    const QVariant value = settings_->value(keyPath(section, key));
    // Only an absent key takes the default; a stored empty text is valid and comes back empty.
    if (!value.isValid()) return std::string(defaultValue);
    return value.toString().toUtf8().toStdString();
}

void QtSettingsStore::writeInteger(std::string_view section, std::string_view key, int value) {
    // Until the file is read again the value may still be held as an int; readInteger's toString()
    // handles both forms.
    settings_->setValue(keyPath(section, key), value);
}

void QtSettingsStore::writeText(std::string_view section, std::string_view key, std::string_view value) {
    settings_->setValue(keyPath(section, key), QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
}

// Also picks up changes that other processes have made to the file meanwhile.
void QtSettingsStore::sync() { settings_->sync(); }

QString QtSettingsStore::fileName() const { return settings_->fileName(); }

std::string QtSettingsStore::location() const { return settings_->fileName().toUtf8().toStdString(); }

}  // namespace resonote
