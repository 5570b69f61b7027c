/*
 * Measures repeated runs of named code sections and writes them out as CSV. A caller gets a
 * profiler from the shared manager, which keeps one per key, and brackets each run with start()
 * and stop(), which appends the run to a list. dictData() condenses that list into one report row,
 * and save() writes the rows of the profilers whose module bits meet a mask. Times are ticks from
 * one clock shared by all profilers, turned into milliseconds for output.
 */
#include "support/PXTimeProfiler.h"

#include "common/PXDateUtil.h"
#include "platform/CsvWriter.h"
#include "platform/Folders.h"
#include "support/Logging.h"

#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <chrono>
#include <cxxabi.h>
#include <cstdlib>

namespace {
PXTimeProfiler::Clock &clockSlot()
{
    static PXTimeProfiler::Clock clock;
    return clock;
}

constexpr quint64 kTicksPerMillisecond = 1000000;
} // namespace

quint64 PXTimeProfiler::now()
{
    if (clockSlot())
        return clockSlot()();
    return quint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
}

// An empty Clock brings back the steady clock. A replacement has to count nanoseconds to suit
// kTicksPerMillisecond, and a change between start() and stop() would subtract readings of two
// different clocks.
void PXTimeProfiler::setClock(Clock clock)
{
    clockSlot() = std::move(clock);
}

PXTimeProfiler::PXTimeProfiler(const QString &name, quint64 module, qint32 tabCount)
    : m_tabCount(tabCount), m_name(name), m_module(module)
{
    m_listSpend.reserve(10);
}

// Clearing m_end makes hasFinish() false during the run. The module given here replaces the 1 set
// by profilerForKey(), so it decides which masks save() matches. Returns the name, not a time.
QString PXTimeProfiler::start(quint64 module)
{
    m_begin = now();
    m_end = 0;
    m_module = module;
    return m_name;
}

// Each run needs its own start() first, or it is measured from a zero or stale begin. The label is
// used up by this run and cleared so that it does not stick to the next one.
quint64 PXTimeProfiler::stop()
{
    m_end = now();
    m_listSpend.append(PXTimeProfilerRe(m_strRe, m_end - m_begin));
    m_strRe.clear();
    return m_end;
}

quint64 PXTimeProfiler::stop(const QString &label)
{
    m_strRe = label;
    return stop();
}

QString PXTimeProfiler::tabString() const
{
    return QString(QStringLiteral("      ")).repeated(std::max(0, m_tabCount));
}

QVariantMap PXTimeProfiler::dictData() const
{
    // A profiler that is still running gives no row, even if earlier runs are stored.
    if (!hasFinish() || m_listSpend.isEmpty())
        return {};
    quint64 total = 0;
    for (const PXTimeProfilerRe &re : m_listSpend)
        total += re.spend;
    // Summed before dividing, so short runs add up: three of 0.6 ms give 1 ms, not 0.
    const quint64 spendMs = total / kTicksPerMillisecond;
    const quint64 times = quint64(m_listSpend.size());
    QString maxTimes = QString::number(m_listSpend.first().spend / kTicksPerMillisecond);
    QString returns = m_listSpend.first().strRe;
    // The first run is listed whatever its length; of the next nine, those under 1 ms are left
    // out. Runs of 3, 0.4 and 12.7 ms give "3;12", in recorded order. Both strings grow together,
    // so labels stay in step with times.
    for (qsizetype i = 1; i < m_listSpend.size() && i < 10; ++i) {
        const PXTimeProfilerRe &re = m_listSpend[i];
        if (re.spend < kTicksPerMillisecond)
            continue;
        maxTimes += QLatin1Char(';') + QString::number(re.spend / kTicksPerMillisecond);
        returns += QLatin1Char(';') + (re.strRe.isEmpty() ? QStringLiteral("-") : re.strRe);
    }
    return {{QStringLiteral("objName"), tabString() + m_name},
            {QStringLiteral("spend"), QString::number(spendMs)},
            {QStringLiteral("times"), QString::number(times)},
            {QStringLiteral("avgTime"), QString::asprintf("%.2f", double(spendMs / times))},
            {QStringLiteral("maxTimes"), maxTimes},
            {QStringLiteral("return"), returns}};
}

void PXTimeProfiler::dump() const
{
    const QString text = QStringLiteral("%1[%2,%3],spend:%4(ms)")
                             .arg(m_name)
                             .arg(m_begin)
                             .arg(m_end)
                             .arg((m_end - m_begin) / kTicksPerMillisecond);
    qCInfo(lcSupport).noquote() << "PXTimeProfiler -" << text;
}

// Registry --------------------------------------------------------------------

PXTimeProfilerManager *PXTimeProfilerManager::sharedPXTimeProfilerManager()
{
    static PXTimeProfilerManager manager;
    return &manager;
}

QString PXTimeProfilerManager::demangledName(const char *name)
{
    int status = 0;
    char *demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const QString result = QString::fromUtf8(status == 0 && demangled ? demangled : name);
    std::free(demangled);
    return result;
}

// m_listChild owns the profilers and m_dictChild only finds them; unique_ptr keeps the addresses
// valid as the vector grows. tabCount counts only when the key is new.
PXTimeProfiler *PXTimeProfilerManager::profilerForKey(const QString &key, qint32 tabCount)
{
    if (PXTimeProfiler *found = m_dictChild.value(key))
        return found;
    m_listChild.push_back(std::make_unique<PXTimeProfiler>(key, 1, tabCount));
    PXTimeProfiler *made = m_listChild.back().get();
    m_dictChild.insert(key, made);
    return made;
}

PXTimeProfiler *PXTimeProfilerManager::getProfiler(const QString &className, const QString &funName, qint32 tabCount)
{
    const QString key = className.isEmpty() ? funName : QStringLiteral("%1-").arg(className) + funName;
    return profilerForKey(key, tabCount);
}

PXTimeProfiler *PXTimeProfilerManager::getProfiler2(const void *, const char *funName, qint32 tabCount)
{
    return profilerForKey(QString::fromUtf8(funName), tabCount);
}

// Shares its keys with getProfiler(): function "load" with range "a" and class "load" with
// function "a" both give "load-a" and so the same profiler.
PXTimeProfiler *PXTimeProfilerManager::getProfiler3(const void *, const char *funName, const QString &funRange,
                                                    qint32 tabCount)
{
    return profilerForKey(QString::fromUtf8(funName) + QLatin1Char('-') + funRange, tabCount);
}

const QList<PXTimeProfiler *> PXTimeProfilerManager::listChild() const
{
    QList<PXTimeProfiler *> list;
    for (const auto &profiler : m_listChild)
        list.append(profiler.get());
    return list;
}

// Deletes the profilers, so pointers handed out earlier must not be used any more.
void PXTimeProfilerManager::clear()
{
    m_dictChild.clear();
    m_listChild.clear();
}

QString PXTimeProfilerManager::reportFileName(const QDateTime &when, quint64 mask)
{
    return PXDateUtil::formatDate(when, QStringLiteral("YYYY_MMM_dd_HH_mm_ss"))
           + QStringLiteral("%1_%2.%3").arg(QStringLiteral("_profiler")).arg(mask).arg(QStringLiteral("csv"));
}

QString PXTimeProfilerManager::save(quint64 mask)
{
    const QString path = Folders::homeDirectory() + QLatin1Char('/') + reportFileName(QDateTime::currentDateTime(), mask);
    qCInfo(lcSupport).noquote() << "PXTimeProfilerManager path:" << path;
    static const QStringList header{QStringLiteral("objName"), QStringLiteral("spend"), QStringLiteral("times"),
                                    QStringLiteral("avgTime"), QStringLiteral("maxTimes"), QStringLiteral("return")};
    CsvWriter writer(path);
    if (!writer.isOpen() || !writer.writeLine(header))
        return {};
    for (const auto &profiler : m_listChild) {
        // One common bit is enough: module 1 passes mask 3, module 4 does not, and mask 0 leaves
        // only the header.
        if ((profiler->nModule() & mask) == 0)
            continue;
        const QVariantMap line = profiler->dictData();
        if (line.isEmpty())
            continue;
        // Filled in the header's order, because QVariantMap keeps its keys sorted.
        QStringList fields;
        for (const QString &key : header)
            fields << line.value(key).toString();
        writer.writeLine(fields);
    }
    return writer.close() ? path : QString();
}

// Run-time counter and its window ---------------------------------------------

PXCodeRunTimeCount *PXCodeRunTimeCount::shareInstance()
{
    static PXCodeRunTimeCount counter;
    return &counter;
}

// The model starts with one column and no rows, and eventsArray is not connected to it.
PXCodeRunTimeDebugWindow::PXCodeRunTimeDebugWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    m_model = new QStandardItemModel(0, 1, this);
    auto *layout = new QVBoxLayout(this);
    auto *table = new QTableView(this);
    table->setModel(m_model);
    layout->addWidget(table);
}
