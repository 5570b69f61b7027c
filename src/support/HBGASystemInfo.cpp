/*
 * Collects application, machine and screen facts and formats them as the texts analytics hits and
 * the user agent carry. The machine texts are computed from an HBGAHostFacts value, by default the
 * one read from the host, so the formatting itself touches no hardware. The screen and language
 * functions ask Qt at the time of the call. Missing facts turn into fixed fallback texts, an empty
 * string or no value rather than errors.
 */
#include "support/HBGASystemInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>

namespace {
QString readDmiProductName()
{
    QFile file(QStringLiteral("/sys/class/dmi/id/product_name"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The kernel ends this file's text with a newline, which would otherwise land inside the user
    // agent.
    return QString::fromUtf8(file.readAll()).trimmed();
}
} // namespace

HBGAHostFacts HBGAHostFacts::current()
{
    // The host is read once, on the first call; later calls return copies of the same facts.
    static const HBGAHostFacts facts{QSysInfo::currentCpuArchitecture(), readDmiProductName(),
                                     QSysInfo::kernelVersion()};
    return facts;
}

QString applicationBundleIdentifier()
{
    return QStringLiteral("org.plexora.Plexora");
}

QString HBGASystemInfo::appName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Plexora") : name;
}

QString HBGASystemInfo::appVersion()
{
    return QCoreApplication::applicationVersion();
}

QString HBGASystemInfo::CPUType(const HBGAHostFacts &facts)
{
    const QString arch = facts.cpuArchitecture;
    if (arch.isEmpty())
        return QStringLiteral("an Unknown Processor");
    if (arch == QLatin1String("x86_64") || arch == QLatin1String("i386"))
        return QStringLiteral("Intel");
    // The prefix test covers Qt's "power" and "power64". Other names, such as "arm64", fall
    // through to "Unknown".
    if (arch.startsWith(QLatin1String("power")))
        return QStringLiteral("PowerPC");
    return QStringLiteral("Unknown");
}

QString HBGASystemInfo::machineModel(const HBGAHostFacts &facts)
{
    return facts.productName.isEmpty() ? QStringLiteral("Just an Apple Computer") : facts.productName;
}

QString HBGASystemInfo::systemVersionString(const HBGAHostFacts &facts)
{
    static const QRegularExpression numbers(QStringLiteral("\\d+"));
    QList<qint64> parts;
    // Takes digit runs wherever they stand and stops after three: "6.8.0-45-generic" gives
    // "6_8_0", with 45 ignored, and "6.8" is padded to the same text.
    auto it = numbers.globalMatch(facts.kernelVersion);
    while (it.hasNext() && parts.size() < 3)
        parts.append(it.next().captured(0).toLongLong());
    while (parts.size() < 3)
        parts.append(0);
    return QStringLiteral("%1_%2_%3").arg(parts[0]).arg(parts[1]).arg(parts[2]);
}

QString HBGASystemInfo::primaryLanguage()
{
    const QStringList languages = QLocale::system().uiLanguages();
    return languages.isEmpty() ? QString() : languages.first();
}

QString HBGASystemInfo::screenResolutionString()
{
    // primaryScreen() is asked only when the running application object is a QGuiApplication, so a
    // console process or one with no application object gets "0x0".
    const QScreen *screen = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    if (!screen)
        return QStringLiteral("0x0");
    // Qt gives the geometry in device-independent pixels, so a scaled display can report less than
    // its physical resolution.
    const QRect frame = screen->geometry();
    return QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height());
}

std::optional<QString> HBGASystemInfo::screenDepthString()
{
    const QScreen *screen = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    if (!screen)
        return std::nullopt;
    return screenDepthStringForDepth(screen->depth());
}

std::optional<QString> HBGASystemInfo::screenDepthStringForDepth(int depth)
{
    switch (depth) {
    case 24:
        return QStringLiteral("24-bits");
    case 64:
        return QStringLiteral("64-bits");
    case 128:
        return QStringLiteral("128-bits");
    // Other depths, 32 and 16 among them, give no value, and the client then leaves the field out
    // of the hit.
    default:
        return std::nullopt;
    }
}

QString HBGASystemInfo::gaUserAgentString()
{
    // The version is taken at the first call, so the application version must be set before that;
    // a later change does not reach this text.
    static const QString agent = gaUserAgentString(HBGAHostFacts::current(), appVersion());
    return agent;
}

QString HBGASystemInfo::gaUserAgentString(const HBGAHostFacts &facts, const QString &version)
{
    // The multi-argument arg() replaces all markers in one pass, so a "%" followed by a digit in a
    // product name is not taken for a marker.
    return QStringLiteral("%1/%2 (Macintosh; %3 Mac OS X %4; %5)")
        .arg(QStringLiteral("Plexora"), version, CPUType(facts), systemVersionString(facts), machineModel(facts));
}
