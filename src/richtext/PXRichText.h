#pragma once
// The rich-text document: an ordered list of components from which it
// builds one attributed string, a five-state build cycle driven on the main
// thread, paragraph settings, weakly held listeners and a pool of reusable
// components.
//
// Build states: 0 initing (fresh), 1 idle, 2 will build (start queued on the
// main queue), 3 building, 4 built (listeners being told). A request moves
// 1 -> 2; the next turn of the main queue runs 2 -> 3 -> 4 -> 1 with one
// build. Reading `attributedString` while none is held builds at once.
//
// The document is its own lock (re-entrant); the pool's stacks have theirs.
#include "richtext/PXRTComponent.h"

#include <QMutex>
#include <QRecursiveMutex>

#include <functional>
#include <memory>
#include <vector>

class PXRichText;

enum PXRichTextBuildState : quint64 {
    PXRichTextBuildStateIniting = 0,
    PXRichTextBuildStateIdle = 1,
    PXRichTextBuildStateWillBuilding = 2,
    PXRichTextBuildStateBuilding = 3,
    PXRichTextBuildStateBuilt = 4,
};

// Told after each finished build (and after a change of the truncation
// token or the debug-frames flag), and of every accepted state change.
class PXRichTextListener {
public:
    PXRichTextListener() : m_anchor(std::make_shared<PXRichTextListener *>(this)) {}
    virtual ~PXRichTextListener() = default;
    PXRichTextListener(const PXRichTextListener &) = delete;
    PXRichTextListener &operator=(const PXRichTextListener &) = delete;

    virtual void updatedForPXRichText(PXRichText *richText) = 0;
    virtual void awRichText(PXRichText *, quint64 /*fromState*/, quint64 /*toState*/) {}

    std::weak_ptr<PXRichTextListener *> weakListener() const { return m_anchor; }

private:
    std::shared_ptr<PXRichTextListener *> m_anchor;
};

// Stands for a listener without keeping it alive: `ref` is null once the
// referent is gone; equality is the referent's.
class PXRTWeekRefrence {
public:
    PXRTWeekRefrence() = default;
    explicit PXRTWeekRefrence(PXRichTextListener *ref) { setRef(ref); }
    static PXRTWeekRefrence initWithRef(PXRichTextListener *ref) { return PXRTWeekRefrence(ref); }
    PXRichTextListener *ref() const;
    void setRef(PXRichTextListener *ref);
    // Equal when both stand for the same living object; NO once it is gone.
    bool isEqual(const PXRichTextListener *other) const;

private:
    std::weak_ptr<PXRichTextListener *> m_ref;
};

// Reusable components, one stack per type, each its own lock; last in,
// first out.
class PXRTComponentPool {
public:
    // 0 text, 1 image, 2 view; null for other types.
    std::shared_ptr<PXRTComponent> retainComponentWithType(int type);
    std::shared_ptr<PXRTComponent> retainTextComponent();
    std::shared_ptr<PXRTComponent> retainImageComponent();
    std::shared_ptr<PXRTComponent> retainViewComponent();
    // A new component of the type, as retained from an empty pool.
    static std::shared_ptr<PXRTComponent> newComponentWithType(int type);
    // Resets the component's attributes and pushes it on its type's stack.
    void releaseComponent(const std::shared_ptr<PXRTComponent> &component);
    void releaseTextComponent(const std::shared_ptr<PXRTComponent> &component);
    void releaseImageComponent(const std::shared_ptr<PXRTComponent> &component);
    void releaseViewComponent(const std::shared_ptr<PXRTComponent> &component);

    qsizetype countOfType(int type) const;

private:
    struct Stack {
        mutable QMutex lock;
        std::vector<std::shared_ptr<PXRTComponent>> items;
    };
    std::shared_ptr<PXRTComponent> take(Stack &stack, const std::function<std::shared_ptr<PXRTComponent>()> &make);
    void push(Stack &stack, const std::shared_ptr<PXRTComponent> &component);

    Stack textCompArray;
    Stack imageCompArray;
    Stack viewCompArray;
};

class PXRichText : public PXRTComponentUpdateDelegate {
public:
    using Chain = std::function<PXRichText *(const QVariant &)>;
    using ComponentVisitor = std::function<void(const std::shared_ptr<PXRTComponent> &, bool *stop)>;

    PXRichText();
    ~PXRichText() override;

    // ---- Component list ----
    std::shared_ptr<PXRTComponent> addComponentFromPoolWithType(int type);
    bool addComponent(const std::shared_ptr<PXRTComponent> &component);
    bool _addComponent(const std::shared_ptr<PXRTComponent> &component);
    bool addComponents(const QList<std::shared_ptr<PXRTComponent>> &components);
    bool addComponentsFromRichText(PXRichText *other);
    bool removeComponent(const std::shared_ptr<PXRTComponent> &component);
    bool _removeComponent(const std::shared_ptr<PXRTComponent> &component);
    bool removeAllComponents();
    bool removeAndAddToPoolWithComponent(const std::shared_ptr<PXRTComponent> &component);
    bool removeAllComponentsAndAddToPool();
    std::shared_ptr<PXRTComponent> componentWithIndex(qsizetype index) const;
    qsizetype componentCount() const;
    std::shared_ptr<PXRTComponent> componentWithTag(const QString &tag) const;
    void enumationComponentsWithBlock(const ComponentVisitor &visitor, bool reverse);
    void enumationComponentsWithBlock(const ComponentVisitor &visitor);
    QList<std::shared_ptr<PXRTComponent>> components() const;

    // ---- Build ----
    void setNeedsBuild() override;
    void updateIfNeed() override;
    bool checkIfBuildingState() override;
    bool checkIfInitingState() override;
    // The built string; built at once in the caller's thread when none is held.
    RTAttributedString attributedString();
    // Whether a built string is held.
    bool hasAttributedString() const;
    void clearAttributedString();
    quint64 updateState() const { return m_updateState; }
    // Main thread only; refused transitions change nothing.
    void setUpdateState(quint64 state);
    static bool checkUpdateStateFrom(quint64 from, quint64 to);
    bool needBuildAgain() const { return m_needBuildAgain; }
    // Runs at once on the main thread, else queued on the main queue.
    static void runInMainThread(const std::function<void()> &callback);
    bool _build();
    void doBuild();
    void _setNeedsBuild();
    // How many builds ran (diagnostics and tests).
    quint64 buildCount() const { return m_buildCount; }

    // ---- Paragraph settings ----
    RTParagraphStyle paragraphStyle() const;
    void setParagraphStyle(const RTParagraphStyle &style);
    double lineSpace() const { return m_lineSpace; }
    void setLineSpace(double lineSpace);
    qint64 alignment() const { return m_alignment; }
    void setAlignment(qint64 alignment);
    quint64 lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(quint64 mode);
    std::shared_ptr<PXRTComponent> truncatingTokenComp() const;
    void setTruncatingTokenComp(const std::shared_ptr<PXRTComponent> &component);
    bool alwaysShowDebugFrames() const;
    void setAlwaysShowDebugFrames(bool flag);
    bool isGifAnimAutoRun() const { return m_isGifAnimAutoRun; }
    void setIsGifAnimAutoRun(bool flag) { m_isGifAnimAutoRun = flag; }
    quint64 drawingLineCount() const { return m_drawingLineCount; }
    std::function<void()> touchCallback;

    Chain PXLineSpace();
    Chain PXAlignment();
    Chain PXLineBreakMode();
    Chain PXParagraphStyle();
    Chain PXTruncatingTokenComp();
    Chain PXAlwaysShowDebugFrames();
    Chain PXIsGifAnimAutoRun();

    // ---- Listeners ----
    void addListener(PXRichTextListener *listener);
    void removeListener(PXRichTextListener *listener);
    bool _isAddedListener(PXRichTextListener *listener) const;
    qsizetype listenerEntryCount() const;
    void _triggerListenersUpdatedMainThread();

    PXRTComponentPool &pool();

private:
    void _updateStateChangedFrom(quint64 from, quint64 to);
    void notifyUpdated();
    void notifyStateChange(quint64 from, quint64 to);
    template <typename Send>
    void walkListeners(Send send);

    mutable QRecursiveMutex m_lock;
    RTParagraphStyle m_paragraphStyle;
    quint64 m_drawingLineCount = 0;
    bool m_alwaysShowDebugFrames = false;
    bool m_isGifAnimAutoRun = true;
    bool m_needBuildAgain = false;
    double m_lineSpace = 0;
    qint64 m_alignment = 0;
    quint64 m_lineBreakMode = 0;
    std::shared_ptr<PXRTComponent> m_truncatingTokenComp;
    QList<std::shared_ptr<PXRTComponent>> m_components;
    std::optional<RTAttributedString> m_attributedString;
    QList<PXRTWeekRefrence> m_listeners;
    quint64 m_updateState = PXRichTextBuildStateIniting;
    std::unique_ptr<PXRTComponentPool> m_pool;
    quint64 m_buildCount = 0;
};
