#pragma once
// Application and machine facts for the web-analytics hits and the batch
// request's user agent. The machine facts come from the host (CPU
// architecture, the DMI product name, the kernel version) and can be given
// explicitly, so that their texts can be checked on any machine.
#include <QString>

#include <optional>

struct HBGAHostFacts
{
    QString cpuArchitecture; // QSysInfo::currentCpuArchitecture(); empty: unreadable
    QString productName;     // the DMI product name; empty when unknown
    QString kernelVersion;   // QSysInfo::kernelVersion()

    static HBGAHostFacts current();
};

class HBGASystemInfo
{
public:
    // The application's display name ("Plexora" when the application sets none).
    static QString appName();
    // The application's build version.
    static QString appVersion();
    // "Intel", "PowerPC", "Unknown", or "an Unknown Processor" when unreadable.
    static QString CPUType(const HBGAHostFacts &facts = HBGAHostFacts::current());
    // The machine's model; "Just an Apple Computer" when empty.
    static QString machineModel(const HBGAHostFacts &facts = HBGAHostFacts::current());
    // The first three numbers of the kernel version joined by "_" (missing
    // numbers count as 0).
    static QString systemVersionString(const HBGAHostFacts &facts = HBGAHostFacts::current());
    // The first of the user's interface languages.
    static QString primaryLanguage();
    // "<width>x<height>" of the primary screen; "0x0" without one.
    static QString screenResolutionString();
    // "24-bits", "64-bits" or "128-bits" by the primary screen's depth; none
    // for any other depth or without a screen.
    static std::optional<QString> screenDepthString();
    static std::optional<QString> screenDepthStringForDepth(int depth);

    // "Plexora/<version> (Macintosh; <CPU> Mac OS X <os>; <model>)"; the
    // process's own is built once.
    static QString gaUserAgentString();
    static QString gaUserAgentString(const HBGAHostFacts &facts, const QString &appVersion);
};

// The bundle identifier naming the application's folder in Application Support.
QString applicationBundleIdentifier();
