#pragma once
// Typing into a formula as an edit of its LaTeX text: the text to insert is
// normalised (escapes, "{}" after a script sign, "·" for "*"), command words
// are kept apart with spaces, and an unbraced script is wrapped in braces
// before text goes into it.
#include "matheditor/MTCaretInfo.h"

#include <QHash>

class MTInsertInfo;
using MTInsertInfoPtr = std::shared_ptr<MTInsertInfo>;

class MTInsertInfo {
public:
    MTInsertInfo(const QString& latex, qint64 movefor, const MTCaretInfo& caretInfo);

    const MTDisplayPtr& checkBox() const { return m_checkBox; }
    void setCheckBox(const MTDisplayPtr& d) { m_checkBox = d; }
    const std::optional<QString>& formulaString() const { return m_formulaString; }
    void setFormulaString(const std::optional<QString>& s) { m_formulaString = s; }
    const QString& insStr() const { return m_insStr; }
    void setInsStr(const QString& s) { m_insStr = s; }
    const std::optional<QString>& temp() const { return m_temp; }
    void setTemp(const std::optional<QString>& s) { m_temp = s; }
    qint64 offset() const { return m_offset; }
    void setOffset(qint64 v) { m_offset = v; }
    qint64 insLoc() const { return m_insLoc; }
    void setInsLoc(qint64 v) { m_insLoc = v; }
    qint64 movefor() const { return m_movefor; }
    void setMovefor(qint64 v) { m_movefor = v; }

    // The same computation as the root list's insertLatex, on this record.
    // False when the edit is refused because its text would not parse; then
    // there is no `temp` (nothing to commit) and `insLoc` is the caret's
    // offset.
    bool insertLatex();
    bool refused() const { return m_refused; }

private:
    bool refuseUnparsable(qint64 caretLocation);

    MTDisplayPtr m_checkBox;
    std::optional<QString> m_formulaString;
    QString m_insStr;
    std::optional<QString> m_temp;
    qint64 m_offset = 0;
    qint64 m_insLoc = 0;
    qint64 m_movefor = 0;
    bool m_refused = false;
};

// Typed text -> the LaTeX inserted for it.
const QHash<QString, QString>& latexEscapeTable();

class MTStandardizeCore {
public:
    // Whether the text before `insertLocation` ends with a control word.
    static bool shouldInsertSpaceCharIfNeeded(const QString& text, qint64 insertLocation);
    // Whether the text before `insertLocation` (spaces skipped) is "^" or "_".
    static bool shouldInsertBracesIfNeeded(const QString& text, qint64 insertLocation);
    // The LaTeX with every slot mark of a suggestion ("⬚", U+2B1A) made an
    // empty slot the editor shows as its placeholder: "{⬚}" and a bare mark
    // become "{ }", "[⬚]" becomes "[ ]". A formula never keeps the mark as a
    // character.
    static QString slotMarksAsEmptySlots(const QString& latex);
    // The LaTeX with "{}" put before every script sign that would give a
    // nucleus a second script of the same kind ("x^{a}^{b}" becomes
    // "x^{a}{}^{b}", "x_{i}^{a}^{b}" becomes "x_{i}^{a}{}^{b}"): the reader
    // gives such a script an empty nucleus of its own, which is what "{}"
    // says, so the formula reads the same and no text holds a double
    // script. `location`, when given, is moved with the text (an offset
    // after an inserted "{}" moves by two).
    static QString separateRepeatedScripts(const QString& latex, qint64* location = nullptr);
    // Whether the LaTeX text parses, as the editor would parse it. The
    // parser's shared building string is left as it was.
    static bool isParsable(const QString& latex);
};

// Steps of a typing insertion.
void normalizeInsertText(MTInsertInfo& info);
bool hasSpaceAfterLocation(const QString& text, qint64 location);
// Wraps an unbraced script with the inserted text in braces; false when the
// caret is not in a script or the script already has braces.
bool insertIntoScript(MTInsertInfo& info);

// Entry points asked of the editor's root list (which the computation does
// not read). Nil without a caret.
MTInsertInfoPtr insertLatex(const MTMathListDisplay* root, const QString& latex, qint64 movefor,
                            const MTCaretInfoPtr& caretInfo);
bool insertLatex(const MTMathListDisplay* root, MTInsertInfo& info);
// A new table row after the caret's row; nullopt outside a table.
std::optional<MTSource> insertMatrixNewLine(const MTDisplay* display);
