/*
 * Puts one formula editor into a graphics scene of its own, feeds it events and keeps what it
 * reports back. Keys and input-method events are translated by KeyInput and handed straight to the
 * editor, while presses travel through the scene. Delegate calls and the observed notifications
 * land in one log, so a test can check their order. A test calls load first, which sets the
 * formula, starts editing and empties that log.
 */
#include "EditorHost.h"

#include "math/MTMathListBuilder.h"
#include "platform/KeyInput.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGraphicsSceneMouseEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>

using Method = MTEditableMathLabelDelegate::Method;

EditorHost::EditorHost()
{
    // respondsTo answers false for a method outside this list; the list is public, so a test can
    // change it.
    m_responds = {Method::TextModified,          Method::DidEndEditing,     Method::ShouldBeginEditing,
                  Method::CaretPositionDidChanged, Method::SendAssociateInfo, Method::HideAssociateInfo};
    setFrame(QRectF(0, 0, 600, 200));
    m_scene.addItem(this);
    m_editor = new MTEditableMathLabel_Mac(QRectF(10, 10, 100, 50), this);
    m_editor->setDelegate(this);
    auto& center = NotificationCenter::defaultCenter();
    for (const QString& name : {MTEditableMathLabel::kMathDisplayNewNotification,
                                MTEditableMathLabel::kMathSelectedNewNotification,
                                MTEditableMathLabel_Mac::kUndoManagerChangedNotification}) {
        // The name is captured by value because the loop's list is gone by the time a notification
        // arrives.
        center.addObserver(name, QVariant(), &m_observerContext, [this, name](const Notification&) {
            if (m_recordNotifications)
                m_log << name;
        });
    }
}

EditorHost::~EditorHost()
{
    m_editor->setDelegate(nullptr);
    // The scene is a member and deletes the items it still holds when it is destroyed, so the host
    // has to leave it first.
    m_scene.removeItem(this);
}

void EditorHost::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->fillRect(bounds(), Qt::white);
}

void EditorHost::sendAssociateInfo(MTEditableMathLabel* editor)
{
    m_log << "sendAssociateInfo";
    m_requests << editor->getAssociateText();
}

void EditorHost::load(const QString& latex, bool startEditing)
{
    qint64 location = 0;
    MTMathListPtr list = MTMathListBuilder::buildFromString(latex, location);
    MTMathListBuilder::buildingStringClear();
    m_editor->setMathList(list, true);
    m_editor->changeFontSize(20);
    if (startEditing) {
        m_editor->onGainFocus();
        m_editor->startEditing(true);
    }
    // Emptied last, so that nothing logged while loading is taken for a test's own result;
    // m_requests and m_caretReports are not reset.
    m_log.clear();
}

void EditorHost::key(int key, Qt::KeyboardModifiers modifiers, const QString& text, quint32 scanCode)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text);
    using namespace KeyInput;
    if (isModifierKey(key))
        return;
    const quint32 flags = modifierFlags(event);
    if (flags == ControlKeyMask)
        return;
    // The match is exact: Command with a further modifier flag other than Shift goes on to the
    // text system below.
    if (flags == CommandKeyMask || flags == (CommandKeyMask | ShiftKeyMask)) {
        m_editor->keyDownEvent(event);
        return;
    }
    if (const auto action = textSystemAction(event)) {
        if (action->isCommand())
            m_editor->doCommandEventBySelector(action->command);
        else
            m_editor->insertTextEventWithString(action->text, false, MTRange(quint64(kMTNotFound), 0));
    }
}

void EditorHost::type(const QString& text)
{
    // One event per UTF-16 unit, so a surrogate pair arrives as two key presses.
    for (const QChar c : text)
        key(0, Qt::NoModifier, QString(c));
}

void EditorHost::inputMethod(const QInputMethodEvent& event)
{
    // Read before the loop, because the actions themselves can change the marked text.
    const bool composing = m_editor->markedText().has_value();
    for (const KeyInput::InputMethodAction& a : KeyInput::translateInputMethodEvent(event, composing)) {
        if (a.kind == KeyInput::InputMethodAction::InsertText)
            m_editor->insertTextEventWithString(a.text, false, MTRange(quint64(kMTNotFound), 0));
        else
            m_editor->setMarkedTextEventWithString(a.text, true,
                                                   MTRange(quint64(a.selectedLocation), quint64(a.selectedLength)));
    }
}

void EditorHost::press(QPointF editorPoint)
{
    const QPointF scenePoint = m_editor->mapToScene(m_editor->pointToQt(editorPoint));
    QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMousePress);
    event.setScenePos(scenePoint);
    event.setButton(Qt::LeftButton);
    event.setButtons(Qt::LeftButton);
    event.setAccepted(true);
    QCoreApplication::sendEvent(&m_scene, &event);
    // The release with no buttons left makes the scene let go of its mouse grabber, so the next
    // press is not tied to this one.
    QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
    release.setScenePos(scenePoint);
    release.setButton(Qt::LeftButton);
    release.setButtons(Qt::NoButton);
    QCoreApplication::sendEvent(&m_scene, &release);
}

void EditorHost::drag(QPointF editorPoint)
{
    const QPointF scenePoint = m_editor->mapToScene(m_editor->pointToQt(editorPoint));
    m_editor->mouseDragEvent(scenePoint);
}

void spinLoop()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // A second pass delivers what the handlers of the first two calls posted.
    QCoreApplication::sendPostedEvents();
}
