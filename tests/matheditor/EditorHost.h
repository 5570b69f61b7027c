#pragma once
// A host item for the formula editor that forwards events the way the node
// text label does: keys through the platform key map, input-method events
// through the translator, presses to the editor item, drags to the active
// editor. It records every delegate call and the editor's notifications in
// one ordered log, and draws the caret the editor reports.
#include "common/widgets/ViewItem.h"
#include "formulawidgets/editor/MTEditableMathLabel_Mac.h"
#include "platform/NotificationCenter.h"

#include <QGraphicsScene>
#include <QObject>
#include <QStringList>

#include <memory>

class QInputMethodEvent;

class EditorHost : public QObject, public ViewItem, public MTEditableMathLabelDelegate {
    Q_OBJECT
public:
    EditorHost();
    ~EditorHost() override;

    bool isFlipped() const override { return true; }
    QRectF boundingRect() const override { return bounds(); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override;

    MTEditableMathLabel_Mac* editor() const { return m_editor; }
    QGraphicsScene& scene() { return m_scene; }

    // Loads a formula as the label does (placeholders hidden) and starts
    // editing with the caret at the end.
    void load(const QString& latex, bool startEditing = true);

    // Event forwarding.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString(),
             quint32 scanCode = 0);
    void type(const QString& text);
    void inputMethod(const QInputMethodEvent& event);
    // Presses and drags in editor coordinates.
    void press(QPointF editorPoint);
    void drag(QPointF editorPoint);

    // Delegate.
    bool respondsTo(Method m) const override { return m_responds.contains(m); }
    void returnPressed(MTEditableMathLabel*) override { m_log << "returnPressed"; }
    void textModified(MTEditableMathLabel*) override { m_log << "textModified"; }
    void didEndEditing(MTEditableMathLabel*) override { m_log << "didEndEditing"; }
    bool shouldBeginEditing(MTEditableMathLabel*) override
    {
        m_log << "shouldBeginEditing";
        return m_allowBegin;
    }
    void editLabel(MTEditableMathLabel*, const QRectF& rect) override
    {
        m_log << "editLabel";
        m_caretRect = rect;
        ++m_caretReports;
    }
    void sendAssociateInfo(MTEditableMathLabel* editor) override;
    void hideAssociateInfo(MTEditableMathLabel*) override { m_log << "hideAssociateInfo"; }

    QStringList& log() { return m_log; }
    QList<Method> m_responds;
    bool m_allowBegin = true;
    QRectF m_caretRect;
    int m_caretReports = 0;
    QList<PXAssociateTextInfo> m_requests;
    bool m_recordNotifications = true;

private:
    QGraphicsScene m_scene;
    MTEditableMathLabel_Mac* m_editor = nullptr;
    QStringList m_log;
    QObject m_observerContext;
};

// Spins the event loop once (ends the undo group of the turn and delivers
// queued notifications).
void spinLoop();
