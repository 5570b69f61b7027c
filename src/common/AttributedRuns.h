#pragma once

// Text with runs of attributes: the bookkeeping shared by the attributed
// strings of the math engine's text lines and of rich text. Runs are ordered,
// cover the whole text, and neighbours always differ (equal neighbours are
// merged). `Attributes` needs a default value and `==`.

#include <QList>
#include <QString>

#include <algorithm>
#include <utility>

template <typename Attributes>
class AttributedRuns
{
public:
    struct Run {
        qsizetype start = 0;
        qsizetype length = 0;
        Attributes attributes;
        qsizetype end() const { return start + length; }
    };

    const QString &string() const { return m_text; }
    qsizetype length() const { return m_text.size(); }

    void append(const QString &text, const Attributes &attributes)
    {
        if (text.isEmpty())
            return;
        if (!m_runs.isEmpty() && m_runs.last().attributes == attributes)
            m_runs.last().length += text.size();
        else
            m_runs.append({m_text.size(), text.size(), attributes});
        m_text += text;
    }

    // The attributes at `index` and the run of equal attributes around it; a
    // default value and an empty run outside the text.
    Attributes attributesAt(qsizetype index, qsizetype *runStart = nullptr, qsizetype *runLength = nullptr) const
    {
        const auto it = std::upper_bound(m_runs.cbegin(), m_runs.cend(), index,
                                         [](qsizetype i, const Run &run) { return i < run.start; });
        if (it != m_runs.cbegin()) {
            const Run &run = *(it - 1);
            if (index >= run.start && index < run.end()) {
                if (runStart)
                    *runStart = run.start;
                if (runLength)
                    *runLength = run.length;
                return run.attributes;
            }
        }
        if (runStart)
            *runStart = index;
        if (runLength)
            *runLength = 0;
        return {};
    }

    // Maximal runs of equal attributes, in order, covering the whole string.
    const QList<Run> &runs() const { return m_runs; }

    bool operator==(const AttributedRuns &other) const
    {
        if (m_text != other.m_text || m_runs.size() != other.m_runs.size())
            return false;
        for (qsizetype i = 0; i < m_runs.size(); ++i) {
            const Run &a = m_runs[i];
            const Run &b = other.m_runs[i];
            if (a.start != b.start || a.length != b.length || !(a.attributes == b.attributes))
                return false;
        }
        return true;
    }

protected:
    void appendRuns(const AttributedRuns &other)
    {
        for (const Run &run : other.m_runs)
            append(other.m_text.mid(run.start, run.length), run.attributes);
    }

    // Appends the part [start, start + length) of this text, clipped, to `out`.
    void appendMid(AttributedRuns &out, qsizetype start, qsizetype length) const
    {
        const qsizetype from = std::clamp<qsizetype>(start, 0, m_text.size());
        const qsizetype to = std::clamp<qsizetype>(start + std::max<qsizetype>(length, 0), from, m_text.size());
        for (const Run &run : m_runs) {
            const qsizetype a = std::max(run.start, from);
            const qsizetype b = std::min(run.end(), to);
            if (a < b)
                out.append(m_text.mid(a, b - a), run.attributes);
        }
    }

    // Applies `change` to the attributes over [start, start + length),
    // clipped to the string, splitting and merging runs as needed.
    template <typename Change>
    void modify(qsizetype start, qsizetype length, Change change)
    {
        const qsizetype from = std::clamp<qsizetype>(start, 0, m_text.size());
        const qsizetype to = std::clamp<qsizetype>(start + std::max<qsizetype>(length, 0), from, m_text.size());
        if (from == to)
            return;
        if (isRunBoundary(from) && isRunBoundary(to)) {
            // Whole runs change: in place, without a new list.
            for (Run &run : m_runs)
                if (run.start >= from && run.end() <= to)
                    change(run.attributes);
            merge();
            return;
        }
        QList<Run> runs;
        runs.reserve(m_runs.size() + 2);
        for (const Run &run : std::as_const(m_runs)) {
            const qsizetype a = std::max(run.start, from);
            const qsizetype b = std::min(run.end(), to);
            if (a >= b) {
                runs.append(run);
                continue;
            }
            if (run.start < a)
                runs.append({run.start, a - run.start, run.attributes});
            Run changed{a, b - a, run.attributes};
            change(changed.attributes);
            runs.append(changed);
            if (b < run.end())
                runs.append({b, run.end() - b, run.attributes});
        }
        m_runs = runs;
        merge();
    }

    // Joins neighbours with equal attributes, in place.
    void merge()
    {
        const QList<Run> &runs = m_runs;
        qsizetype first = 1;
        while (first < runs.size() && !(runs[first - 1].attributes == runs[first].attributes))
            ++first;
        if (first >= runs.size())
            return;
        qsizetype kept = first;
        for (qsizetype i = first; i < m_runs.size(); ++i) {
            if (m_runs[kept - 1].attributes == m_runs[i].attributes) {
                m_runs[kept - 1].length += m_runs[i].length;
                continue;
            }
            if (kept != i)
                m_runs[kept] = std::move(m_runs[i]);
            ++kept;
        }
        m_runs.resize(kept);
    }

    // Whether a run starts at `index`, or it is the end of the text.
    bool isRunBoundary(qsizetype index) const
    {
        if (index == m_text.size())
            return true;
        const auto it = std::lower_bound(m_runs.cbegin(), m_runs.cend(), index,
                                         [](const Run &run, qsizetype i) { return run.start < i; });
        return it != m_runs.cend() && it->start == index;
    }

    QString m_text;
    QList<Run> m_runs;
};
