#pragma once

// The usage-event sink the document writer reports to. The analytics
// subsystem installs the real uploader; without one events are dropped.

#include <QString>

#include <memory>

class PXAnalytics
{
public:
    virtual ~PXAnalytics() = default;
    // Sends one named event, fire and forget.
    virtual void recordEvent(const QString &name);

    static PXAnalytics &current();
    static void setCurrent(std::shared_ptr<PXAnalytics> sink);
    // Shorthand for current().recordEvent(name).
    static void RecordEvent(const QString &name) { current().recordEvent(name); }
};
