#pragma once
// Undo and redo stacks of grouped actions.
//
// An action registered while undoing goes to the redo stack, one registered
// while redoing goes to the undo stack, so undo and redo alternate. By
// default an action registered outside any group opens a group that closes
// when the event being handled is done: at the end of the current
// event-loop turn, or sooner when the next key, mouse button, wheel or
// input-method event from the system arrives in the same turn (keys typed
// fast reach the application together, and each is still a step of its
// own); undo closes such a group first.
// Also posts "NSUndoManagerDidOpenUndoGroupNotification",
// "NSUndoManagerDidCloseUndoGroupNotification",
// "NSUndoManagerDidUndoChangeNotification" and
// "NSUndoManagerDidRedoChangeNotification" on the default notification
// centre with the manager as object.
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class UndoManager : public QObject
{
    Q_OBJECT
public:
    explicit UndoManager(QObject *parent = nullptr);
    ~UndoManager() override;

    void registerUndo(const void *target, std::function<void()> action, const QString &actionName = {});

    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return m_level; }
    bool groupsByEvent() const { return m_groupsByEvent; }
    void setGroupsByEvent(bool on) { m_groupsByEvent = on; }

    // 0 means no limit.
    int levelsOfUndo() const { return m_levels; }
    void setLevelsOfUndo(int levels);

    void disableUndoRegistration() { ++m_disabled; }
    void enableUndoRegistration() { if (m_disabled > 0) --m_disabled; }
    bool isUndoRegistrationEnabled() const { return m_disabled == 0; }

    void removeAllActionsWithTarget(const void *target);
    void removeAllActions();
    // Takes the newest undo step off the stack without running it, for a
    // change its owner has taken back itself (so the step would restore
    // what is there). Nothing while undoing or redoing, or without a step.
    void dropLastUndoStep();

    bool canUndo() const;
    bool canRedo() const;
    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }
    void undo();
    void redo();

    // Names of the actions on top of the stacks; setActionName names the
    // group being collected.
    QString undoActionName() const;
    QString redoActionName() const;
    void setActionName(const QString &name);

    // Closes every group opened by the event being handled (the managers'
    // automatic groups); called when the next input event arrives.
    static void closeEventGroups();

    static const QString DidOpenUndoGroupNotification;
    static const QString DidCloseUndoGroupNotification;
    static const QString DidUndoChangeNotification;
    static const QString DidRedoChangeNotification;

signals:
    void didOpenUndoGroup();
    void didCloseUndoGroup();
    void didUndoChange();
    void didRedoChange();

private:
    struct Action
    {
        const void *target;
        std::function<void()> run;
    };
    struct Group
    {
        std::vector<Action> actions;
        QString name;
    };

    void openGroup();
    void closeGroup();
    // Notes the automatic group open or closed, and keeps the list of the
    // managers with one open (the next input event closes them) in step.
    void setAutoGroupOpen(bool open);
    void trimToLevels();
    void runTopGroup(std::vector<Group> &from, bool undoing);
    std::vector<Group> &collectingStack();

    std::vector<Group> m_undo;
    std::vector<Group> m_redo;
    Group m_open;
    int m_level = 0;
    int m_levels = 0;
    int m_disabled = 0;
    bool m_groupsByEvent = true;
    bool m_autoGroupOpen = false;
    bool m_undoing = false;
    bool m_redoing = false;
    quint64 m_autoGeneration = 0;
};
