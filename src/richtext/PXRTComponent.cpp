/*
 * Keeps the state shared by all rich text components, builds their strings and tells the parent
 * when a new build is needed. Attribute changes reach attributeDidChange, which passes them on
 * once tracking has started and otherwise just remembers them. Subclasses supply the string
 * through build(), and _build() adds the padding and keeps the result. Modes are named
 * dictionaries of the editable attributes, written and read back by key with change reports held
 * off.
 */
#include "richtext/PXRTComponent.h"

#include "platform/Dispatch.h"

#include <QPointF>
#include <QSizeF>

#include <algorithm>

Q_LOGGING_CATEGORY(lcRichText, "plexora.richtext", QtInfoMsg)

namespace pxrt {

bool isNumber(const QVariant &value)
{
    // Lists the types one by one, since asking whether a value converts to a number would let
    // strings through.
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool hasNumericValue(const QVariant &value)
{
    // Accepts text without parsing it, so callers get 0 from text that is not a number.
    return isNumber(value) || value.metaType().id() == QMetaType::QString;
}

double singlePrecision(double value)
{
    return double(float(value));
}

} // namespace pxrt

namespace {

// Numbers and the geometric value types reset to zero; everything else
// (colours, strings, fonts, content, images) to none.
bool isValueType(const QVariant &value)
{
    const int id = value.metaType().id();
    return pxrt::isNumber(value) || id == QMetaType::QSizeF || id == QMetaType::QPointF || id == QMetaType::QRectF;
}

} // namespace

PXRTComponent::PXRTComponent()
{
    // onInit: an empty mode dictionary, the default mode, and the start of
    // change tracking on a later turn of the main queue.
    setCurrentMode(pxrtDefaultModeName());
    // The queued task can outlive the component, so it checks this token before it touches any
    // member.
    std::weak_ptr<PXRTComponentUpdateDelegate *> alive = weakDelegate();
    syncTaskOnMain([alive, this] {
        if (alive.lock())
            startTracking();
    });
}

PXRTComponent::~PXRTComponent() = default;

PXRTComponent::Rare &PXRTComponent::rare()
{
    // Made on first use, so that a component without a tag or archive block carries just one null
    // pointer.
    if (!m_rare)
        m_rare = std::make_unique<Rare>();
    return *m_rare;
}

const QString &PXRTComponent::tag() const
{
    // A shared empty value lets the getter return a reference without creating the rare part.
    static const QString none;
    return m_rare ? m_rare->tag : none;
}

const PXRTComponent::ArchiveBlock &PXRTComponent::asyncArchiveBlock() const
{
    static const ArchiveBlock none;
    return m_rare ? m_rare->asyncArchiveBlock : none;
}

void PXRTComponent::startTracking()
{
    m_tracking = true;
    // A component built since its last change gives its document nothing new.
    if (m_attributedString && !m_changedUnbuilt)
        return;
    // Changes made before tracking were not passed on; this single request covers them all.
    setNeedsBuild();
}

void PXRTComponent::attributeDidChange()
{
    // Early or muted changes only set a flag, which startTracking consults and _build clears.
    if (!m_tracking || m_ignoreKvoObserve) {
        m_changedUnbuilt = true;
        return;
    }
    setNeedsBuild();
}

void PXRTComponent::setDebugFrame(bool flag)
{
    setTracked(m_debugFrame, flag);
}

PXRTComponentUpdateDelegate *PXRTComponent::parent() const
{
    // The parent is not owned: once it is gone the lock fails and the component behaves as if it
    // had none.
    const auto held = m_parent.lock();
    return held ? *held : nullptr;
}

void PXRTComponent::setParent(PXRTComponentUpdateDelegate *parent)
{
    m_parent = parent ? parent->weakDelegate() : std::weak_ptr<PXRTComponentUpdateDelegate *>();
}

void PXRTComponent::setFont(const std::optional<FontRef> &font)
{
    setTracked(m_font, font);
}

void PXRTComponent::setPaddingLeft(qint64 count)
{
    setTracked(m_paddingLeft, count);
}

void PXRTComponent::setPaddingRight(qint64 count)
{
    setTracked(m_paddingRight, count);
}

void PXRTComponent::setAsyncArchiveBlock(const ArchiveBlock &block)
{
    // Clearing a block that was never set should not create the rare part.
    if (!block && !m_rare)
        return;
    rare().asyncArchiveBlock = block;
    // The block is run at once with this component, not merely stored, so the caller's code
    // executes inside the setter.
    if (block)
        block(this);
}

std::optional<RTAttributedString> PXRTComponent::attributedString()
{
    // Every call builds anew, so the string reflects the current attributes even if no change was
    // reported.
    _build();
    return m_attributedString;
}

std::optional<RTAttributedString> PXRTComponent::build()
{
    // The base class has nothing to show; an empty result means no string, not an empty string.
    return std::nullopt;
}

void PXRTComponent::_build()
{
    m_attributedString = applyPaddingForAttributedString(build());
    // Cleared after the build, so changes that build() itself makes count as built.
    m_changedUnbuilt = false;
}

std::optional<RTAttributedString>
PXRTComponent::applyPaddingForAttributedString(const std::optional<RTAttributedString> &piece) const
{
    if (m_paddingLeft == 0 && m_paddingRight == 0)
        return piece;
    // Padding never stands alone: without content there is no string at all.
    if (!piece)
        return std::nullopt;
    // Right padding adds no characters: a formula stays one character.
    if (m_paddingLeft <= 0)
        return piece;
    // The spaces carry the component's font, which sets their width. A left padding of 2 before a
    // one-character attachment gives three characters.
    RTAttributes spaces;
    spaces.font = m_font;
    RTAttributedString result(paddingStringWithCount(m_paddingLeft), spaces);
    result.append(*piece);
    return result;
}

QString PXRTComponent::paddingStringWithCount(qint64 count)
{
    if (count <= 0)
        return {};
    return QString(qsizetype(count), QLatin1Char(' '));
}

void PXRTComponent::clearAttributedString()
{
    m_attributedString.reset();
    // Goes straight to the parent, even before tracking starts or while change reports are muted.
    setNeedsBuild();
}

// Subclasses add their own names to these; each name must be known to valueForKey and
// setValueForKey for modes to work.
QStringList PXRTComponent::editableAttributes() const
{
    return {QStringLiteral("paddingLeft"), QStringLiteral("paddingRight"), QStringLiteral("font"),
            QStringLiteral("debugFrame")};
}

QVariant PXRTComponent::valueForKey(const QString &key) const
{
    if (key == QLatin1String("paddingLeft"))
        return QVariant::fromValue(m_paddingLeft);
    if (key == QLatin1String("paddingRight"))
        return QVariant::fromValue(m_paddingRight);
    if (key == QLatin1String("font"))
        return m_font ? QVariant::fromValue(*m_font) : QVariant();
    if (key == QLatin1String("debugFrame"))
        return QVariant(m_debugFrame);
    // An unknown key, like a missing font, reads as an invalid value.
    return {};
}

void PXRTComponent::setValueForKey(const QString &key, const QVariant &value)
{
    // Invalid values become 0, no font or false, which the reset relies on. Unknown keys are
    // ignored.
    if (key == QLatin1String("paddingLeft"))
        setPaddingLeft(value.toLongLong());
    else if (key == QLatin1String("paddingRight"))
        setPaddingRight(value.toLongLong());
    else if (key == QLatin1String("font"))
        setFont(value.canConvert<FontRef>() && value.metaType() == QMetaType::fromType<FontRef>()
                    ? std::optional<FontRef>(value.value<FontRef>())
                    : std::nullopt);
    else if (key == QLatin1String("debugFrame"))
        setDebugFrame(value.toBool());
}

// ---- Modes ----

void PXRTComponent::setCurrentMode(const QString &name)
{
    if (name == m_currentMode)
        return;
    // A mode with nothing stored is refused and the present one stays. The first call, from the
    // constructor, passes because no mode is set yet.
    if (!m_currentMode.isEmpty() && m_attributesForMode.value(name).isEmpty())
        return;
    m_currentMode = name;
    applyAttributesWithMode(name);
    // Applying the mode is muted, so this is the one request the parent gets for the whole switch.
    setNeedsBuild();
}

QStringList PXRTComponent::allModes() const
{
    return m_attributesForMode.keys();
}

void PXRTComponent::beginUpdateMode(const QString &name, bool storeAttributesWhenBegin,
                                    bool restoreAttributesWhenFinished, const std::function<void()> &callback)
{
    // Starting from reset attributes keeps the present look out of the new mode; numbers the
    // callback does not set are stored as 0.
    if (!storeAttributesWhenBegin)
        emptyComponentAttributes();
    if (callback)
        callback();
    storeAllAttributesToMode(name, true);
    // Brings back what the current mode has stored. If it has nothing stored, this does nothing
    // and the callback's edits stay on the component.
    if (restoreAttributesWhenFinished)
        applyAttributesWithMode(m_currentMode);
}

void PXRTComponent::beginUpdateMode(const QString &name, const std::function<void()> &callback)
{
    beginUpdateMode(name, true, true, callback);
}

void PXRTComponent::storeAllAttributesToMode(const QString &name, bool replace)
{
    const QVariantMap current = allAttributesDict();
    auto it = m_attributesForMode.find(name);
    // Merging fills gaps only: a stored paddingLeft of 2 survives a current 5, while a name the
    // mode lacks is added with its current value.
    if (!replace && it != m_attributesForMode.end() && !it->isEmpty()) {
        for (auto value = current.cbegin(); value != current.cend(); ++value)
            if (!it->contains(value.key()))
                it->insert(value.key(), value.value());
        return;
    }
    m_attributesForMode.insert(name, current);
}

void PXRTComponent::applyAttributesWithMode(const QString &name)
{
    const QVariantMap stored = m_attributesForMode.value(name);
    if (stored.isEmpty())
        return;
    // Resetting first keeps attributes that the new mode does not mention from carrying over from
    // the old one.
    emptyComponentAttributes();
    // The earlier flag is put back rather than set to false, so a call made while reports are
    // already muted leaves them muted.
    const bool ignoring = m_ignoreKvoObserve;
    m_ignoreKvoObserve = true;
    // The map runs in key order, not in the order of editableAttributes: content is set before
    // image, for instance.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        setValueForKey(it.key(), it.value());
    m_ignoreKvoObserve = ignoring;
}

QVariantMap PXRTComponent::allAttributesDict() const
{
    QVariantMap result;
    for (const QString &name : editableAttributes()) {
        const QVariant value = valueForKey(name);
        // Attributes without a value are left out, and applying the mode later leaves them in
        // their reset state.
        if (value.isValid())
            result.insert(name, value);
    }
    return result;
}

void PXRTComponent::emptyComponentAttributes()
{
    const bool ignoring = m_ignoreKvoObserve;
    m_ignoreKvoObserve = true;
    for (const QString &name : editableAttributes()) {
        const QVariant value = valueForKey(name);
        // A default QSizeF is -1 by -1, so a zero size has to be written out.
        if (value.metaType().id() == QMetaType::QSizeF)
            setValueForKey(name, QSizeF(0, 0));
        else if (value.metaType().id() == QMetaType::QRectF)
            setValueForKey(name, QRectF(0, 0, 0, 0));
        else if (isValueType(value))
            setValueForKey(name, QVariant(value.metaType(), nullptr));
        else
            setValueForKey(name, QVariant());
    }
    m_ignoreKvoObserve = ignoring;
}

// ---- Update delegate ----

void PXRTComponent::setNeedsBuild()
{
    // Without a parent the request is simply dropped.
    if (auto *p = parent())
        p->setNeedsBuild();
}

void PXRTComponent::updateIfNeed()
{
    if (auto *p = parent())
        p->updateIfNeed();
}

bool PXRTComponent::checkIfBuildingState()
{
    auto *p = parent();
    // A component without a parent counts as neither building nor initialising.
    return p && p->checkIfBuildingState();
}

bool PXRTComponent::checkIfInitingState()
{
    auto *p = parent();
    return p && p->checkIfInitingState();
}

// ---- Chain setters ----

PXRTComponent::Chain PXRTComponent::PXFont()
{
    return [this](const QVariant &value) {
        // A value of another type leaves the font alone; clearing it goes through setValueForKey.
        if (value.metaType() == QMetaType::fromType<FontRef>())
            setFont(value.value<FontRef>());
        return this;
    };
}

PXRTComponent::Chain PXRTComponent::PXPaddingLeft()
{
    return [this](const QVariant &value) {
        // An invalid value resets the padding to 0, while text is ignored, even "3".
        if (!value.isValid())
            setPaddingLeft(0);
        else if (pxrt::isNumber(value))
            setPaddingLeft(value.toLongLong());
        return this;
    };
}

PXRTComponent::Chain PXRTComponent::PXPaddingRight()
{
    return [this](const QVariant &value) {
        if (!value.isValid())
            setPaddingRight(0);
        else if (pxrt::isNumber(value))
            setPaddingRight(value.toLongLong());
        return this;
    };
}

PXRTComponent::Chain PXRTComponent::PXDebugFrame()
{
    return [this](const QVariant &value) {
        // Any whole number but 0 turns the frame on. The text "1" does too, but "true" does not
        // convert to a number and turns it off.
        if (pxrt::hasNumericValue(value))
            setDebugFrame(value.toLongLong() != 0);
        return this;
    };
}

PXRTComponent::Chain PXRTComponent::PXAsyncArchiveBlock()
{
    return [this](const QVariant &value) {
        // The value must hold exactly an ArchiveBlock; a bare lambda has another type and is
        // ignored. A block that is accepted runs before the chain goes on.
        if (value.metaType() == QMetaType::fromType<ArchiveBlock>())
            setAsyncArchiveBlock(value.value<ArchiveBlock>());
        return this;
    };
}
