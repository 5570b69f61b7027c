#pragma once
// The settings string bundle. PXUtil itself (e-mail check, version texts)
// lives in src/common and is included here for older callers.

#include "common/PXUtil.h"

#include <QString>
#include <QStringList>

// Texts of the settings string bundle, overridden by the main string table.
class SettingsLocalizeUtil {
public:
    static QString localizedStringForKey(const QString& key, const QString& defaultValue);

    // The folder used for lookups: a "<lang>.lproj" folder inside the settings
    // bundle when the bundle is localized for the user's language, else the
    // settings bundle itself, else the main resources folder. Chosen once.
    static QString chosenBundlePath();

    // Choice of the language folder, from the user's preferred languages (first
    // one counts) and the bundle's localizations; empty when none fits.
    static QString chooseLocalization(const QStringList& preferredLanguages,
                                      const QStringList& localizations);

    // For tests: the settings bundle folder, the preferred languages and the
    // main-table lookup; reset forgets the cached choice.
    static void setSettingsBundlePathForTesting(const QString& path);
    static void setPreferredLanguagesForTesting(const QStringList& languages);
    static void resetForTesting();
};
