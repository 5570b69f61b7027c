#include "support/ServiceSettings.h"

#include "platform/UserDefaults.h"

#include <QHostAddress>

namespace ServiceSettings {

QString value(const char *key)
{
    return UserDefaults::standard().stringForKey(QString::fromLatin1(key)).trimmed();
}

bool allowPlainHttp()
{
    return UserDefaults::standard().boolForKey(QString::fromLatin1(kAllowPlainHttp));
}

bool isAllowedUrl(const QUrl &url, bool plainHttpAllowed)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    if (plainHttpAllowed)
        return true;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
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
    if (!isAllowedUrl(url, plainHttpAllowed))
        return {};
    return url;
}

} // namespace ServiceSettings
