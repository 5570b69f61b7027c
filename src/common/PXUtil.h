#pragma once
// Class-level utilities without widgets: e-mail check, version texts,
// web-view identity.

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
