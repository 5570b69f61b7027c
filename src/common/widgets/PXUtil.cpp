/*
 * Finds the text for a settings key in two string tables, the one in the chosen settings folder
 * and the main one of the widget resources, which has the last word. The folder is worked out at
 * the first lookup from the user's languages and kept in one static state, together with the
 * overrides that tests set. The table file is not kept: it is opened and parsed again at each
 * lookup.
 */
#include "common/widgets/PXUtil.h"

#include "platform/Bundle.h"
#include "common/widgets/WidgetResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <optional>

namespace {

// An unset `chosen` means the folder has not been worked out yet. Setting an override clears it,
// so the next lookup chooses again.
struct SettingsState {
    std::optional<QString> bundlePathOverride;
    std::optional<QStringList> languagesOverride;
    std::optional<QString> chosen;
};

SettingsState& settingsState() {
    static SettingsState s;
    return s;
}

QString defaultSettingsBundlePath() {
    const QString p = PXWidgetResources::resourcesDirectory() + QStringLiteral("/Settings.bundle");
    return QFileInfo(p).isDir() ? p : QString();
}

QHash<QString, QString> readTable(const QString& folder) {
    QFile f(folder + QStringLiteral("/Localizable.strings"));
    // A folder without the file gives an empty table, so its lookups end at the caller's default.
    if (!f.open(QIODevice::ReadOnly)) return {};
    QHash<QString, QString> entries;
    Bundle::parseStringsFile(QString::fromUtf8(f.readAll()), entries);
    return entries;
}

}  // namespace

// For "zh-Hans-CN" the candidate is "zh-Hans", as a second part of four letters counts as the
// script, and "zh" is tried if that is not there. "en-US" gives "en" at once. Without preferred
// languages the candidate is "en".
QString SettingsLocalizeUtil::chooseLocalization(const QStringList& preferred,
                                                 const QStringList& localizations) {
    QString candidate = QStringLiteral("en");
    if (!preferred.isEmpty()) {
        // Language and script codes of the identifier; the region is dropped.
        const QStringList parts = preferred.first().split(QRegularExpression(QStringLiteral("[-_]")));
        const QString language = parts.value(0);
        QString script;
        if (parts.size() > 1 && parts[1].size() == 4) script = parts[1];
        candidate = script.isEmpty() ? language : language + QLatin1Char('-') + script;
    }
    if (!localizations.contains(candidate)) candidate = candidate.section(QLatin1Char('-'), 0, 0);
    return localizations.contains(candidate) ? candidate : QString();
}

QString SettingsLocalizeUtil::chosenBundlePath() {
    SettingsState& st = settingsState();
    if (st.chosen) return *st.chosen;
    const QString bundle = st.bundlePathOverride ? *st.bundlePathOverride : defaultSettingsBundlePath();
    QString chosen;
    if (!bundle.isEmpty() && QFileInfo(bundle).isDir()) {
        QStringList locs;
        for (const QString& d : QDir(bundle).entryList({QStringLiteral("*.lproj")}, QDir::Dirs))
            locs << d.chopped(6);
        const QStringList langs = st.languagesOverride ? *st.languagesOverride : QLocale().uiLanguages();
        const QString loc = chooseLocalization(langs, locs);
        chosen = loc.isEmpty() ? bundle : bundle + QLatin1Char('/') + loc + QStringLiteral(".lproj");
    }
    // A missing bundle ends here as well, with the path still empty.
    if (chosen.isEmpty() || !QFileInfo(chosen).isDir()) chosen = PXWidgetResources::resourcesDirectory();
    st.chosen = chosen;
    return chosen;
}

QString SettingsLocalizeUtil::localizedStringForKey(const QString& key, const QString& defaultValue) {
    const QHash<QString, QString> table = readTable(chosenBundlePath());
    // The default stands in for a missing key; a key whose text is empty stays empty here and
    // becomes the key itself below.
    const QString fromSettings = table.value(key, defaultValue);
    // The main table wins; its fallback is the settings text.
    return PXWidgetResources::localizedString(key, QStringLiteral("Localizable"),
                                              fromSettings.isEmpty() ? key : fromSettings);
}

void SettingsLocalizeUtil::setSettingsBundlePathForTesting(const QString& path) {
    settingsState().bundlePathOverride = path;
    settingsState().chosen.reset();
}

void SettingsLocalizeUtil::setPreferredLanguagesForTesting(const QStringList& languages) {
    settingsState().languagesOverride = languages;
    settingsState().chosen.reset();
}

void SettingsLocalizeUtil::resetForTesting() { settingsState() = SettingsState{}; }
