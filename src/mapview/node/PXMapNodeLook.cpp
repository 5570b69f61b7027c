// Node look by type and skin: type normalisation, skin colours that keep
// what the user chose, the stored skin index mapping and skin resets.
#include "mapview/node/PXMapNodeView.h"

#include "common/PXColorUtil.h"
#include "common/PXSkinIndex.h"
#include "common/PXSkinManager.h"
#include "common/PXSkinModel.h"
#include "mapview/node/NodeCanvas.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "formulawidgets/label/PXFunctionLabel.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>
#include <QTimer>

namespace {

const QString kSkinIndexKey = QStringLiteral("skinIndex");

// The "skinIndex" mapping as (current index, stored index) entries in the
// order the lookup meets them, taken once per change of the default.
struct SkinIndexCache {
    // False means the entries must be read again: at the start, after skinIndexChanged, and after
    // getSkinIndex has written a missing default.
    bool valid = false;
    // Set by the first lookup of a turn and cleared by a zero-delay timer, so a default that
    // vanishes is noticed a turn later, not at once.
    bool checkedThisTurn = false;
    bool present = false; // the default was there when last looked at
    PXSkinIndex::Entries entries;
};

// One cache shared by all nodes of the process, made on first use.
SkinIndexCache &skinIndexCache()
{
    static SkinIndexCache cache;
    return cache;
}

// The default titles by type, read from the string tables once per turn of
// the main loop and language rather than once per node of a map being
// built (each read looks at the table file's time on disk).
QString typeTitle(const QString &key, const QString &table)
{
    QCoreApplication *app = QCoreApplication::instance();
    // The static table below has no lock and is emptied by a timer on the application's thread, so
    // a call from another thread, or without an application, reads the string directly.
    if (!app || QThread::currentThread() != app->thread())
        return Bundle::localizedString(key, table);
    static QHash<QString, QString> titles;
    static bool clearPosted = false;
    // The language is part of the key, so a title cached before a language change within the same
    // turn is not returned for the new language.
    const QString cacheKey = Bundle::preferredLanguage() + u'\n' + table + u'\n' + key;
    if (const auto it = titles.constFind(cacheKey); it != titles.constEnd())
        return *it;
    // The first miss of a turn posts the clearing and later misses find the flag set, so one timer
    // is pending at a time. It runs once control is back in the event loop.
    if (!clearPosted) {
        clearPosted = true;
        QTimer::singleShot(0, app, [] {
            titles.clear();
            clearPosted = false;
        });
    }
    const QString title = Bundle::localizedString(key, table);
    titles.insert(cacheKey, title);
    return title;
}

const Color kAnnotationBack = Color::rgb(255.0 / 255, 247.0 / 255, 226.0 / 255, 1);
const Color kAnnotationText = Color::grey(0.2, 1);
const Color kOldAnnotationBack = Color::rgb(255.0 / 255, 254.0 / 255, 174.0 / 255, 1);
const Color kClear = Color::rgb(1, 1, 1, 0);

// What beType picks for a node type. The old colours are those of the previous skin; an empty one
// matches nothing, so the stored colour stays. The alignment counts only for a node whose model
// stores 0.
struct TypeLook {
    std::optional<Color> back, border, text;
    std::optional<Color> oldBack, oldBorder, oldText;
    quint64 alignment = 0;
};

// The text a node of the type shows while it has none of its own; read only
// for such a node (a map's nodes nearly all have their text).
QString defaultTitle(int nodeType, int children)
{
    // Main and Normal titles end in the number handed in, so with 3 the result is the table's text
    // followed by "3". Types without a default, such as Picture, give an empty string.
    switch (nodeType) {
    case PXMapNodeView::Root:
        return typeTitle(QStringLiteral("mian_node"), QStringLiteral("Localize"));
    case PXMapNodeView::Main:
    case PXMapNodeView::Normal:
        return typeTitle(nodeType == PXMapNodeView::Main ? QStringLiteral("sub_node") : QStringLiteral("sub_title"),
                         QStringLiteral("Localize"))
               + QString::number(children);
    case PXMapNodeView::Annotation:
        return typeTitle(QStringLiteral("mind.tip"), QStringLiteral("Localize"));
    default:
        return {};
    }
}

} // namespace

// To be called when the "skinIndex" default changes. The next getSkinIndex then looks at the
// defaults again, even if it already did so in this turn, and rebuilds the entries.
void PXMapNodeView::skinIndexChanged()
{
    skinIndexCache().valid = false;
}

// Turns the index stored in a map into a position in the skin lists. It works in three steps: see
// whether the default exists, write it from the resource if not, and rebuild the entries if they
// are out of date.
qint64 PXMapNodeView::getSkinIndex(qint64 storedIndex)
{
    UserDefaults &defaults = UserDefaults::standard();
    SkinIndexCache &cache = skinIndexCache();
    // The defaults file is looked into once per turn of the main loop, not
    // once per node of a map being built.
    if (!cache.checkedThisTurn || !cache.valid) {
        // The timer is posted only when no check was made this turn; a repeat caused by an invalid
        // cache relies on the one already pending.
        if (!cache.checkedThisTurn)
            QTimer::singleShot(0, QCoreApplication::instance(), [] { skinIndexCache().checkedThisTurn = false; });
        cache.checkedThisTurn = true;
        cache.present = defaults.contains(kSkinIndexKey);
    }
    if (!cache.present) {
        cache.present = true;
        QVariantMap mapping;
        for (const auto &[key, value] : PXSkinIndex::entries())
            mapping.insert(key, value);
        defaults.setObject(kSkinIndexKey, mapping);
        // Entries kept from before the default vanished no longer match what was just written, so
        // they are read again below.
        cache.valid = false;
    }
    if (!cache.valid) {
        // The default holds the resource's dictionary: its entries are met
        // in the resource's order, the same order the canvas uses, so that a
        // later entry listing the same stored index wins; keys the resource
        // does not have come after them.
        QVariantMap mapping = defaults.dictionaryForKey(kSkinIndexKey);
        cache.entries.clear();
        // QVariantMap sorts by key, so walking it directly would lose the resource's order. With
        // the resource listing b, a and the default holding a, b, z, the entries become b, a, z.
        for (const auto &[key, value] : PXSkinIndex::entries()) {
            const auto it = mapping.constFind(key);
            if (it == mapping.constEnd())
                continue;
            cache.entries.append({key, it.value().toString()});
            // Taking out what has been used leaves just the keys unknown to the resource for the
            // second loop.
            mapping.erase(it);
        }
        for (auto it = mapping.constBegin(); it != mapping.constEnd(); ++it)
            cache.entries.append({it.key(), it.value().toString()});
        cache.valid = true;
    }
    return PXSkinIndex::gridPositionOfSkinNumber(cache.entries, storedIndex);
}

// Fits the requested type to the parent's before applying it. The parent's type is read from its
// model, which beType writes, so a parent has to be typed before its children.
void PXMapNodeView::initType(int nodeType, bool shouldUpdateUI)
{
    const PXNodeModelPtr parent = nodeModel ? nodeModel->parentNodeModel() : nullptr;
    // Annotation and Picture are judged by the type the model holds, not by the argument. Such
    // nodes, and children of a Picture, take the requested type unchanged.
    if (parent && parent->nodeType() != Picture && nodeModel->nodeType() != Annotation
        && nodeModel->nodeType() != Picture) {
        const int parentType = int(parent->nodeType());
        // Under a parent of type 1, a request for 0 gives min(1 + 1, 2) = 2, and a request for 2
        // stays 2. Types above 2 pass unless they are below the parent's.
        if (nodeType < 2 || nodeType < parentType)
            nodeType = std::min(parentType + 1, 2);
        // Directly under the root, whatever is still 2 or less becomes Main, including a request
        // for 2 that passed the test above.
        if (nodeType <= 2 && parentType == Root)
            nodeType = Main;
    }
    beType(nodeType, shouldUpdateUI);
}

// Applies a type as given: finds the current and previous skin, collects the look, drops a picture
// view that no longer fits, then sets colours, title and alignment. The model is told the type
// last.
void PXMapNodeView::beType(int nodeType, bool)
{
    type = nodeType;
    const PXMapModelPtr map = nodeModel ? nodeModel->mapModel() : nullptr;
    const int layoutType = map ? int(map->layoutType()) : 0;
    PXSkinManager *skins = PXSkinManager::shareManager();
    const QList<PXSkinModel> &list = layoutType == 2 ? skins->classicalSkinModels() : skins->skinModels();
    qint64 index = getSkinIndex(map ? map->skinIndex() : 0);
    // A position past the end falls back to the first skin. With an empty list the result is 0
    // too, and noSkin stands in below so that at() is not called.
    if (index > list.size() - 1)
        index = 0;
    // Read in place (the switch below takes the colours it needs).
    static const PXSkinModel noSkin;
    const PXSkinModel &skin = list.isEmpty() ? noSkin : list.at(index);
    const QList<PXSkinModel> &previousList = skins->deprecatedSkinModels();
    const PXSkinModel *previous = nullptr;
    // The deprecated skins are paired with the current ones from position 4 on, so position 4
    // looks at entry 0 and position 6 at entry 2. Positions below 4 have no previous skin, and
    // colours stored under them are kept.
    if (index >= 4 && index - 4 < previousList.size() - 1)
        previous = &previousList.at(index - 4);

    TypeLook look;
    const int children = supNode() ? int(supNode()->subNodes.size()) : 0;
    switch (nodeType) {
    case Root:
        // The values follow the member order of TypeLook: back, border, text, the three old
        // colours, alignment. Reordering the struct would mix them up here.
        look = {skin.rootNodeBackColor, skin.rootNodeBorderColor, skin.rootNodeTextColor, {}, {}, {}, 3};
        if (previous) {
            look.oldBack = previous->rootNodeBackColor;
            look.oldBorder = previous->rootNodeBorderColor;
            look.oldText = previous->rootNodeTextColor;
        }
        break;
    case Main:
    case Normal:
        look.back = nodeType == Main ? skin.mainNodeBackColor : skin.normalNodeBackColor;
        look.border = nodeType == Main ? skin.mainNodeBorderColor : skin.normalNodeBorderColor;
        look.text = nodeType == Main ? skin.mainNodeTextColor : skin.normalNodeTextColor;
        if (previous) {
            look.oldBack = nodeType == Main ? previous->mainNodeBackColor : previous->normalNodeBackColor;
            look.oldBorder = nodeType == Main ? previous->mainNodeBorderColor : previous->normalNodeBorderColor;
            look.oldText = nodeType == Main ? previous->mainNodeTextColor : previous->normalNodeTextColor;
        }
        look.alignment = 3;
        break;
    case Annotation:
        if (layoutType == 2) {
            look.back = kClear;
            look.border = kClear;
            look.text = skin.normalNodeTextColor;
        } else {
            look.back = kAnnotationBack;
            look.border = kAnnotationBack;
            look.text = kAnnotationText;
        }
        // Annotation colours do not come from the deprecated skins, so the old ones are set even
        // when previous is null.
        look.oldBack = kOldAnnotationBack;
        look.oldBorder = kOldAnnotationBack;
        look.oldText = kAnnotationText;
        look.alignment = 1;
        break;
    default:
        // Pictures and unknown types have no text colour in their look, so getTextColor is called
        // with an empty value for them.
        look.back = skin.normalNodeBackColor;
        look.border = skin.normalNodeBorderColor;
        if (previous) {
            look.oldBack = previous->normalNodeBackColor;
            look.oldBorder = previous->normalNodeBorderColor;
        }
        look.alignment = nodeType == Picture ? 1 : 0;
        break;
    }

    // Picture view: kept by picture nodes only.
    if (nodeType == Picture) {
        if (m_functionLabel)
            m_functionLabel->setResizable(false);
    } else {
        if (m_contentImgView) {
            // Either the pending holder is reset or the view is deleted directly, not both. The
            // pointer is then cleared so that a later change of type finds nothing to remove.
            if (m_pendingImgView)
                m_pendingImgView.reset();
            else
                delete m_contentImgView;
            m_contentImgView = nullptr;
        }
        if (m_functionLabel)
            m_functionLabel->setResizable(true);
    }

    // Colours: a stored colour equal to the previous skin's default gives way
    // to the current skin; any other stored colour stays.
    auto replaces = [](const std::optional<Color> &stored, const std::optional<Color> &old) {
        return old && PXColorUtil::isEqualToColor(stored, old);
    };
    if (nodeModel) {
        if (!nodeModel->borderColor()) {
            initBorderColor(look.border);
        } else if (replaces(nodeModel->borderColor(), look.oldBorder)) {
            // Emptying the model's colour marks the node as having none of its own again, so the
            // next beType takes the skin's colour. For example, an annotation stored with back
            // 255, 254, 174 outside layout 2 ends up with 255, 247, 226.
            nodeModel->setBorderColor(std::nullopt);
            initBorderColor(look.border);
        }
        if (!nodeModel->contentColor()) {
            initContentColor(look.back);
        } else if (replaces(nodeModel->contentColor(), look.oldBack)) {
            nodeModel->setContentColor(std::nullopt);
            initContentColor(look.back);
        }
        if (!nodeModel->textColor()) {
            beTextColor(getTextColor(look.text));
        } else if (replaces(nodeModel->textColor(), look.oldText)) {
            nodeModel->setTextColor(std::nullopt);
            beTextColor(getTextColor(look.text));
        }
    } else {
        initBorderColor(look.border);
        initContentColor(look.back);
        beTextColor(getTextColor(look.text));
    }

    // Text the node already has is kept, so a change of type does not rename it.
    if (text.isEmpty())
        text = defaultTitle(nodeType, children);
    const quint64 stored = nodeModel ? nodeModel->alignment() : 0;
    // Zero in the model means that no alignment was chosen, so the type's own applies.
    initAlignment(stored != 0 ? stored : look.alignment);
    minLabelSize = QSizeF(30, 12);
    if (nodeModel)
        nodeModel->setNodeType(quint64(type));
}

// Skips the fitting to the parent done by initType, so the caller must pass a type that suits the
// node's place.
void PXMapNodeView::setType(int nodeType)
{
    beType(nodeType, false);
}

// Renumbers a subtree after a move, setting the type field alone: colours, titles and models stay
// as they are. From Root the children become 1 and theirs 2; from 1 everything numbered below
// becomes 2.
void PXMapNodeView::refreshNodeType(int nodeType)
{
    QList<std::pair<PXMapNodeView *, int>> stack{{this, nodeType}};
    while (!stack.isEmpty()) {
        auto [node, t] = stack.takeLast();
        node->type = t;
        for (auto it = node->subNodes.crbegin(); it != node->subNodes.crend(); ++it) {
            auto *child = dynamic_cast<PXMapNodeView *>(*it);
            // Annotations and pictures keep their type, and since they are not pushed, nothing
            // below them is visited either.
            if (child && child->type != Annotation && child->type != Picture)
                stack.append({child, t == Root ? 1 : 2});
        }
    }
}

// Empties the colours stored in the model, so the node counts as having none chosen. Setters run
// only for colours that are present; the views are not repainted from here.
void PXMapNodeView::clearColorAttributeWithUndoEnable(bool)
{
    if (!nodeModel)
        return;
    nodeModel->setShouldUpdateData(true);
    if (nodeModel->borderColor())
        nodeModel->setBorderColor(std::nullopt);
    if (nodeModel->contentColor())
        nodeModel->setContentColor(std::nullopt);
    if (nodeModel->textColor())
        nodeModel->setTextColor(std::nullopt);
}

void PXMapNodeView::configPreferenceWithSkinModel(const PXSkinModel &skin)
{
    // Stays set while the colours are applied and is cleared on the last line, so a new early
    // return in between would leave it on.
    m_isInitModel = true;
    int layoutType = 0;
    // The canvas's layout comes first, then the map's, else 0. It matters only for annotations,
    // which are transparent in layout 2.
    if (NodeCanvas *c = canvas()) {
        layoutType = c->layoutType();
    } else if (nodeModel && nodeModel->mapModel()) {
        layoutType = int(nodeModel->mapModel()->layoutType());
    }
    // The user's own colours go first: a reset overrides them, whereas beType keeps them.
    clearColorAttributeWithUndoEnable(false);
    switch (type) {
    case Root:
        beBorderColor(skin.rootNodeBorderColor);
        beContentColor(skin.rootNodeBackColor);
        beTextColor(skin.rootNodeTextColor);
        break;
    case Main:
        beBorderColor(skin.mainNodeBorderColor);
        beContentColor(skin.mainNodeBackColor);
        beTextColor(skin.mainNodeTextColor);
        break;
    case Normal:
    case Picture:
        beBorderColor(skin.normalNodeBorderColor);
        beContentColor(skin.normalNodeBackColor);
        beTextColor(skin.normalNodeTextColor);
        break;
    case Annotation:
        if (layoutType == 2) {
            beBorderColor(Color::rgb(0, 0, 0, 0));
            beContentColor(Color::rgb(0, 0, 0, 0));
            beTextColor(skin.normalNodeTextColor);
        } else {
            beBorderColor(kAnnotationBack);
            beContentColor(kAnnotationBack);
            beTextColor(kAnnotationText);
        }
        break;
    default:
        break;
    }
    m_isInitModel = false;
}

// Resets this node and its whole subtree, annotations and pictures included. Children are pushed
// in reverse so that they are handled in their own order, and the explicit stack keeps deep maps
// from using up the call stack.
void PXMapNodeView::resetPreferenceWithSkinModel(const PXSkinModel &skin)
{
    QList<PXMapNodeView *> stack{this};
    while (!stack.isEmpty()) {
        PXMapNodeView *node = stack.takeLast();
        node->configPreferenceWithSkinModel(skin);
        for (auto it = node->subNodes.crbegin(); it != node->subNodes.crend(); ++it)
            if (auto *child = dynamic_cast<PXMapNodeView *>(*it))
                stack.append(child);
    }
}
