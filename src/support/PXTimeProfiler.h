#pragma once
// Developers' timing tools: named profilers measuring repeated runs with the
// monotonic clock (nanosecond ticks), a registry finding or making a
// profiler by class and function name, and a CSV report of the profilers of
// selected modules in the application's home folder. Nothing in the
// application calls them. Main thread only; no locks.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <typeinfo>

class QAbstractItemModel;

class PXTimeProfilerRe
{
public:
    PXTimeProfilerRe(const QString &label, quint64 spend) : strRe(label), spend(spend) {}
    QString strRe;
    quint64 spend = 0;
};

class PXTimeProfiler
{
public:
    using Clock = std::function<quint64()>;

    PXTimeProfiler(const QString &name, quint64 module, qint32 tabCount = 0);

    QString start(quint64 module);
    quint64 stop();
    quint64 stop(const QString &label);
    bool hasFinish() const { return m_begin != 0 && m_end != 0; }
    QString tabString() const;
    // The report line; empty when the profiler has not finished.
    QVariantMap dictData() const;
    void dump() const;

    QString strName() const { return m_name; }
    qint32 tabCount() const { return m_tabCount; }
    quint64 begin() const { return m_begin; }
    quint64 end() const { return m_end; }
    quint64 nModule() const { return m_module; }
    const QList<PXTimeProfilerRe> &listSpend() const { return m_listSpend; }
    QString strRe() const { return m_strRe; }
    void setStrRe(const QString &label) { m_strRe = label; }

    // The clock of every profiler (steady_clock nanoseconds); replaceable (tests).
    static quint64 now();
    static void setClock(Clock clock);

private:
    qint32 m_tabCount = 0;
    QString m_name;
    quint64 m_begin = 0;
    quint64 m_end = 0;
    QList<PXTimeProfilerRe> m_listSpend;
    QString m_strRe;
    quint64 m_module = 0;
};

class PXTimeProfilerManager
{
public:
    static PXTimeProfilerManager *sharedPXTimeProfilerManager();

    // Key: "<class name>-<function name>", or the function name alone without
    // an object's class name.
    PXTimeProfiler *getProfiler(const QString &className, const QString &funName, qint32 tabCount = 0);
    template <typename T>
    PXTimeProfiler *getProfiler(const T *object, const QString &funName, qint32 tabCount = 0)
    {
        return getProfiler(object ? demangledName(typeid(*object).name()) : QString(), funName, tabCount);
    }
    // The first argument is ignored; the key is the function name.
    PXTimeProfiler *getProfiler2(const void *ignored, const char *funName, qint32 tabCount = 0);
    // The first argument is ignored; the key is "<function name>-<range>".
    PXTimeProfiler *getProfiler3(const void *ignored, const char *funName, const QString &funRange,
                                 qint32 tabCount = 0);

    // Writes the report of the profilers sharing a bit with the mask;
    // returns the file's path (empty when it could not be written).
    QString save(quint64 mask);
    // The report's file name for a mask at a moment.
    static QString reportFileName(const QDateTime &when, quint64 mask);

    const QList<PXTimeProfiler *> listChild() const;
    void clear(); // forgets every profiler (tests)

    static QString demangledName(const char *name);

private:
    PXTimeProfiler *profilerForKey(const QString &key, qint32 tabCount);

    QMap<QString, PXTimeProfiler *> m_dictChild;
    std::vector<std::unique_ptr<PXTimeProfiler>> m_listChild;
};

// A run-time counter whose operations do nothing.
class PXCodeRunTimeCount
{
public:
    static PXCodeRunTimeCount *shareInstance();
    void beginDataCount() {}
    void breakPoint() {}
    void endCount() {}

    double startTime = 0;
    double endTime = 0;
    qint64 countNum = 0;
    bool started = false;
};

// An empty developers' window: a table over a list nothing fills.
class PXCodeRunTimeDebugWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PXCodeRunTimeDebugWindow(QWidget *parent = nullptr);
    QList<QVariantMap> eventsArray;
    QAbstractItemModel *eventsArrayController() const { return m_model; }

private:
    QAbstractItemModel *m_model = nullptr;
};
