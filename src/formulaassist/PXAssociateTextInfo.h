#pragma once
// One formula-suggestion request: the text before the caret, and the LaTeX
// that stands in for the "$$StructBox$$" marker in the suggestions.

#include <QString>

class PXAssociateTextInfo {
public:
    PXAssociateTextInfo() = default;
    PXAssociateTextInfo(const QString &associateText, const QString &replaceLatex)
        : m_associateText(associateText), m_replaceLatex(replaceLatex)
    {
    }
    static PXAssociateTextInfo initWithAssociateText(const QString &associateText, const QString &replaceLatex)
    {
        return PXAssociateTextInfo(associateText, replaceLatex);
    }

    const QString &associateText() const { return m_associateText; }
    void setAssociateText(const QString &v) { m_associateText = v; }
    const QString &replaceLatex() const { return m_replaceLatex; }
    void setReplaceLatex(const QString &v) { m_replaceLatex = v; }

private:
    QString m_associateText;
    QString m_replaceLatex;
};
