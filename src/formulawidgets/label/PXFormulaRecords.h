#pragma once
// The records that carry inline formulas between the places they live:
// the stored JSON element (PXFormulaModel), the exchange form (LaTeX plus
// placeholder index), the live form (a formula editor plus index), a piece
// of label content (undo snapshot and clipboard record) and an input-method
// composition. Indexes count UTF-16 code units.
#include "richtext/RTAttributedString.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

class MTEditableMathLabel_Mac;

// A range of a text: (location, length), unsigned as the platform's.
struct PXTextRange {
    quint64 location = 0;
    quint64 length = 0;
    quint64 end() const { return location + length; }
    bool operator==(const PXTextRange&) const = default;
};

// One element of a node's stored formula list. Every field is text; a null
// QString is a field without a value, which is not written.
class PXFormulaModel {
public:
    const QString& formulaLatex() const { return m_formulaLatex; }
    void setFormulaLatex(const QString& latex) { m_formulaLatex = latex; }
    const QString& formulaId() const { return m_formulaId; }
    void setFormulaId(const QString& identifier) { m_formulaId = identifier; }
    const QString& formulaLocation() const { return m_formulaLocation; }
    void setFormulaLocation(const QString& location) { m_formulaLocation = location; }
    const QString& formulaBase64() const { return m_formulaBase64; }
    void setFormulaBase64(const QString& text) { m_formulaBase64 = text; }
    const QString& formulaSvgBase64() const { return m_formulaSvgBase64; }
    void setFormulaSvgBase64(const QString& text) { m_formulaSvgBase64 = text; }

    // A location as stored: signed decimal, no leading zeros ("%zd").
    static QString locationText(qint64 location);
    // The integer of a stored location text; none unless the whole text is a
    // decimal integer.
    static std::optional<qint64> locationValue(const QString& text);

    // The element with the fields that have a value.
    QJsonObject toJson() const;
    // None when the element lacks `formulaLatex` or `formulaLocation`, or
    // when the location is neither a decimal text nor a number.
    static std::optional<PXFormulaModel> fromJson(const QJsonObject& object);

    // A stored list: a compact JSON array ("[]" without formulas).
    static QString listToJsonText(const QList<PXFormulaModel>& list);
    // The readable elements of a stored list; a text that is not an array
    // (none, "[]", garbage) gives no formulas.
    static QList<PXFormulaModel> listFromJsonText(const QString& text);
    // The label's loading map: location text to LaTeX; a later element with
    // the same location replaces an earlier one.
    static QMap<QString, QString> locationMapFromJsonText(const QString& text);

    bool operator==(const PXFormulaModel&) const = default;

private:
    QString m_formulaLatex;
    QString m_formulaId;
    QString m_formulaLocation;
    QString m_formulaBase64;
    QString m_formulaSvgBase64;
};

// One formula as LaTeX plus the index of its placeholder.
class PXFormulaData {
public:
    PXFormulaData() = default;
    PXFormulaData(const QString& latex, qint64 location) : m_latex(latex), m_location(location) {}
    const QString& latex() const { return m_latex; }
    void setLatex(const QString& latex) { m_latex = latex; }
    qint64 location() const { return m_location; }
    void setLocation(qint64 location) { m_location = location; }
    // The stored element: LaTeX and the location as "%zd".
    PXFormulaModel formulaModel() const;
    bool operator==(const PXFormulaData&) const = default;

private:
    QString m_latex;
    qint64 m_location = 0;
};

// One live formula: the editor that shows it and its placeholder index.
// The editor is shared with the label's view tree; the last holder removes
// it from its view and deletes it.
class PXFormulaInfo {
public:
    using EditorPtr = std::shared_ptr<MTEditableMathLabel_Mac>;
    const EditorPtr& formulaEditor() const { return m_formulaEditor; }
    void setFormulaEditor(const EditorPtr& editor) { m_formulaEditor = editor; }
    qint64 indexOfString() const { return m_indexOfString; }
    void setIndexOfString(qint64 index) { m_indexOfString = index; }

private:
    EditorPtr m_formulaEditor;
    qint64 m_indexOfString = 0;
};
using PXFormulaInfoPtr = std::shared_ptr<PXFormulaInfo>;

// A piece of label content: the whole content as an undo snapshot, or a
// selection as the clipboard record (locations relative to its start).
class PXFormulaTextInfo {
public:
    const QString& text() const { return m_text; }
    void setText(const QString& text) { m_text = text; }
    const QList<PXFormulaData>& formulas() const { return m_formulas; }
    void setFormulas(const QList<PXFormulaData>& formulas) { m_formulas = formulas; }
    PXTextRange selectRange() const { return m_selectRange; }
    void setSelectRange(PXTextRange range) { m_selectRange = range; }
    bool caretInFront() const { return m_caretInFront; }
    void setCaretInFront(bool inFront) { m_caretInFront = inFront; }

private:
    QString m_text;
    QList<PXFormulaData> m_formulas;
    PXTextRange m_selectRange;
    bool m_caretInFront = false;
};

// What an input method is composing, and its selected range inside it.
class PXMarkedTextInfo {
public:
    const RTAttributedString& markedText() const { return m_markedText; }
    void setMarkedText(const RTAttributedString& text) { m_markedText = text; }
    PXTextRange selectRange() const { return m_selectRange; }
    void setSelectRange(PXTextRange range) { m_selectRange = range; }

private:
    RTAttributedString m_markedText;
    PXTextRange m_selectRange;
};
