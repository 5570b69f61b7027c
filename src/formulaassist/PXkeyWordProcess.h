#pragma once
// Keyword matching: finds the keywords of the tables in a word and resolves
// overlaps between them.

#include "formulaassist/PXMatchItems.h"

#include <optional>

class PXAssociateLibrary;

class PXkeyWordProcess {
public:
    // Reads the keywords of the given tables (the shared tables when null).
    explicit PXkeyWordProcess(PXAssociateLibrary *library = nullptr);

    // Keyword matches sorted by location; none for an absent or empty text.
    std::optional<PXKeyWordMatchList> processKeyWord(const QString &text);

    static PXKeyWordMatchList &sortRange(PXKeyWordMatchList &items);
    static bool checkrangeOverlap(PXRange newRange, PXRange oldRange);
    static PXRange rangeOverlapChoose(PXRange newRange, PXRange oldRange);

    const QString &srcText() const { return m_srcText; }
    void setSrcText(const QString &v) { m_srcText = v; }

private:
    PXAssociateLibrary *m_library;
    QString m_srcText;
};
