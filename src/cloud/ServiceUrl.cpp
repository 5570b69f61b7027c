/*
 * Decides whether a service address may be contacted, from its scheme, its host and the plain-http
 * setting; invalid or hostless addresses are refused.
 */
#include "cloud/ServiceUrl.h"

#include "platform/UserDefaults.h"

#include <QHostAddress>

bool ServiceSettings::allowPlainHttp()
{
    return UserDefaults::standard().boolForKey(kAllowPlainHttp);
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // A host name gives a null address here, without any lookup, and that equals neither loopback
    // address.
    const QHostAddress address(host);
    return address == QHostAddress(QHostAddress::LocalHost) || address == QHostAddress(QHostAddress::LocalHostIPv6);
}

bool isAllowedServiceUrl(const QUrl &url, bool allowPlainHttp)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme == QLatin1String("http"))
        return allowPlainHttp || isLoopbackHost(url.host());
    return false;
}

bool isAllowedServiceUrl(const QUrl &url)
{
    return isAllowedServiceUrl(url, ServiceSettings::allowPlainHttp());
}
