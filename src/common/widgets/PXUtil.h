#pragma once
// Class-level utilities: e-mail check, version texts, web-view identity.

#include <QString>

class PXUtil {
public:
    // True when the whole text is an e-mail address of the accepted form.
    static bool isEmailAddressValid(const QString& text);
    // Operating-system version as "major.minor.patch".
    static QString systemVersion();
    // Pads a version text to three numbers ("6.8" -> "6.8.0"); non-numeric
    // parts count as 0.
    static QString threePartVersion(const QString& version);
    // The short version string; the bundle version when that is empty.
    static QString appVersion();
    static QString appVersionFrom(const QString& shortVersion, const QString& bundleVersion);
    // Identity text of the web view; we ship no web engine, so always the
    // fallback text.
    static QString userAgent();
};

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
