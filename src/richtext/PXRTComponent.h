#pragma once
// A rich-text component: one piece of a rich-text document (a run of text,
// an image or an inline view). Each component turns its settings into one
// piece of attributed text; the document joins the pieces in list order.
//
// Settings are changed through plain setters or through chain setters
// (`PXText`, `PXFont`, ...) that take one value, apply it when it has the
// expected kind and return the component. Changes of the editable attributes
// are tracked: once tracking has started (a queued main-queue step after
// creation) each change to a different value asks the parent document to
// build again.
#include "richtext/RTAttributedString.h"

#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QRectF>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcRichText)

// A span of a document's string: (location, length).
struct RTRange {
    qsizetype location = 0;
    qsizetype length = 0;
    qsizetype end() const { return location + length; }
    bool operator==(const RTRange &) const = default;
};

// What a component reports to: its document. Components forward each
// operation to their own parent.
class PXRTComponentUpdateDelegate {
public:
    PXRTComponentUpdateDelegate() : m_anchor(std::make_shared<PXRTComponentUpdateDelegate *>(this)) {}
    virtual ~PXRTComponentUpdateDelegate() = default;
    PXRTComponentUpdateDelegate(const PXRTComponentUpdateDelegate &) = delete;
    PXRTComponentUpdateDelegate &operator=(const PXRTComponentUpdateDelegate &) = delete;

    virtual void setNeedsBuild() = 0;
    virtual void updateIfNeed() = 0;
    virtual bool checkIfBuildingState() = 0;
    virtual bool checkIfInitingState() = 0;

    // Expires when the object is destroyed: how others hold it weakly.
    std::weak_ptr<PXRTComponentUpdateDelegate *> weakDelegate() const { return m_anchor; }

private:
    std::shared_ptr<PXRTComponentUpdateDelegate *> m_anchor;
};

// Type codes of the pool.
enum PXRTComponentType { PXRTComponentTypeText = 0, PXRTComponentTypeImage = 1, PXRTComponentTypeView = 2 };

inline const QString &pxrtDefaultModeName()
{
    static const QString name = QStringLiteral("px_rt_default_mode");
    return name;
}

class PXRTComponent : public PXRTComponentUpdateDelegate, public std::enable_shared_from_this<PXRTComponent> {
public:
    using Chain = std::function<PXRTComponent *(const QVariant &)>;
    using ArchiveBlock = std::function<void(PXRTComponent *)>;

    PXRTComponent();
    ~PXRTComponent() override;

    // -1 for the base, else the pool's type code.
    virtual int type() const { return -1; }

    bool debugFrame() const { return m_debugFrame; }
    void setDebugFrame(bool flag);
    bool touchable() const { return m_touchable; }
    void setTouchable(bool flag) { m_touchable = flag; }
    bool ignoreKvoObserve() const { return m_ignoreKvoObserve; }
    void setIgnoreKvoObserve(bool flag) { m_ignoreKvoObserve = flag; }
    // The document holding the component (weak); null when none or gone.
    PXRTComponentUpdateDelegate *parent() const;
    void setParent(PXRTComponentUpdateDelegate *parent);
    const QString &tag() const;
    void setTag(const QString &tag) { rare().tag = tag; }
    const std::optional<FontRef> &font() const { return m_font; }
    void setFont(const std::optional<FontRef> &font);
    qint64 paddingLeft() const { return m_paddingLeft; }
    void setPaddingLeft(qint64 count);
    qint64 paddingRight() const { return m_paddingRight; }
    void setPaddingRight(qint64 count);
    const QString &currentMode() const { return m_currentMode; }
    QList<QRectF> &touchRects() { return rare().touchRects; }
    const ArchiveBlock &asyncArchiveBlock() const;
    // Stores the callback and, when one is set, calls it at once.
    void setAsyncArchiveBlock(const ArchiveBlock &block);
    const QHash<QString, QVariantMap> &attributesForMode() const { return m_attributesForMode; }
    RTRange range() const { return m_range; }
    void setRange(RTRange range) { m_range = range; }
    // Whether change tracking has started.
    bool isTracking() const { return m_tracking; }
    // Whether an attribute changed since the last build without asking the
    // document to build again (before tracking started, or while ignored).
    bool hasUnbuiltChange() const { return m_changedUnbuilt; }

    // The piece, built anew on every call (none when nothing can be built).
    std::optional<RTAttributedString> attributedString();
    // The piece built last, without building.
    const std::optional<RTAttributedString> &lastAttributedString() const { return m_attributedString; }
    // The piece before padding; the base builds none.
    virtual std::optional<RTAttributedString> build();
    void _build();
    std::optional<RTAttributedString> applyPaddingForAttributedString(const std::optional<RTAttributedString> &piece) const;
    // `count` spaces; empty for a count of 0 or less.
    static QString paddingStringWithCount(qint64 count);
    void clearAttributedString();

    // Names of the tracked attributes, own first, then the base class's.
    virtual QStringList editableAttributes() const;
    // Attribute access by name, as modes and the pool's reset use it; a
    // null value is "none". Setting goes through the tracked setters.
    virtual QVariant valueForKey(const QString &key) const;
    virtual void setValueForKey(const QString &key, const QVariant &value);

    // Modes.
    void setCurrentMode(const QString &name);
    QStringList allModes() const;
    void beginUpdateMode(const QString &name, bool storeAttributesWhenBegin, bool restoreAttributesWhenFinished,
                         const std::function<void()> &callback);
    void beginUpdateMode(const QString &name, const std::function<void()> &callback);
    void storeAllAttributesToMode(const QString &name, bool replace);
    void applyAttributesWithMode(const QString &name);
    QVariantMap allAttributesDict() const;
    void emptyComponentAttributes();

    // PXRTComponentUpdateDelegate: forwarded to the parent.
    void setNeedsBuild() override;
    void updateIfNeed() override;
    bool checkIfBuildingState() override;
    bool checkIfInitingState() override;

    Chain PXFont();
    Chain PXPaddingLeft();
    Chain PXPaddingRight();
    Chain PXDebugFrame();
    Chain PXAsyncArchiveBlock();

protected:
    // Called by every tracked setter after it stored a different value.
    void attributeDidChange();
    template <typename T>
    bool setTracked(T &field, const T &value)
    {
        if (field == value)
            return false;
        field = value;
        attributeDidChange();
        return true;
    }
    template <typename Self>
    static std::function<Self *(const QVariant &)> restated(Chain chain)
    {
        return [chain](const QVariant &value) { return static_cast<Self *>(chain(value)); };
    }

private:
    void startTracking();

    std::weak_ptr<PXRTComponentUpdateDelegate *> m_parent;
    std::optional<FontRef> m_font;
    qint64 m_paddingLeft = 0;
    qint64 m_paddingRight = 0;
    QString m_currentMode;
    // What few components set (tag, touch rectangles, archive callback):
    // made by the first setter, so the others hold none of it.
    struct Rare {
        QString tag;
        QList<QRectF> touchRects;
        ArchiveBlock asyncArchiveBlock;
    };
    Rare &rare();
    std::unique_ptr<Rare> m_rare;
    QHash<QString, QVariantMap> m_attributesForMode;
    std::optional<RTAttributedString> m_attributedString;
    RTRange m_range;
    bool m_tracking = false;
    bool m_changedUnbuilt = false;
    bool m_debugFrame = false;
    bool m_touchable = false;
    bool m_ignoreKvoObserve = false;
};

// The subclasses restate the inherited chain setters so that they return
// the subclass.
#define PXRT_RESTATE_CHAIN_SETTERS(Class)                                                                       \
    using Class##Chain = std::function<Class *(const QVariant &)>;                                             \
    Class##Chain PXFont() { return restated<Class>(PXRTComponent::PXFont()); }                                 \
    Class##Chain PXPaddingLeft() { return restated<Class>(PXRTComponent::PXPaddingLeft()); }                   \
    Class##Chain PXPaddingRight() { return restated<Class>(PXRTComponent::PXPaddingRight()); }                 \
    Class##Chain PXDebugFrame() { return restated<Class>(PXRTComponent::PXDebugFrame()); }                     \
    Class##Chain PXAsyncArchiveBlock() { return restated<Class>(PXRTComponent::PXAsyncArchiveBlock()); }

// Kinds of chain-setter values.
namespace pxrt {
bool isNumber(const QVariant &value);
// Numbers and strings have an integer and a float value.
bool hasNumericValue(const QVariant &value);
// The value at single precision, as the float setters store it.
double singlePrecision(double value);
} // namespace pxrt
