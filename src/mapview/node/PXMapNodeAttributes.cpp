// Node attributes: the loading, view-only and user-edit forms, editing,
// selection and preview states, picture reload and the caret colour.
#include "mapview/node/PXMapNodeView.h"

#include "mapview/layout/PXLayoutPass.h"
#include "mapview/layout/PXLayoutUtil.h"
#include "mapview/node/ImageDownloader.h"
#include "mapview/node/Logging.h"
#include "mapview/node/NodeCanvas.h"
#include "mapview/node/NodeImages.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXWorkSpaceModel.h"
#include "platform/Bundle.h"
#include "platform/CachedCast.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "formulawidgets/label/PXFunctionLabel.h"

#include <QFile>
#include <QPointer>

#include <vector>

namespace {
// Holds the hook in a function-local static, so it is built on the first call whichever file asks
// first. It is handed back by reference because setMapItemRenamer replaces it in place. It starts
// empty, so a caller must test it before calling it, as renameAfterRootText does.
PXMapNodeView::MapItemRenamer &mapItemRenamer()
{
    static PXMapNodeView::MapItemRenamer renamer;
    return renamer;
}

// Whether two pictures hold the same pixels (the same bitmap data): a
// comparison that needs no image encoder.
bool samePixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    // QImage's == reports images of different formats as unequal, so both are brought to one
    // format first. Without that, the same picture decoded into another format would not be
    // recognised.
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}
} // namespace

void PXMapNodeView::setMapItemRenamer(MapItemRenamer renamer)
{
    mapItemRenamer() = std::move(renamer);
}

quint64 PXMapNodeView::defaultAlignmentForType(int nodeType)
{
    // These are stored codes, not label alignments: beAlignment turns code 1 into label alignment
    // 0, and code 3 into label alignment 1.
    return (nodeType == Annotation || nodeType == Picture) ? 1 : 3;
}

// Without a canvas or an undo manager nothing is registered, and the caller's change goes ahead
// with no undo step. The setters below pass an action that calls the same setter with the old
// value, so running an undo registers the opposite change in turn.
void PXMapNodeView::registerUndo(std::function<void(PXMapNodeView &)> action)
{
    NodeCanvas *c = canvas();
    UndoManager *undo = c ? c->undoMG() : nullptr;
    if (!undo)
        return;
    // The undo entry may outlive the node, so it holds a guarded pointer and does nothing once the
    // node is gone.
    QPointer<PXMapNodeView> self(this);
    undo->registerUndo(this, [self, action] {
        if (!self)
            return;
        // An undo never changes a node that collapsed ancestors keep out of
        // sight: they open first.
        if (NodeCanvas *c = self->canvas())
            c->revealNode(self);
        action(*self);
    });
}

// ---- font ------------------------------------------------------------------------

void PXMapNodeView::beFont(const FontRef &font, bool update)
{
    // Until m_hasFont is set, m_font is no font anyone chose, so the first call goes through even
    // when the font equals it.
    if (m_hasFont && font == m_font)
        return;
    m_font = font;
    m_hasFont = true;
    if (m_functionLabel) {
        m_functionLabel->setFont(font);
        if (update)
            displayRefresh(true, true);
    }
}

void PXMapNodeView::setFont(const FontRef &font)
{
    if (isPicture())
        return;
    // The old font must be copied before beFont overwrites m_font, and captured by value, since
    // the action runs long after this call. The colour, alignment and width setters follow the
    // same pattern.
    const FontRef old = m_font;
    registerUndo([old](PXMapNodeView &node) { node.setFont(old); });
    beFont(font, true);
    if (nodeModel) {
        nodeModel->setShouldUpdateData(true);
        nodeModel->setFont(font);
    }
}

// ---- text colour -------------------------------------------------------------------

Color PXMapNodeView::getTextColor(const std::optional<Color> &color)
{
    if (!color)
        return Color::rgb(0, 0, 0, 1);
    // Alpha is dropped on purpose of the signature: (1, 0, 0, 0.5) comes back as (1, 0, 0, 1), and
    // a missing colour as opaque black.
    return Color::rgb(color->redComponent(), color->greenComponent(), color->blueComponent(), 1);
}

void PXMapNodeView::beTextColor(const std::optional<Color> &color)
{
    if (color == m_textColor)
        return;
    // The stored colour is the opaque one, while the label gets the colour as given, with its
    // alpha. After a call with no colour, m_textColor therefore holds black rather than nothing.
    m_textColor = getTextColor(color);
    if (m_functionLabel) {
        m_functionLabel->setForegroundColor(color ? *color : getTextColor(color));
        displayRefresh(true, true);
    }
}

void PXMapNodeView::setTextColor(const std::optional<Color> &color)
{
    if (isPicture())
        return;
    const std::optional<Color> old = m_textColor;
    registerUndo([old](PXMapNodeView &node) { node.setTextColor(old); });
    beTextColor(color);
    if (nodeModel) {
        nodeModel->setShouldUpdateData(true);
        nodeModel->setTextColor(color);
    }
}

// ---- text ------------------------------------------------------------------------

void PXMapNodeView::beText(const QString &newText, bool update)
{
    // Qt's == treats a null and an empty string as equal, so the null state is compared
    // separately: going from "no text yet" to an empty text counts as a change.
    if (newText.isNull() == text.isNull() && newText == text)
        return;
    text = newText;
    // This must come before setNodeString below. Ending the edit runs renameAfterRootText, which
    // sees a changed root text only while the model still holds the old one. With "A" in the model
    // and "B" here, the map can be renamed; were the model written first, both would read "B" and
    // the name would stay.
    setIsEditing(false);
    if (update && m_functionLabel)
        displayRefresh(false, true);
    // An empty text is not written through, so the model keeps the last text that had content.
    if (!isPicture() && !text.isEmpty() && nodeModel)
        nodeModel->setNodeString(text);
}

// ---- alignment -----------------------------------------------------------------------

void PXMapNodeView::beAlignment(quint64 code)
{
    // Code 0 means the node has no alignment of its own. m_alignment then stays 0 and the label is
    // left as it is, but the model is given the default of the node's type, so it holds a usable
    // code. For the other codes, 3, 2 and 1 become label alignments 1, 2 and 0.
    m_alignment = code;
    if (code != 0) {
        if (nodeModel)
            nodeModel->setAlignment(code);
        if (m_functionLabel) {
            if (code == 3)
                m_functionLabel->setAlignment(1);
            else if (code == 2)
                m_functionLabel->setAlignment(2);
            else if (code == 1)
                m_functionLabel->setAlignment(0);
        }
        return;
    }
    if (nodeModel) {
        nodeModel->setShouldUpdateData(true);
        nodeModel->setAlignment(defaultAlignmentForType(type));
    }
}

void PXMapNodeView::setAlignment(quint64 code)
{
    const quint64 old = m_alignment;
    registerUndo([old](PXMapNodeView &node) { node.setAlignment(old); });
    beAlignment(code);
    // beAlignment only sets the label and the model; measuring and drawing again is left to this
    // setter.
    if (m_functionLabel)
        displayRefresh(true, true);
}

// ---- border and content colours ----------------------------------------------------------

void PXMapNodeView::beBorderColor(const std::optional<Color> &color)
{
    // No colour means "keep the present one": the border is then only applied to the label again,
    // which helps when the label was made after the colour was set.
    if (color)
        m_borderColor = color;
    if (!isPicture() && m_borderColor && m_functionLabel) {
        m_functionLabel->setBorderWidth(1);
        m_functionLabel->setBorderColor(*m_borderColor);
    }
}

void PXMapNodeView::setBorderColor(const std::optional<Color> &color)
{
    // beBorderColor ignores an empty colour, so an undo back to "none" would change nothing.
    // Taking the content colour as the starting border gives the undo a real colour to return to.
    if (!m_borderColor)
        m_borderColor = m_contentColor;
    const std::optional<Color> old = m_borderColor;
    registerUndo([old](PXMapNodeView &node) { node.setBorderColor(old); });
    beBorderColor(color);
    if (nodeModel) {
        nodeModel->setShouldUpdateData(true);
        // The model gets the member, not the argument, because an empty argument leaves the former
        // colour in force.
        nodeModel->setBorderColor(m_borderColor);
    }
}

void PXMapNodeView::beContentColor(const std::optional<Color> &color)
{
    m_contentColor = color;
    // The caret is picked by contrast with the content colour, so it must be worked out again
    // whenever that colour changes.
    configCaretDrakColorState();
    update();
}

void PXMapNodeView::setContentColor(const std::optional<Color> &color)
{
    const std::optional<Color> old = m_contentColor;
    registerUndo([old](PXMapNodeView &node) { node.setContentColor(old); });
    beContentColor(color);
    if (nodeModel) {
        nodeModel->setShouldUpdateData(true);
        nodeModel->setContentColor(color);
    }
}

namespace {
double luminance255(const Color &c)
{
    // The weights add up to 1, so components from 0 to 1 give a result from 0 to 255: white gives
    // 255, pure blue about 29.
    return (0.299 * c.redComponent() + 0.587 * c.greenComponent() + 0.114 * c.blueComponent()) * 255;
}
} // namespace

void PXMapNodeView::configCaretDrakColorState()
{
    if (!m_functionLabel)
        return;
    // Tells whether the ground behind the caret is dark; the label is then given the opposite. A
    // nearly transparent or missing content colour counts as light. Above alpha 0.3 the node's own
    // colour decides: a grey of 0.2 has luminance 51, below 80, so the caret is set light. From
    // 0.01 up to 0.3 the canvas shows through and its back colour decides, with the lower limit of
    // 50; without a canvas the ground counts as light.
    bool dark = false;
    if (m_contentColor) {
        const double alpha = m_contentColor->alphaComponent();
        if (alpha < 0.01) {
            dark = false;
        } else if (alpha > 0.3) {
            dark = luminance255(*m_contentColor) < 80;
        } else {
            NodeCanvas *c = canvas();
            dark = c && luminance255(Color::fromQColor(c->backColor())) < 50;
        }
    }
    m_functionLabel->setCaretToDark(!dark);
}

// ---- pictures --------------------------------------------------------------------------

void PXMapNodeView::beContentImage(const QImage &image)
{
    if (!isPicture())
        return;
    m_contentImage = image;
    if (m_contentImgView)
        m_contentImgView->setImage(image);
    if (layoutUtil)
        setFrame(layoutUtil->nodeFrameForNode(this, getNodeImageSize()));
    if (nodeModel)
        nodeModel->setContentImage(image);
}

void PXMapNodeView::setContentImage(const QImage &image)
{
    beContentImage(image);
}

void PXMapNodeView::beImagePath(const QString &path)
{
    if (m_contentImgView)
        m_contentImgView->setUrl(QUrl::fromLocalFile(path));
}

QImage PXMapNodeView::placeholderImage(const QSizeF &size)
{
    // The picture nodes of a map mostly share a few sizes: their views share
    // the pixels of one scaled placeholder each (images are shared until
    // written to). The artwork never changes while the application runs.
    struct Kept {
        QSizeF size;
        QImage image;
    };
    static std::vector<Kept> kept;
    // Sides are compared exactly, whereas QSizeF's own == is fuzzy. The list holds at most 16
    // entries, so a plain search is enough.
    for (const Kept &k : kept)
        if (k.size.width() == size.width() && k.size.height() == size.height())
            return k.image;
    QImage image = resizeImage(NodeImages::image(QStringLiteral("img_preview_default")), size);
    // The oldest entry makes room for the new one. Views that still show its image are not
    // affected, because a QImage keeps shared pixels alive as long as a copy refers to them.
    if (kept.size() >= 16)
        kept.erase(kept.begin());
    kept.push_back({size, image});
    return image;
}

void PXMapNodeView::beImageSize(QSizeF size, bool update)
{
    if (!isPicture())
        return;
    double w = size.width();
    double h = size.height();
    const bool hasPicture = !m_contentImage.isNull();
    // A zero side asks for a default size. A picture gets its own size, with the longer side
    // brought down to 200: 800 x 400 becomes 200 x 100, 300 x 600 becomes 100 x 200, and 150 x 100
    // stays. Without a picture the size is 100 x 100. A size given with both sides is taken as it
    // is, even above 200.
    if (w == 0 || h == 0) {
        if (hasPicture) {
            w = m_contentImage.width();
            h = m_contentImage.height();
            if (h < w && w > 200) {
                // The shorter side is scaled first, since the formula needs the longer side before
                // it is set to 200.
                h = h * 200 / w;
                w = 200;
            } else if (h >= w && h > 200) {
                w = w * 200 / h;
                h = 200;
            }
        } else {
            w = 100;
            h = 100;
        }
    }
    m_imageSize = QSizeF(w, h);
    // With a picture held, downLoadContentImage sets the aspect size and goes on to a fetch only
    // if that picture is really the placeholder.
    if (hasPicture) {
        downLoadContentImage();
    } else if (m_contentImgView) {
        m_contentImgView->setImage(placeholderImage(m_imageSize));
        m_contentImgView->setAspectSize(m_imageSize);
    }
    if (layoutUtil)
        setFrame(layoutUtil->nodeFrameForNode(this, getNodeImageSize()));
    if (update)
        layoutMapWithoutAnimation();
    if (nodeModel)
        nodeModel->setImageSize(m_imageSize);
}

void PXMapNodeView::setImageSize(const QSizeF &size)
{
    if (size == m_imageSize)
        return;
    beImageSize(size, true);
}

void PXMapNodeView::downLoadContentImage()
{
    if (!isPicture())
        return;
    if (m_contentImgView)
        m_contentImgView->setAspectSize(m_imageSize);
    const QImage placeholder = placeholderImage(m_imageSize);
    // A node may hold the placeholder as if it were its picture, so being non-null is not enough:
    // the pixels are compared with the placeholder of the same size.
    if (!m_contentImage.isNull() && !samePixels(placeholder, m_contentImage))
        return;   // a real picture is never reloaded
    if (!nodeModel)
        return;
    // The old picture file goes only when a new picture has arrived: an
    // address that is refused, a body cut at the cap or a stalled fetch
    // leave the node as it was.
    const QString address = nodeModel->contentImageURL();
    if (address.isEmpty() || !ImageDownloader::isAllowedPictureUrl(QUrl(address)))
        return;
    QPointer<PXMapNodeView> self(this);
    ImageDownloader::sharedDownloader()->downloadImageWithURL(
        QUrl(address), isVisualInMapView() ? ImageDownloader::HighPriority : ImageDownloader::LowPriority,
        [self](const QImage &image, const QUrl &) {
            // The fetch ends later, so the node or its model may be gone by then. A null image
            // means that nothing usable arrived, and the old file must then stay.
            if (!self || image.isNull() || !self->nodeModel)
                return;
            const QString path = self->nodeModel->imagePath();
            // The old file is removed before setContentImage hands the new picture to the model;
            // the other way round, a file just written to the same path could be deleted. The
            // older path is tried only when the current one names no existing file.
            if (!path.isEmpty() && QFile::exists(path))
                QFile::remove(path);
            else if (const QString old = self->nodeModel->oldImagePath(); !old.isEmpty() && QFile::exists(old))
                QFile::remove(old);
            self->setContentImage(image);
        });
}

// ---- content width ----------------------------------------------------------------------

QString PXMapNodeView::customWidthKey(int layoutType)
{
    // These strings are keys in the model's width map, so their spelling must stay as it is, or
    // widths kept under them are no longer found. An unknown layout gives an empty key, and
    // setContentWidth then leaves the model's map alone.
    switch (layoutType) {
    case 0: return QStringLiteral("VerticalCustomWidth");
    case 1: return QStringLiteral("HorizentalCustomWidth");
    case 2: return QStringLiteral("ClassicCustomWidth");
    default: return {};
    }
}

int PXMapNodeView::currentLayoutType() const
{
    // The canvas's layout wins over the one in the map model, which serves a node that is on no
    // canvas. With neither, layout 0 is assumed.
    if (NodeCanvas *c = canvas())
        return c->layoutType();
    const PXMapModelPtr map = nodeModel ? nodeModel->mapModel() : nullptr;
    return map ? int(map->layoutType()) : 0;
}

void PXMapNodeView::setContentWidth(double width, bool update)
{
    const int layoutType = currentLayoutType();
    const double old = contentWidthWithLayoutType(layoutType);
    registerUndo([old](PXMapNodeView &node) { node.setContentWidth(old, true); });
    m_contentWidth = width;
    const QString key = customWidthKey(layoutType);
    if (!key.isEmpty() && nodeModel) {
        // The model's map is shared and const, so it is copied, changed and replaced as a whole.
        // The copy also carries the widths kept for the other layouts, which a fresh map would
        // lose.
        QVariantMap widths = nodeModel->customContentWidth() ? *nodeModel->customContentWidth() : QVariantMap();
        widths.insert(key, width);
        nodeModel->setShouldUpdateData(true);
        nodeModel->setCustomContentWidth(std::make_shared<const QVariantMap>(widths));
    }
    if (update)
        displayRefresh(false, true);
}

double PXMapNodeView::getDefaultWidth() const
{
    if (!layoutUtil)
        return 0;
    // Levels 0 and 1 take the theme width, deeper ones the normal width.
    return nodeLevelFromModel() < 2 ? layoutUtil->themePreferLabelWidth : layoutUtil->normalPreferLabelWidth;
}

// ---- refresh, editing, selection ---------------------------------------------------------------

void PXMapNodeView::displayRefresh(bool rebuild, bool updateUI)
{
    // While the caller has taken over the measuring, an empty label is not measured here.
    if (m_measureLeftToCaller && m_functionLabel && m_functionLabel->text().isEmpty())
        return;
    // Font, colour and alignment changes ask for the label's drawing parts to be made again; text
    // and width changes pass false and only measure.
    if (rebuild && m_functionLabel)
        m_functionLabel->generateDrawComponents();
    updateFrameWithContentWidth(m_contentWidth, updateUI, m_isInitModel);
}

void PXMapNodeView::setIsEditing(bool editing)
{
    if (isPicture())
        return;
    if (editing) {
        // The state at the start of the edit is kept only on the way into editing. A second call
        // during the edit would otherwise replace it with text already changed.
        if (m_functionLabel && !m_isEditing) {
            Interaction &kept = interaction();
            kept.textAtEditStart = m_functionLabel->text();
            kept.formulasAtEditStart = formulaStringForLabel(*m_functionLabel);
            kept.contentAtEditStartKept = true;
        }
        if (m_functionLabel) {
            m_functionLabel->setResizable(false);
            m_functionLabel->startEditing();
            m_functionLabel->selectAll();
        }
        // Borrows configShareBtn's branch for a node being removed: it hides the hover buttons and
        // cancels a placement still waiting for its turn. The flag is put back at once, as the
        // node is not being removed.
        const bool wasRemoved = willRemoved;
        willRemoved = true;
        configShareBtn();
        willRemoved = wasRemoved;
        m_isEditing = true;
        return;
    }
    // This path also runs on nodes that were not being edited: beText and createSubNodeWithType
    // call it to make sure an edit is over.
    NodeCanvas *c = canvas();
    if (m_functionLabel) {
        m_functionLabel->endEditing();
        m_functionLabel->setResizable(true);
    }
    if (c)
        c->setEditNode(nullptr);
    lastLabelSize = QSizeF(0, 0);
    initAlignment(m_alignment);
    if (c && c->coverView())
        c->coverView()->setShareFormulaBtnHidden(true);
    renameAfterRootText();
    m_isEditing = false;
}

void PXMapNodeView::renameAfterRootText()
{
    // The map takes the root's text as its name only when that text has
    // changed (the model still holds the text from before): a name given in
    // the file list stays when the root's editing state merely ends, as it
    // does when the root gets a new child.
    if (nodeModel && text == nodeModel->nodeString())
        return;
    const bool isRoot = nodeModel && nodeModel->parentIdentifier().isEmpty();
    const PXMapModelPtr map = isRoot ? nodeModel->mapModel() : nullptr;
    if (map) {
        const auto project = map->workSpaceModel();
        const QString defaultText = Bundle::localizedString(QStringLiteral("mian_node"), QStringLiteral("Localize"));
        // The name only has to contain the default text, so a default name with a number added
        // counts too. Such a project takes the root's text unless that text is empty or itself
        // contains the default. The return applies in both cases, so the canvas path below never
        // runs for it.
        if (project && project->name().contains(defaultText)) {
            if (!text.isEmpty() && !text.contains(defaultText)) {
                map->setName(text);
                if (mapItemRenamer())
                    mapItemRenamer()(map, text);
                NotificationCenter::defaultCenter().postNotification(QStringLiteral("projectNameChangeNotice"), text);
            }
            return;
        }
    }
    if (text.isEmpty())
        return;
    NodeCanvas *c = canvas();
    // From here on only the canvas's own top node may name the map.
    if (!c || c->node() != this)
        return;
    const PXMapModelPtr canvasMap = c->mapModel();
    if (canvasMap && text != canvasMap->name()) {
        canvasMap->setName(text);
        if (NodeCanvasDelegate *d = c->canvasDelegate())
            d->didChangeName(text);
    }
}

void PXMapNodeView::isSelected(bool selected)
{
    // Despite its name this sets the state. Beyond the appearance, only pictures have more to do:
    // resizing, preview and key focus follow the selection.
    m_isSelected = selected;
    configSelectedAppearanceForState(selected);
    if (!isPicture())
        return;
    if (m_contentImgView)
        m_contentImgView->setResizable(selected);
    if (NodeCanvas *c = canvas(); c && c->coverView())
        c->coverView()->showHoverView(true);
    if (m_contentImgView) {
        if (selected) {
            m_contentImgView->becomeFirstResponder();
            m_contentImgView->setCanPreview(true);
        } else {
            m_contentImgView->resignFirstResponder();
            m_contentImgView->setCanPreview(false);
        }
    }
}

void PXMapNodeView::configSelectedAppearanceForState(bool selected)
{
    m_isShowBorder = selected && !isPicture();
    update();
    if (isPicture()) {
        m_contentView.layer().borderColor = QColor(255, 255, 255, 0);
        m_contentView.layer().backgroundColor = QColor(255, 255, 255, 0);
    }
}

void PXMapNodeView::setPreviewMode(bool preview)
{
    // Walks the subtree with a list instead of recursion, so a deep map does not use up the call
    // stack. Children are pushed last to first, so that they are visited in order: A, B, C are
    // pushed as C, B, A, and A is taken first.
    QList<PXMapNodeView *> stack{this};
    while (!stack.isEmpty()) {
        PXMapNodeView *node = stack.takeLast();
        node->m_previewMode = preview;
        for (auto it = node->subNodes.crbegin(); it != node->subNodes.crend(); ++it)
            if (auto *child = cachedDynamicCast<PXMapNodeView>(*it))
                stack.append(child);
    }
}

void PXMapNodeView::setOrientation(int code)
{
    if (layoutState.orientation != code)
        layoutState.orientation = code;
}

void PXMapNodeView::layoutMapWithoutAnimation()
{
    // A node's new size can shift its neighbours, so the layout starts at the root, not at this
    // node.
    if (PXMapNode *root = getRootNode(*this))
        updateLayoutWithOrigin(*root, QPointF(0, 0), false);
}
