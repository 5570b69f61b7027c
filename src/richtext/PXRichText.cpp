/*
 * Joins the text of a document's components into one attributed string and keeps that string in
 * step with later changes. A change drops the held string under the document's lock and then asks
 * for a build on the main thread, where setUpdateState walks the states and tells the listeners at
 * each step. The string itself may be built in whichever thread reads it first, but the state
 * moves only on the main thread. Tasks sent there carry a weak token of the document and do
 * nothing once it is gone. Components taken out may go to a pool, which hands them out again after
 * a reset.
 */
#include "richtext/PXRichText.h"

#include "platform/Dispatch.h"
#include "richtext/PXRTAttachmentComponent.h"
#include "richtext/PXRTTextComponent.h"

#include <QMutexLocker>

#include <algorithm>


// ---- PXRTWeekRefrence ----

PXRichTextListener *PXRTWeekRefrence::ref() const
{
    // The listener owns the only lasting shared pointer to its anchor, so the lock fails as soon
    // as the listener is destroyed. The raw pointer returned does not keep the listener alive.
    const auto held = m_ref.lock();
    return held ? *held : nullptr;
}

void PXRTWeekRefrence::setRef(PXRichTextListener *ref)
{
    m_ref = ref ? ref->weakListener() : std::weak_ptr<PXRichTextListener *>();
}

bool PXRTWeekRefrence::isEqual(const PXRichTextListener *other) const
{
    // A dead entry matches nothing, not even a new listener that happens to be created at the old
    // address, because the weak pointer is tied to the old anchor and not to the address.
    const PXRichTextListener *referent = ref();
    return referent && referent == other;
}

// ---- PXRTComponentPool ----

std::shared_ptr<PXRTComponent> PXRTComponentPool::take(Stack &stack,
                                                       const std::function<std::shared_ptr<PXRTComponent>()> &make)
{
    {
        // The lock covers only the stack. It is released before make() runs, so constructing a
        // component never holds up other users of the same stack.
        QMutexLocker lock(&stack.lock);
        if (!stack.items.empty()) {
            std::shared_ptr<PXRTComponent> component = stack.items.back();
            stack.items.pop_back();
            return component;
        }
    }
    return make();
}

void PXRTComponentPool::push(Stack &stack, const std::shared_ptr<PXRTComponent> &component)
{
    // The reset comes before the push, while the stack is not yet locked. Once pushed, the
    // component can be taken by another thread at once, so it must already be empty by then.
    component->emptyComponentAttributes();
    QMutexLocker lock(&stack.lock);
    stack.items.push_back(component);
}

std::shared_ptr<PXRTComponent> PXRTComponentPool::retainComponentWithType(int type)
{
    switch (type) {
    case PXRTComponentTypeText: return retainTextComponent();
    case PXRTComponentTypeImage: return retainImageComponent();
    case PXRTComponentTypeView: return retainViewComponent();
    default: return nullptr;
    }
}

std::shared_ptr<PXRTComponent> PXRTComponentPool::newComponentWithType(int type)
{
    switch (type) {
    case PXRTComponentTypeText: return std::make_shared<PXRTTextComponent>();
    case PXRTComponentTypeImage: return std::make_shared<PXRTImageComponent>();
    case PXRTComponentTypeView: return std::make_shared<PXRTViewComponent>();
    default: return nullptr;
    }
}

std::shared_ptr<PXRTComponent> PXRTComponentPool::retainTextComponent()
{
    std::shared_ptr<PXRTComponent> component = take(textCompArray, [] { return std::make_shared<PXRTTextComponent>(); });
    // A recycled text component lost its font in the reset; it gets the
    // creation font back, as a new one has, so that building it is safe.
    if (!component->font()) {
        // The flag's earlier value is saved and put back, rather than set to false, so a component
        // that already had it set keeps it.
        const bool ignoring = component->ignoreKvoObserve();
        component->setIgnoreKvoObserve(true);
        component->setFont(FontRef::systemFont(14));
        component->setIgnoreKvoObserve(ignoring);
    }
    return component;
}

std::shared_ptr<PXRTComponent> PXRTComponentPool::retainImageComponent()
{
    return take(imageCompArray, [] { return std::make_shared<PXRTImageComponent>(); });
}

std::shared_ptr<PXRTComponent> PXRTComponentPool::retainViewComponent()
{
    return take(viewCompArray, [] { return std::make_shared<PXRTViewComponent>(); });
}

void PXRTComponentPool::releaseComponent(const std::shared_ptr<PXRTComponent> &component)
{
    if (!component)
        return;
    // The stack is chosen by the object's real class, so no type number has to be passed. Null is
    // ignored, and a component of none of the three classes is left unpooled and is not reset.
    if (dynamic_cast<PXRTImageComponent *>(component.get()))
        releaseImageComponent(component);
    else if (dynamic_cast<PXRTViewComponent *>(component.get()))
        releaseViewComponent(component);
    else if (dynamic_cast<PXRTTextComponent *>(component.get()))
        releaseTextComponent(component);
}

void PXRTComponentPool::releaseTextComponent(const std::shared_ptr<PXRTComponent> &component)
{
    push(textCompArray, component);
}

void PXRTComponentPool::releaseImageComponent(const std::shared_ptr<PXRTComponent> &component)
{
    push(imageCompArray, component);
}

void PXRTComponentPool::releaseViewComponent(const std::shared_ptr<PXRTComponent> &component)
{
    push(viewCompArray, component);
}

qsizetype PXRTComponentPool::countOfType(int type) const
{
    // The numbers match those of retainComponentWithType. Any other type has no stack and counts
    // as 0.
    const Stack *stack = type == 0 ? &textCompArray : type == 1 ? &imageCompArray : type == 2 ? &viewCompArray : nullptr;
    if (!stack)
        return 0;
    QMutexLocker lock(&stack->lock);
    return qsizetype(stack->items.size());
}

// ---- PXRichText ----

PXRichText::PXRichText() = default;

PXRichText::~PXRichText() = default;

PXRTComponentPool &PXRichText::pool()
{
    // Creation happens under the document's lock, so two threads asking at the same time get the
    // same pool. The pool then lives as long as the document, which keeps the returned reference
    // valid.
    QMutexLocker lock(&m_lock);
    if (!m_pool)
        m_pool = std::make_unique<PXRTComponentPool>();
    return *m_pool;
}

std::shared_ptr<PXRTComponent> PXRichText::addComponentFromPoolWithType(int type)
{
    // A document that never gave a component back has an empty pool: the
    // pool is made when the first one goes back, not for every document.
    PXRTComponentPool *kept = nullptr;
    {
        QMutexLocker lock(&m_lock);
        kept = m_pool.get();
    }
    std::shared_ptr<PXRTComponent> component =
        kept ? kept->retainComponentWithType(type) : PXRTComponentPool::newComponentWithType(type);
    // An unknown type gives no component, and the caller then gets null with the list unchanged.
    if (!component || !addComponent(component))
        return nullptr;
    return component;
}

bool PXRichText::addComponent(const std::shared_ptr<PXRTComponent> &component)
{
    if (!component)
        return false;
    return _addComponent(component);
}

bool PXRichText::_addComponent(const std::shared_ptr<PXRTComponent> &component)
{
    {
        QMutexLocker lock(&m_lock);
        // Duplicates are judged by pointer, not by content: two components with equal text can
        // both be listed, the same object only once.
        if (m_components.contains(component))
            return false;
        // Most documents hold one component (a node's plain text).
        if (m_components.isEmpty())
            m_components.reserve(1);
        m_components.append(component);
        component->setParent(this);
        // The string is dropped in the same locked step as the list change, so no reader can get
        // the new list together with the old string.
        m_attributedString.reset();
    }
    // Called after the lock is released, because on the main thread it changes the state and runs
    // listener callbacks before it returns.
    _setNeedsBuild();
    return true;
}

bool PXRichText::addComponents(const QList<std::shared_ptr<PXRTComponent>> &components)
{
    // Null entries and components already listed are skipped without notice, so the result is true
    // even when nothing was added.
    for (const auto &component : components)
        if (component)
            _addComponent(component);
    return true;
}

bool PXRichText::addComponentsFromRichText(PXRichText *other)
{
    if (!other || other == this)
        return false;
    // components() returns a copy of the list, so the other document's lock is not held while this
    // one is changed. The components themselves are shared, not duplicated.
    return addComponents(other->components());
}

bool PXRichText::removeComponent(const std::shared_ptr<PXRTComponent> &component)
{
    if (!component)
        return false;
    return _removeComponent(component);
}

bool PXRichText::_removeComponent(const std::shared_ptr<PXRTComponent> &component)
{
    {
        QMutexLocker lock(&m_lock);
        if (!m_components.removeOne(component))
            return false;
        m_attributedString.reset();
    }
    _setNeedsBuild();
    return true;
}

bool PXRichText::removeAllComponents()
{
    QMutexLocker lock(&m_lock);
    // The loop walks a copy because each _removeComponent changes m_components. The nested locking
    // works only because m_lock is recursive. On the main thread the repeated build requests
    // merge: from idle, the first moves the state from 1 to 2, and the later ones find it at 2 and
    // add nothing.
    const QList<std::shared_ptr<PXRTComponent>> listed = m_components;
    for (auto it = listed.crbegin(); it != listed.crend(); ++it)
        _removeComponent(*it);
    m_components = {};
    return true;
}

bool PXRichText::removeAndAddToPoolWithComponent(const std::shared_ptr<PXRTComponent> &component)
{
    // Removal must succeed first. It keeps a component of another document out of this pool, and
    // it keeps a component from being emptied while it is still listed here. A second call for the
    // same component returns false and does not push it twice.
    if (!removeComponent(component))
        return false;
    pool().releaseComponent(component);
    return true;
}

bool PXRichText::removeAllComponentsAndAddToPool()
{
    QMutexLocker lock(&m_lock);
    const QList<std::shared_ptr<PXRTComponent>> listed = m_components;
    // Going back to front suits the last-in, first-out pool: for text components A, B, C the
    // pushes are C, B, A, so the next one retained is A and the old order returns.
    for (auto it = listed.crbegin(); it != listed.crend(); ++it)
        removeAndAddToPoolWithComponent(*it);
    m_components = {};
    return true;
}

std::shared_ptr<PXRTComponent> PXRichText::componentWithIndex(qsizetype index) const
{
    QMutexLocker lock(&m_lock);
    if (index < 0 || index >= m_components.size())
        return nullptr;
    return m_components.at(index);
}

qsizetype PXRichText::componentCount() const
{
    QMutexLocker lock(&m_lock);
    return m_components.size();
}

std::shared_ptr<PXRTComponent> PXRichText::componentWithTag(const QString &tag) const
{
    // Untagged components have an empty tag, so an empty search is refused instead of matching one
    // of them. When several share a tag, the first in list order is returned.
    if (tag.isEmpty())
        return nullptr;
    QMutexLocker lock(&m_lock);
    for (const auto &component : m_components)
        if (!component->tag().isEmpty() && component->tag() == tag)
            return component;
    return nullptr;
}

QList<std::shared_ptr<PXRTComponent>> PXRichText::components() const
{
    QMutexLocker lock(&m_lock);
    return m_components;
}

void PXRichText::enumationComponentsWithBlock(const ComponentVisitor &visitor, bool reverse)
{
    if (!visitor)
        return;
    // The visitor runs on a snapshot without this method holding the lock, so it may add or remove
    // components. Such changes do not affect the walk in progress. Setting stop ends it after the
    // current component.
    const QList<std::shared_ptr<PXRTComponent>> snapshot = components();
    bool stop = false;
    if (reverse) {
        for (auto it = snapshot.crbegin(); it != snapshot.crend() && !stop; ++it)
            visitor(*it, &stop);
    } else {
        for (auto it = snapshot.cbegin(); it != snapshot.cend() && !stop; ++it)
            visitor(*it, &stop);
    }
}

void PXRichText::enumationComponentsWithBlock(const ComponentVisitor &visitor)
{
    enumationComponentsWithBlock(visitor, false);
}

// ---- Build ----

void PXRichText::setNeedsBuild()
{
    // Dropping the string first means that a reader who comes before the queued build makes a
    // fresh one instead of getting the outdated text.
    clearAttributedString();
    _setNeedsBuild();
}

void PXRichText::updateIfNeed()
{
    if (m_updateState != PXRichTextBuildStateBuilding)
        return;
    // Every change to the document or a tracked component drops the held
    // string, so a string still held with no component changed unseen is
    // what a build would make: only the listeners are told.
    bool current = false;
    {
        QMutexLocker lock(&m_lock);
        current = m_attributedString.has_value()
                  && std::none_of(m_components.cbegin(), m_components.cend(),
                                  [](const auto &component) { return component->hasUnbuiltChange(); });
    }
    if (!current) {
        _build();
        return;
    }
    // Reached, for example, when a worker thread read attributedString() while the start was still
    // queued. The worker built the string, the main thread then entered state 3 and found it
    // current, and the state goes on to 4 without a second build. The worker's own request for 4
    // arrives later, at idle, and is refused.
    const std::weak_ptr<PXRTComponentUpdateDelegate *> alive = weakDelegate();
    runInMainThread([alive, this] {
        if (alive.lock())
            setUpdateState(PXRichTextBuildStateBuilt);
    });
}

bool PXRichText::checkIfBuildingState()
{
    return m_updateState == PXRichTextBuildStateBuilding;
}

bool PXRichText::checkIfInitingState()
{
    return m_updateState == PXRichTextBuildStateIniting;
}

RTAttributedString PXRichText::attributedString()
{
    bool held = false;
    {
        QMutexLocker lock(&m_lock);
        held = m_attributedString.has_value();
    }
    // The lock is released before building, since on the main thread _build also moves the state
    // and calls listeners.
    if (!held)
        _build();
    QMutexLocker lock(&m_lock);
    // The string may have been dropped again since the build, by another thread or by a listener
    // that changed the document. The caller then gets an empty string.
    return m_attributedString.value_or(RTAttributedString());
}

bool PXRichText::hasAttributedString() const
{
    QMutexLocker lock(&m_lock);
    return m_attributedString.has_value();
}

void PXRichText::clearAttributedString()
{
    QMutexLocker lock(&m_lock);
    m_attributedString.reset();
}

bool PXRichText::checkUpdateStateFrom(quint64 from, quint64 to)
{
    switch (from) {
    case PXRichTextBuildStateIniting: return to == PXRichTextBuildStateWillBuilding;
    case PXRichTextBuildStateIdle: return to == PXRichTextBuildStateWillBuilding;
    case PXRichTextBuildStateWillBuilding:
        // The direct step from 2 to 4 serves a string read before the queued start has run. On the
        // main thread the read builds at once and goes 2, 4, 1. The queued start then asks for 1
        // to 3, which is refused, so the string is not built twice.
        return to == PXRichTextBuildStateBuilding || to == PXRichTextBuildStateBuilt;
    case PXRichTextBuildStateBuilding: return to == PXRichTextBuildStateBuilt;
    case PXRichTextBuildStateBuilt: return to == PXRichTextBuildStateIdle;
    default: return false;
    }
}

void PXRichText::setUpdateState(quint64 state)
{
    Q_ASSERT_X(isMainThread(), "PXRichText::setUpdateState", "[NSThread isMainThread]");
    // Accepted steps nest: entering 3 builds, which enters 4, which enters 1, all inside the first
    // call. When this returns, the state may therefore be well past the one asked for.
    const quint64 from = m_updateState;
    if (!checkUpdateStateFrom(from, state))
        return;
    // Stored before listeners are told, so one that reads updateState() in its callback sees the
    // new state, and a change it makes is judged against that state.
    m_updateState = state;
    _updateStateChangedFrom(from, state);
}

void PXRichText::_updateStateChangedFrom(quint64 from, quint64 to)
{
    notifyStateChange(from, to);
    switch (to) {
    case PXRichTextBuildStateIdle:
        // Set when a change came during states 3 or 4, where a new start is refused. The cycle is
        // started again here so that the change is not lost.
        if (m_needBuildAgain) {
            setUpdateState(PXRichTextBuildStateWillBuilding);
            // This holds only while syncTaskOnMain defers its task. If it ran the task at once,
            // the state would already have moved past 2.
            Q_ASSERT_X(m_updateState == PXRichTextBuildStateWillBuilding, "PXRichText::_updateStateChangedFrom",
                       "self.updateState == PXRichTextBuildStateWillBuilding");
            m_needBuildAgain = false;
        }
        break;
    case PXRichTextBuildStateWillBuilding: {
        const std::weak_ptr<PXRTComponentUpdateDelegate *> alive = weakDelegate();
        // Deferring the start lets several changes made in one go share one build.
        syncTaskOnMain([alive, this] {
            if (alive.lock())
                setUpdateState(PXRichTextBuildStateBuilding);
        });
        break;
    }
    case PXRichTextBuildStateBuilding:
        updateIfNeed();
        break;
    case PXRichTextBuildStateBuilt:
        notifyUpdated();
        // Listeners are told before the return to idle. If one of them changes the document, the
        // state is still 4, so m_needBuildAgain is set and the idle step starts a new cycle.
        setUpdateState(PXRichTextBuildStateIdle);
        break;
    default:
        break;
    }
}

void PXRichText::runInMainThread(const std::function<void()> &callback)
{
    if (!callback)
        return;
    // On the main thread the callback has finished when this returns. Elsewhere it runs later, so
    // the caller cannot count on its effect yet.
    if (isMainThread())
        callback();
    else
        runOnMainAsync(callback);
}

bool PXRichText::_build()
{
    // The string is made in the calling thread, and only the state change is passed to the main
    // thread. From states 0 and 1 the step to 4 is refused: the string is held, but listeners are
    // not told.
    doBuild();
    const std::weak_ptr<PXRTComponentUpdateDelegate *> alive = weakDelegate();
    runInMainThread([alive, this] {
        if (alive.lock())
            setUpdateState(PXRichTextBuildStateBuilt);
    });
    return true;
}

void PXRichText::doBuild()
{
    // Held for the whole build, so that the list, the ranges and the stored string all belong
    // together.
    QMutexLocker lock(&m_lock);
    ++m_buildCount;
    RTAttributedString built;
    qsizetype offset = 0;
    for (const auto &component : std::as_const(m_components)) {
        // A component without a string adds nothing and its range is not updated here.
        const std::optional<RTAttributedString> piece = component->attributedString();
        if (!piece)
            continue;
        built.append(*piece);
        // Ranges are start and length in the joined string. Pieces of length 5, 1 and 3 get {0,
        // 5}, {5, 1} and {6, 3}, and the built length is 9.
        component->setRange({offset, piece->length()});
        offset += piece->length();
    }
    // Truncation belongs to the drawing, never to the layout.
    if (m_paragraphStyle.lineBreakMode > 1)
        m_paragraphStyle.lineBreakMode = 0;
    // Made once, on first use, and then shared by the builds of all documents.
    static const RTSharedAttributes direction = [] {
        RTAttributes attributes;
        attributes.writingDirection = QList<int>{0};
        return RTSharedAttributes(std::move(attributes));
    }();
    built.addAttributes(0, built.length(), direction);
    m_attributedString = built;
}

void PXRichText::_setNeedsBuild()
{
    const std::weak_ptr<PXRTComponentUpdateDelegate *> alive = weakDelegate();
    runInMainThread([alive, this] {
        if (!alive.lock())
            return;
        // From 0 or 1 this starts a cycle. At 2 it is refused, but the build still to come will
        // include the change. At 3 or 4 it is refused too, and the flag below asks for another
        // cycle.
        setUpdateState(PXRichTextBuildStateWillBuilding);
        if (m_updateState != PXRichTextBuildStateWillBuilding)
            m_needBuildAgain = true;
    });
}

// ---- Paragraph settings ----

RTParagraphStyle PXRichText::paragraphStyle() const
{
    QMutexLocker lock(&m_lock);
    return m_paragraphStyle;
}

void PXRichText::setParagraphStyle(const RTParagraphStyle &style)
{
    {
        QMutexLocker lock(&m_lock);
        if (style == m_paragraphStyle)
            return;
        m_paragraphStyle = style;
    }
    setNeedsBuild();
}

void PXRichText::setLineSpace(double lineSpace)
{
    if (lineSpace == m_lineSpace)
        return;
    // The value is kept here for the getter and the equality check, and also copied into the
    // paragraph style. An unchanged value returns early and causes no build.
    m_lineSpace = lineSpace;
    {
        QMutexLocker lock(&m_lock);
        m_paragraphStyle.lineSpacing = lineSpace;
    }
    setNeedsBuild();
}

void PXRichText::setAlignment(qint64 alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    {
        QMutexLocker lock(&m_lock);
        m_paragraphStyle.alignment = alignment;
    }
    setNeedsBuild();
}

void PXRichText::setLineBreakMode(quint64 mode)
{
    if (mode == m_lineBreakMode)
        return;
    // Unlike line space and alignment, this mode is not copied into the paragraph style, whose own
    // mode doBuild limits to 0 or 1.
    m_lineBreakMode = mode;
    setNeedsBuild();
}

std::shared_ptr<PXRTComponent> PXRichText::truncatingTokenComp() const
{
    QMutexLocker lock(&m_lock);
    return m_truncatingTokenComp;
}

void PXRichText::setTruncatingTokenComp(const std::shared_ptr<PXRTComponent> &component)
{
    {
        QMutexLocker lock(&m_lock);
        if (component == m_truncatingTokenComp)
            return;
        m_truncatingTokenComp = component;
    }
    // The token is not part of the built string, so the string is kept and listeners are only told
    // to refresh.
    _triggerListenersUpdatedMainThread();
}

bool PXRichText::alwaysShowDebugFrames() const
{
    QMutexLocker lock(&m_lock);
    return m_alwaysShowDebugFrames;
}

void PXRichText::setAlwaysShowDebugFrames(bool flag)
{
    {
        QMutexLocker lock(&m_lock);
        if (flag == m_alwaysShowDebugFrames)
            return;
        m_alwaysShowDebugFrames = flag;
    }
    _triggerListenersUpdatedMainThread();
}

PXRichText::Chain PXRichText::PXLineSpace()
{
    // The returned function captures the document by plain pointer and must not outlive it. It
    // returns the document so that calls can be chained, and a value that is not a number leaves
    // the setting as it was.
    return [this](const QVariant &value) {
        if (pxrt::isNumber(value))
            setLineSpace(pxrt::singlePrecision(value.toDouble()));
        return this;
    };
}

PXRichText::Chain PXRichText::PXAlignment()
{
    return [this](const QVariant &value) {
        if (pxrt::isNumber(value))
            setAlignment(value.toLongLong());
        return this;
    };
}

PXRichText::Chain PXRichText::PXLineBreakMode()
{
    return [this](const QVariant &value) {
        if (pxrt::isNumber(value))
            setLineBreakMode(value.toULongLong());
        return this;
    };
}

PXRichText::Chain PXRichText::PXParagraphStyle()
{
    return [this](const QVariant &value) {
        if (value.metaType() == QMetaType::fromType<RTParagraphStyle>())
            setParagraphStyle(value.value<RTParagraphStyle>());
        return this;
    };
}

PXRichText::Chain PXRichText::PXTruncatingTokenComp()
{
    return [this](const QVariant &value) {
        // The stored type must match exactly. A shared pointer to a derived component class is
        // another type and is ignored, so callers have to wrap it as a PXRTComponent pointer. A
        // null pointer of the right type clears the token.
        if (value.metaType() == QMetaType::fromType<std::shared_ptr<PXRTComponent>>())
            setTruncatingTokenComp(value.value<std::shared_ptr<PXRTComponent>>());
        return this;
    };
}

PXRichText::Chain PXRichText::PXAlwaysShowDebugFrames()
{
    return [this](const QVariant &value) {
        if (pxrt::hasNumericValue(value))
            setAlwaysShowDebugFrames(value.toBool());
        return this;
    };
}

PXRichText::Chain PXRichText::PXIsGifAnimAutoRun()
{
    return [this](const QVariant &value) {
        if (pxrt::hasNumericValue(value))
            setIsGifAnimAutoRun(value.toBool());
        return this;
    };
}

// ---- Listeners ----

void PXRichText::addListener(PXRichTextListener *listener)
{
    if (!listener)
        return;
    // The check and the append share one lock, so two threads cannot both add the same listener.
    // _isAddedListener locks again, which the recursive mutex allows.
    QMutexLocker lock(&m_lock);
    if (_isAddedListener(listener))
        return;
    m_listeners.append(PXRTWeekRefrence(listener));
}

void PXRichText::removeListener(PXRichTextListener *listener)
{
    if (!listener)
        return;
    QMutexLocker lock(&m_lock);
    for (qsizetype i = m_listeners.size() - 1; i >= 0; --i) {
        if (m_listeners.at(i).isEqual(listener)) {
            m_listeners.removeAt(i);
            // One match is enough, since addListener does not let a living listener in twice.
            return;
        }
    }
}

bool PXRichText::_isAddedListener(PXRichTextListener *listener) const
{
    QMutexLocker lock(&m_lock);
    for (const PXRTWeekRefrence &entry : m_listeners)
        if (entry.isEqual(listener))
            return true;
    return false;
}

qsizetype PXRichText::listenerEntryCount() const
{
    QMutexLocker lock(&m_lock);
    // Entries of destroyed listeners count too, until the next notification removes them.
    return m_listeners.size();
}

template <typename Send>
void PXRichText::walkListeners(Send send)
{
    // The lock stays held while listeners are called. They may call back into the document on this
    // thread, but other threads that need the lock wait until the walk ends.
    QMutexLocker lock(&m_lock);
    for (qsizetype i = m_listeners.size() - 1; i >= 0; --i) {
        // A listener may remove entries while it is being told. With A, B, C, if C removes itself
        // and B, index 1 is past the end of the remaining list and is skipped, and A is still told
        // at index 0.
        if (i >= m_listeners.size())
            continue;
        PXRichTextListener *listener = m_listeners.at(i).ref();
        if (!listener) {
            m_listeners.removeAt(i);
            continue;
        }
        send(listener);
    }
}

void PXRichText::notifyUpdated()
{
    walkListeners([this](PXRichTextListener *listener) { listener->updatedForPXRichText(this); });
}

void PXRichText::notifyStateChange(quint64 from, quint64 to)
{
    walkListeners([this, from, to](PXRichTextListener *listener) { listener->awRichText(this, from, to); });
}

void PXRichText::_triggerListenersUpdatedMainThread()
{
    // Goes around the state cycle: listeners get updatedForPXRichText without a build or a state
    // change.
    const std::weak_ptr<PXRTComponentUpdateDelegate *> alive = weakDelegate();
    runInMainThread([alive, this] {
        if (alive.lock())
            notifyUpdated();
    });
}
