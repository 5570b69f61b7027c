/*
 * Collects undo actions into groups and runs them back. registerUndo adds to the open group, and
 * when the nesting level returns to 0 closeGroup moves that group to the stack chosen by
 * collectingStack. undo and redo pop a group through runTopGroup, and what its actions register
 * meanwhile forms the group for the opposite stack. Automatic groups are also listed in
 * openEventGroups, shared by the managers, so that EventBoundary can close them before the queued
 * call does. The shared state has no lock.
 */
#include "platform/UndoManager.h"

#include "platform/NotificationCenter.h"
#include "platform/UndoGroupRunner.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace {
// Empty until setUndoGroupRunner is called, and runTopGroup then runs the actions directly.
UndoGroupRunner &groupRunner()
{
    static UndoGroupRunner runner;
    return runner;
}

// The managers whose automatic group is open, in the order they opened it.
std::vector<UndoManager *> &openEventGroups()
{
    static std::vector<UndoManager *> managers;
    return managers;
}

// Sees every event the application dispatches: one that the system sends
// for a key, a mouse button, the wheel or an input method begins a new
// user event, and the groups of the one before it close. Events the
// application sends itself while handling one belong to that one.
class EventBoundary : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The filter runs before the event is delivered, so the old groups are closed by the time
        // a handler registers for the new event. The test for an empty list comes first because
        // this runs for every event.
        if (!openEventGroups().empty() && startsUserEvent(*event))
            UndoManager::closeEventGroups();
        return false;
    }

private:
    static bool startsUserEvent(const QEvent &event)
    {
        switch (event.type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::InputMethod:
            // True only for events from the window system; those sent or posted by the program do
            // not split a group.
            return event.spontaneous();
        default:
            return false;
        }
    }
};

// Installed on the application once, when the first automatic group opens.
void watchEventBoundaries()
{
    // Becomes null when the application is destroyed, so a later application object gets a filter
    // of its own. The filter is the application's child and goes with it.
    static QPointer<QCoreApplication> watched;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || watched == app)
        return;
    watched = app;
    app->installEventFilter(new EventBoundary(app));
}
} // namespace

void UndoManager::closeEventGroups()
{
    // Closing a group posts notifications whose observers may register
    // again (and open a group of the next event): the list as it stands
    // now is closed, each manager still on it when its turn comes.
    const std::vector<UndoManager *> managers = openEventGroups();
    for (UndoManager *manager : managers) {
        const std::vector<UndoManager *> &open = openEventGroups();
        // The list is searched before the pointer is used, because an observer may have destroyed
        // that manager. At a level above 1 an explicit group is still open inside the automatic
        // one, and closing would end the wrong group.
        if (std::find(open.begin(), open.end(), manager) != open.end() && manager->m_level == 1)
            manager->endUndoGrouping();
    }
}

void UndoManager::setAutoGroupOpen(bool open)
{
    // Keeps a manager from being listed twice.
    if (open == m_autoGroupOpen)
        return;
    m_autoGroupOpen = open;
    std::vector<UndoManager *> &managers = openEventGroups();
    if (open)
        managers.push_back(this);
    else
        managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
}

void setUndoGroupRunner(UndoGroupRunner runner)
{
    groupRunner() = std::move(runner);
}

const QString UndoManager::DidOpenUndoGroupNotification = QStringLiteral("NSUndoManagerDidOpenUndoGroupNotification");
const QString UndoManager::DidCloseUndoGroupNotification = QStringLiteral("NSUndoManagerDidCloseUndoGroupNotification");
const QString UndoManager::DidUndoChangeNotification = QStringLiteral("NSUndoManagerDidUndoChangeNotification");
const QString UndoManager::DidRedoChangeNotification = QStringLiteral("NSUndoManagerDidRedoChangeNotification");

UndoManager::UndoManager(QObject *parent) : QObject(parent) {}

UndoManager::~UndoManager()
{
    // Takes this manager off the shared list, which would otherwise keep a dangling pointer.
    setAutoGroupOpen(false);
}

std::vector<UndoManager::Group> &UndoManager::collectingStack()
{
    // During undo the actions registered are those that redo; at other times, redo included, they
    // belong on the undo stack.
    return m_undoing ? m_redo : m_undo;
}

void UndoManager::openGroup()
{
    m_open = Group{};
    emit didOpenUndoGroup();
    NotificationCenter::defaultCenter().postNotification(DidOpenUndoGroupNotification, QVariant::fromValue(this));
}

void UndoManager::closeGroup()
{
    // The open group is taken out and reset before anyone is notified, so an observer that
    // registers again starts with an empty one.
    Group g = std::move(m_open);
    m_open = Group{};
    // A group without actions leaves no undo step, though its closing is still announced.
    if (!g.actions.empty()) {
        collectingStack().push_back(std::move(g));
        if (!m_undoing)
            trimToLevels();
    }
    emit didCloseUndoGroup();
    NotificationCenter::defaultCenter().postNotification(DidCloseUndoGroupNotification, QVariant::fromValue(this));
}

void UndoManager::trimToLevels()
{
    if (m_levels <= 0)
        return;
    // The oldest groups are at the front: with 5 groups and a limit of 3, the first 2 go.
    if (int(m_undo.size()) > m_levels)
        m_undo.erase(m_undo.begin(), m_undo.begin() + (int(m_undo.size()) - m_levels));
    if (int(m_redo.size()) > m_levels)
        m_redo.erase(m_redo.begin(), m_redo.begin() + (int(m_redo.size()) - m_levels));
}

void UndoManager::beginUndoGrouping()
{
    if (m_level == 0)
        openGroup();
    ++m_level;
}

void UndoManager::endUndoGrouping()
{
    // An end without a begin is ignored, so the level never goes negative.
    if (m_level == 0)
        return;
    --m_level;
    if (m_level == 0) {
        // Must precede closeGroup: an observer notified there may open a new automatic group,
        // whose flag a later reset would clear.
        setAutoGroupOpen(false);
        closeGroup();
    }
}

void UndoManager::registerUndo(const void *target, std::function<void()> action, const QString &actionName)
{
    if (!action || !isUndoRegistrationEnabled())
        return;
    bool single = false;
    if (m_level == 0) {
        if (m_groupsByEvent) {
            // One group for the event being handled.
            beginUndoGrouping();
            setAutoGroupOpen(true);
            watchEventBoundaries();
            // Ties the queued call to this group. If key A opens generation 1 and key B closes it
            // and opens generation 2 in the same turn, the call queued for 1 finds 2 and leaves
            // the new group alone.
            const quint64 generation = ++m_autoGeneration;
            QPointer<UndoManager> self(this);
            QMetaObject::invokeMethod(this, [self, generation]() {
                if (self && self->m_autoGroupOpen && self->m_autoGeneration == generation && self->m_level == 1)
                    self->endUndoGrouping();
            }, Qt::QueuedConnection);
        } else {
            beginUndoGrouping();
            single = true;
        }
    }
    // A fresh action (not one made by undo or redo) makes redo impossible.
    if (!m_undoing && !m_redoing)
        m_redo.clear();
    // Joins whatever group is open; the last name given that is not empty becomes the group's
    // name.
    m_open.actions.push_back(Action{target, std::move(action)});
    if (!actionName.isEmpty())
        m_open.name = actionName;
    if (single)
        endUndoGrouping();
}

void UndoManager::setActionName(const QString &name)
{
    if (m_level > 0)
        m_open.name = name;
    else if (!m_undo.empty())
        m_undo.back().name = name;
}

void UndoManager::setLevelsOfUndo(int levels)
{
    m_levels = std::max(0, levels);
    trimToLevels();
}

// The target is only compared as an address and never used as an object. Groups left empty are
// removed, as undoing one would do nothing; the open group may stay empty, since closeGroup drops
// it then.
void UndoManager::removeAllActionsWithTarget(const void *target)
{
    auto strip = [target](std::vector<Group> &stack) {
        for (Group &g : stack)
            g.actions.erase(std::remove_if(g.actions.begin(), g.actions.end(),
                                           [target](const Action &a) { return a.target == target; }),
                            g.actions.end());
        stack.erase(std::remove_if(stack.begin(), stack.end(), [](const Group &g) { return g.actions.empty(); }),
                    stack.end());
    };
    strip(m_undo);
    strip(m_redo);
    m_open.actions.erase(std::remove_if(m_open.actions.begin(), m_open.actions.end(),
                                        [target](const Action &a) { return a.target == target; }),
                         m_open.actions.end());
}

void UndoManager::dropLastUndoStep()
{
    if (m_undoing || m_redoing)
        return;
    // Closes the automatic group first, so that a change registered in this event is the step
    // taken off.
    if (m_level == 1 && m_autoGroupOpen)
        endUndoGrouping();
    if (m_level != 0 || m_undo.empty())
        return;
    m_undo.pop_back();
}

void UndoManager::removeAllActions()
{
    m_undo.clear();
    m_redo.clear();
    m_open = Group{};
    m_level = 0;
    setAutoGroupOpen(false);
    // Makes a queued close from before this call stale, so it cannot end a group opened
    // afterwards.
    ++m_autoGeneration;
}

bool UndoManager::canUndo() const
{
    if (!m_undo.empty())
        return true;
    // An open automatic group is closed by undo and so can be undone.
    return m_level == 1 && m_autoGroupOpen && !m_open.actions.empty() && !m_undoing && !m_redoing;
}

bool UndoManager::canRedo() const
{
    return !m_redo.empty();
}

QString UndoManager::undoActionName() const
{
    // Looks at closed groups only; the name of a group still open shows once it has closed.
    return m_undo.empty() ? QString() : m_undo.back().name;
}

QString UndoManager::redoActionName() const
{
    return m_redo.empty() ? QString() : m_redo.back().name;
}

void UndoManager::runTopGroup(std::vector<Group> &from, bool undoing)
{
    // Taken off the stack before it runs, since its actions may change the stacks.
    Group g = std::move(from.back());
    from.pop_back();
    bool &flag = undoing ? m_undoing : m_redoing;
    flag = true;
    // With a group already open, registerUndo opens no automatic one, and all counter-actions land
    // in a single step. It takes over the name, so redo shows the same one as undo.
    beginUndoGrouping();
    m_open.name = g.name;
    const auto runActions = [&g] {
        // Newest first: A, B, C run as C, B, A. Their counter-actions are registered in that
        // order, so the opposite run goes A, B, C again.
        for (auto it = g.actions.rbegin(); it != g.actions.rend(); ++it)
            it->run();
    };
    if (const UndoGroupRunner &runner = groupRunner())
        runner(runActions);
    else
        runActions();
    // Has to come before the flag is cleared, because closeGroup asks collectingStack, which reads
    // m_undoing, where the group belongs.
    endUndoGrouping();
    flag = false;
}

void UndoManager::undo()
{
    if (m_level == 1 && m_autoGroupOpen)
        endUndoGrouping();
    // Refuses while an explicit group is open, and when an action being run calls undo itself.
    if (m_level != 0 || m_undoing || m_redoing || m_undo.empty())
        return;
    runTopGroup(m_undo, true);
    emit didUndoChange();
    NotificationCenter::defaultCenter().postNotification(DidUndoChangeNotification, QVariant::fromValue(this));
}

void UndoManager::redo()
{
    // A pending automatic group that took an action has already cleared the redo stack, so redo
    // then finds nothing to run.
    if (m_level == 1 && m_autoGroupOpen)
        endUndoGrouping();
    if (m_level != 0 || m_undoing || m_redoing || m_redo.empty())
        return;
    runTopGroup(m_redo, false);
    emit didRedoChange();
    NotificationCenter::defaultCenter().postNotification(DidRedoChangeNotification, QVariant::fromValue(this));
}
