/*
 * Checks e-mail addresses and builds version texts from the system version and two build-time
 * macros.
 */
#include "common/PXUtil.h"

#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>

#ifndef PLEXORA_SHORT_VERSION
#define PLEXORA_SHORT_VERSION ""
#endif
#ifndef PLEXORA_BUNDLE_VERSION
#define PLEXORA_BUNDLE_VERSION ""
#endif

bool PXUtil::isEmailAddressValid(const QString& text) {
    static const QRegularExpression re(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}")));
    return re.match(text).hasMatch();
}

QString PXUtil::threePartVersion(const QString& version) {
    const QStringList parts = version.split(QLatin1Char('.'));
    qint64 n[3] = {0, 0, 0};
    for (int i = 0; i < 3 && i < parts.size(); ++i) n[i] = parts[i].toLongLong();
    return QStringLiteral("%1.%2.%3").arg(n[0]).arg(n[1]).arg(n[2]);
}

QString PXUtil::systemVersion() { return threePartVersion(QSysInfo::productVersion()); }

QString PXUtil::appVersionFrom(const QString& shortVersion, const QString& bundleVersion) {
    return shortVersion.isEmpty() ? bundleVersion : shortVersion;
}

QString PXUtil::appVersion() {
    return appVersionFrom(QStringLiteral(PLEXORA_SHORT_VERSION),
                          QStringLiteral(PLEXORA_BUNDLE_VERSION));
}

QString PXUtil::userAgent() { return QStringLiteral("Unknown-userAgentString"); }
