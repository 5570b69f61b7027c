#pragma once
// The formula-suggestion service: turns the text before the caret into an
// ordered list of LaTeX suggestions and remembers, for each, the piece of
// the typed word it replaces.

#include "formulaassist/PXAssistSupport.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class PXAssociateLibrary;
class PXAssociateManager;

// One entry of "latex.plist": a LaTeX and the keywords that call it up.
struct PXLatexEntry {
    QString latex;
    QStringList keywords;
};

class PXAssociateTool {
public:
    using CompleteHandle = std::function<void(const QStringList &)>;

    static PXAssociateTool *defaultTool();

    // Reads "latex.plist" and "moveforList.plist" from the application's
    // tables and uses the shared pipeline.
    PXAssociateTool();
    // Reads the two tables from `folder` and runs `manager` (the shared
    // pipeline when null) with the tables of `library` (the shared tables
    // when null).
    PXAssociateTool(const QString &folder, PXAssociateManager *manager, PXAssociateLibrary *library);

    // Runs one request; the handler is called exactly once before returning,
    // unless the service is disabled. A null text stands for an absent one.
    void generateAssociateResultWithText(const QString &text, const CompleteHandle &completeHandle);
    bool shouldReplaceVector(const QString &text);

    // Keys of "latex.plist" whose keywords hold `suffix`, in file order.
    QList<qsizetype> keysForKeyword(const QString &suffix) const;

    const QHash<QString, QString> &matchLatexDic() const { return m_matchLatexDic; }
    void setMatchLatexDic(const QHash<QString, QString> &v) { m_matchLatexDic = v; }
    const QHash<QString, qint64> &moveforDic() const { return m_moveforDic; }
    void setMoveforDic(const QHash<QString, qint64> &v) { m_moveforDic = v; }
    // The caret move of a LaTeX in inserted form (0 when absent).
    qint64 moveforOf(const QString &latex) const { return m_moveforDic.value(latex, 0); }
    const QList<PXLatexEntry> &latexDic() const { return m_latexDic; }
    void setLatexDic(const QList<PXLatexEntry> &v);
    bool enable() const { return m_enable; }
    void setEnable(bool v) { m_enable = v; }
    bool inVectorContext() const { return m_inVectorContext; }
    void setInVectorContext(bool v) { m_inVectorContext = v; }
    bool isVector() const { return m_isVector; }
    void setIsVector(bool v) { m_isVector = v; }
    const QString &replaceVectorText() const { return m_replaceVectorText; }
    void setReplaceVectorText(const QString &v) { m_replaceVectorText = v; }

    static QList<PXLatexEntry> readLatexTable(const QString &path);
    static QHash<QString, qint64> readMoveforTable(const QString &path);

private:
    bool m_enable = true;
    bool m_inVectorContext = false;
    bool m_isVector = false;
    QHash<QString, QString> m_matchLatexDic;
    QHash<QString, qint64> m_moveforDic;
    QList<PXLatexEntry> m_latexDic;
    QHash<QString, QList<qsizetype>> m_keywordIndex;
    QString m_replaceVectorText;
    PXAssociateManager *m_manager = nullptr;
    PXAssociateLibrary *m_library = nullptr;
};

// A record of one suggestion choice; kept with accessors only.
class PXAssociate {
public:
    const QString &keyword() const { return m_keyword; }
    void setKeyword(const QString &v) { m_keyword = v; }
    const QString &latex() const { return m_latex; }
    void setLatex(const QString &v) { m_latex = v; }
    qint64 movefor() const { return m_movefor; }
    void setMovefor(qint64 v) { m_movefor = v; }
    const QString &textData() const { return m_textData; }
    void setTextData(const QString &v) { m_textData = v; }
    bool isStruct() const { return m_isStruct; }
    void setIsStruct(bool v) { m_isStruct = v; }
    PXRange textRange() const { return m_textRange; }
    void setTextRange(PXRange v) { m_textRange = v; }
    qint64 index() const { return m_index; }
    void setIndex(qint64 v) { m_index = v; }

private:
    QString m_keyword;
    QString m_latex;
    qint64 m_movefor = 0;
    QString m_textData;
    bool m_isStruct = false;
    PXRange m_textRange;
    qint64 m_index = 0;
};
