#pragma once

#include "math/MTMathTypes.h"

#include <QString>

#include <optional>

// The span of a formula's LaTeX text that an atom, a list or a display stands
// for: the whole text plus a range of it, in UTF-16 code units.
class MTSource {
public:
    // No text, type 0, range (0, 0), no owner.
    MTSource();
    // A span over a copy of the string (none gives the empty text); type 0.
    MTSource(const std::optional<QString>& string, MTRange range);
    // The span of an atom or list: the owner is only printed in trace lines.
    MTSource(const std::optional<QString>& string, qint32 type, const void* owner);

    static MTSource initWithString(const std::optional<QString>& string, MTRange range) { return MTSource(string, range); }
    static MTSource sourceWithSource(const MTSource& other);

    // Takes text, type and range of the other span; owner, subTitle and the
    // trace switch stay.
    void copyFrom(const MTSource& other);

    const void* objString() const { return m_owner; }
    bool logDebug() const { return m_logDebug; }
    void setLogDebug(bool on) { m_logDebug = on; }
    qint32 type() const { return m_type; }
    const std::optional<QString>& source() const { return m_source; }
    const std::optional<QString>& subTitle() const { return m_subTitle; }
    void setSubTitle(const std::optional<QString>& subTitle) { m_subTitle = subTitle; }
    MTRange range() const { return m_range; }

    // Range setters used while a formula is read; they take the building
    // string of the parse in progress when the span has no text yet.
    void setLocation(quint64 location);
    void setLenght(quint64 length);
    void setEnd(quint64 end);
    void setAtomOrdinary(quint64 index);
    void updateLenght(quint64 length, const QString& strLog);
    void updateEnd(quint64 end, const QString& strLog);
    void setLenghtNoLatex(quint64 length);
    void setEndNoLatex(quint64 end);

    quint64 rangeBegin() const { return m_range.location; }
    quint64 rangeEnd() const { return m_range.end(); }
    QString rangeString() const;
    bool checkInvalid() const { return m_range.length == 0; }

    QString description() const;
    QString descriptionShort() const;

    // New texts built from the span's whole text; the span is not changed.
    QString insertString(const QString& string, quint64 atIndex) const;
    QString deleteString(MTRange range) const;
    QString deleteAll() const;
    QString replaceString(const QString& string, MTRange range) const;
    QString replaceAll(const QString& string) const;

    // Unclosed "{", unopened "}" and trailing backslashes of the covered part.
    void countLossGroupCharWithleftLossCount(qint64* leftLossCount, qint64* rightLossCount, qint64* escapeCount) const;
    // Widens the range until its braces balance.
    void verifyValidate();

private:
    void takeBuildingStringIfEmpty();
    void traceSet(const QString& head) const;
    // Covered part clamped to the text: [begin, end).
    void clampedBounds(qsizetype* begin, qsizetype* end) const;

    const void* m_owner = nullptr;
    bool m_logDebug = false;
    qint32 m_type = 0;
    std::optional<QString> m_source;
    std::optional<QString> m_subTitle;
    MTRange m_range;
};
