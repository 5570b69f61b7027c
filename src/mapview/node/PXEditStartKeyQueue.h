#pragma once
// The keyboard between "a node's edit will start" and "its editor is open".
//
// A node's edit does not always start at once: a new node starts it 0.3 s
// after it is made, a double click only once it is told from two single
// clicks, a new map's root only once the map is shown. A student who types on
// meanwhile means every key for that editor, so a key must mean the same
// whether it comes 40 ms or 400 ms after the one before it. While an edit
// start is pending, the window's key routing and the canvas hand every key
// press here; it is kept, in order. A start that only waits for its time (a
// new node's) does not wait once a key is kept for it: the editor opens on
// the next turn, so a map typed fast keeps up with the keys instead of
// trailing 0.3 s a node. When the editor opens, the kept keys are
// sent again, one by one, to the window they came from, so each takes the
// road a key takes while editing (the window's routing first, then the
// label): letters go into the text, Return or Escape end the edit, Tab ends
// it and adds a sibling. Keys after one that ended the edit act on the canvas
// against the selection that edit left. When one of them starts another
// pending edit (Return on the canvas makes a node), the rest wait for that
// editor. When the start is given up (the node deleted or undone first), the
// kept keys go to the canvas in order. Nothing is dropped, nothing runs twice.
//
// Keys wait in the same way while the canvas has a map coming (a load asked
// for and not yet shown, or a large map opening in slices): the map shown
// before has left the canvas, and the keys are meant for the one coming.
// Once it shows they act on it, in order, as if typed then; when it does
// not come (its open cancelled, or the map left the store), they go to the
// canvas as it then is.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

class QKeyEvent;
class PXMapNodeView;

class PXEditStartKeyQueue : public QObject
{
    Q_OBJECT
public:
    // `typingView` is the widget that takes the keys of an open editor (the
    // canvas's view); its window receives the kept keys again. `mapComing`
    // tells whether the canvas has a map coming that keys wait for.
    explicit PXEditStartKeyQueue(std::function<QWidget *()> typingView, std::function<bool()> mapComing = {},
                                 QObject *parent = nullptr);
    ~PXEditStartKeyQueue() override;

    // An edit of the node will start later: from now on keys wait for it.
    // Another node still waiting first gets its own keys (its edit starts,
    // takes them and ends).
    void editStartPending(PXMapNodeView *node);
    // An edit will start on a node not made yet (the root of a new map,
    // once the canvas shows it): keys wait from now on, and the next node
    // whose edit start is pending takes them. The number given back names
    // this hold for `giveUpComingEdit`.
    quint64 holdForComingEdit();
    // The hold's edit will not start (its map did not show, or its node
    // could not edit): the kept keys go to the canvas. Nothing when another
    // hold came since, or a node took the hold already.
    void giveUpComingEdit(quint64 hold);
    // The node that waits for its edit to start, while it is on the map.
    PXMapNodeView *waitingNode() const;
    bool editStartIsPending() const { return waitingNode() != nullptr || m_coming; }
    bool waitsFor(const PXMapNodeView *node) const;
    // Keys kept so far.
    qsizetype keptKeys() const { return qsizetype(m_keys.size()); }

    // The window's routing and the canvas offer every key press here
    // first. True: the key is kept (the caller stops handling it). False: the
    // caller handles it now (no edit start is pending, or the key is one
    // being sent again); keys kept for an edit start that was given up go to
    // the canvas first, so they keep their order before this one.
    bool offer(const QKeyEvent &event);

    // The node's edit has started (its editor is open, or could not open):
    // the kept keys are sent again, in order.
    void editStarted(PXMapNodeView *node);
    // The node's edit will not start: the kept keys go to the canvas.
    void editStartCancelled(PXMapNodeView *node);
    // A press of the mouse while an edit start is pending: the edit starts
    // now and takes the keys typed before the press, so that the press acts
    // on the open editor as it would a moment later (a press elsewhere ends
    // the edit).
    void startPendingEditNow();
    // Checks the waiting node is still on the map; when it is not, its start
    // is given up (for a node removed while its start was pending).
    void settle();
    // The canvas's coming map shows now, or will not come: the keys kept
    // for it act, unless an edit start still waits (they go to its editor).
    void mapSettled();

private:
    void letWaitingNodeTakeItsKeys(const PXMapNodeView *next);
    void release();
    void replay();
    bool mapComing() const { return m_mapComing && m_mapComing(); }

    std::function<QWidget *()> m_typingView;
    std::function<bool()> m_mapComing;
    QPointer<PXMapNodeView> m_node;
    bool m_waiting = false;
    bool m_coming = false;       // waiting for a node not made yet
    quint64 m_comingHold = 0;    // the last hold for such a node
    std::deque<std::unique_ptr<QKeyEvent>> m_keys;
    // The key being sent again, while it is delivered: it is handled, not kept.
    const QKeyEvent *m_inFlight = nullptr;
    bool m_replaying = false;
};
