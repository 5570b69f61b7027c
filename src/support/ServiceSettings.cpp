/*
 * Reads trimmed settings and turns a host value plus a path into one checked address; an invalid
 * QUrl is the answer for each refusal.
 */
#include "support/ServiceSettings.h"

#include "platform/UserDefaults.h"


namespace ServiceSettings {

QString value(const char *key)
{
    return UserDefaults::standard().stringForKey(QString::fromLatin1(key)).trimmed();
}

QUrl serviceUrl(const QString &hostValue, const QString &path, int defaultPort)
{
    return serviceUrl(hostValue, path, defaultPort, allowPlainHttp());
}

QUrl serviceUrl(const QString &hostValue, const QString &path, int defaultPort, bool plainHttpAllowed)
{
    const QString text = hostValue.trimmed();
    if (text.isEmpty())
        return {};
    QUrl url = text.contains(QLatin1String("://")) ? QUrl(text, QUrl::StrictMode)
                                                   : QUrl(QStringLiteral("https://") + text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment())
        return {};
    if (url.port() < 0 && defaultPort > 0)
        url.setPort(defaultPort);
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    if (!isAllowedServiceUrl(url, plainHttpAllowed))
        return {};
    return url;
}

} // namespace ServiceSettings
