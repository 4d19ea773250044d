#include "afx/IniProfileSettings.h"

#include "afx/FileCreation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>

namespace afx {

namespace {

QString ToQt(const CString& s) {
    return QString::fromLatin1(s.GetString(), s.GetLength());
}

CString FromQt(const QString& s) {
    const QByteArray bytes = s.toLatin1();
    return CString(bytes.constData(), static_cast<int>(bytes.size()));
}

QString Key(const CString& section, const CString& entry) {
    return ToQt(section) + '/' + ToQt(entry);
}

} // namespace

struct IniProfileSettings::Store {
    template <class... Args>
    explicit Store(Args&&... args) : settings(std::forward<Args>(args)...) {}
    QSettings settings;
};

IniProfileSettings::IniProfileSettings()
    : store_(std::make_unique<Store>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Varnolux"),
                                     QStringLiteral("Varnolux"))) {}

IniProfileSettings::IniProfileSettings(const CString& filePath)
    : store_(std::make_unique<Store>(ToQt(filePath), QSettings::IniFormat)) {}

IniProfileSettings::~IniProfileSettings() = default;

CString IniProfileSettings::FilePath() const {
    return FromQt(store_->settings.fileName());
}

std::optional<CString> IniProfileSettings::Read(const CString& section, const CString& entry) {
    const QString key = Key(section, entry);
    if (!store_->settings.contains(key))
        return std::nullopt;
    return FromQt(store_->settings.value(key).toString());
}

bool IniProfileSettings::Write(const CString& section, const CString& entry, const CString& value) {
    // The file may hold the certification password's hash: a new one is made readable by its owner
    // only, and QSettings, which replaces the file on every write, keeps the mode of the file it replaces.
    const QFileInfo file(store_->settings.fileName());
    if (!file.exists() && QDir().mkpath(file.absolutePath()))
        CreateFileIfAbsent(QFile::encodeName(file.absoluteFilePath()).constData(), kPrivateFileMode);
    store_->settings.setValue(Key(section, entry), ToQt(value));
    store_->settings.sync();
    return store_->settings.status() == QSettings::NoError;
}

} // namespace afx
