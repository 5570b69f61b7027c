// Node commands on the node's content: delete with its confirmation; copy,
// cut and paste (pictures by file address or data, then copied nodes);
// picture children from files and picture rotation; export of the subtree;
// inserting a formula; the right panel; alerts at the node.
#include "mapview/node/PXMapNodeView.h"

#include "common/ImageUtil.h"
#include "common/PXTrackerSink.h"
#include "common/widgets/Alert.h"
#include "common/widgets/ExportResult.h"
#include "common/widgets/VUAlertPopover.h"
#include "documents/PXWorkSpaceDocument.h"
#include "mapview/node/ImageDownloader.h"
#include "mapview/node/Logging.h"
#include "mapview/node/NodeCanvas.h"
#include "mapview/node/NodeFileChooser.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXPasteboard.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"
#include "platform/UserDefaults.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "mapview/node/StoreBatch.h"
#include "store/PXSqliteModelManager.h"

#include <QCheckBox>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace {

const QString kCategory = QStringLiteral("项目详情页");
// Read by deleteNode and set from the checkbox of its alert. Once true, deletes run at once
// without asking.
const QString kIgnoreDelete = QStringLiteral("IgnoreNodeDeleteMessage");

QIcon appIcon()
{
    // A missing picture gives an empty icon, so no pixmap is made from a null image.
    const QImage image = Bundle::image(QStringLiteral("Icon"));
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// The first view showing the item's scene, or null.
QGraphicsView *viewOf(const QGraphicsItem &item)
{
    QGraphicsScene *scene = item.scene();
    if (!scene || scene->views().isEmpty())
        return nullptr;
    return scene->views().first();
}

// Auto-transform applies the orientation stored in the file, so a photo taken sideways comes out
// upright. A failed read gives a null image, which both callers test for.
QImage readImage(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

// Walks up from the parent of model, so model itself being in the list does not count. With A and
// its child B both in the list, B gives true and A gives false. The set of visited models ends the
// walk if the parent links ever form a loop. The model must not be null.
bool hasAncestorIn(const PXNodeModelPtr &model, const PXNodeModelList &list)
{
    QSet<const PXNodeBaseModel *> seen;
    for (PXNodeModelPtr up = model->parentNodeModel(); up && !seen.contains(up.get()); up = up->parentNodeModel()) {
        seen.insert(up.get());
        if (list.contains(up))
            return true;
    }
    return false;
}

} // namespace

// ---- alerts ---------------------------------------------------------------------------

void PXMapNodeView::showAlertAtNode(Alert *alert, std::function<void(qint64)> completion)
{
    // An item outside a scene, or in a scene without views, leaves the viewport null and the
    // anchor empty; the popover call is still made.
    QGraphicsView *view = viewOf(*this);
    QWidget *viewport = view ? view->viewport() : nullptr;
    QRectF anchor;
    if (view) {
        // The content rectangle in the scene, then in the viewport.
        const QRectF inScene = convertRectToView(m_contentView.frame(), nullptr);
        // mapFromScene gives a polygon in viewport pixels; its bounding rectangle holds the
        // content under the view's scroll and zoom.
        anchor = QRectF(view->mapFromScene(inScene).boundingRect());
    }
    // Without a shown view the popover object frees itself unshown.
    VUAlertPopover::showWithAlert(alert, std::move(completion), anchor, viewport, PXPopover::Edge::MaxY);
}

void PXMapNodeView::warningAlertWithTitle(const QString &message)
{
    auto *alert = new Alert;
    alert->addButtonWithTitle(Bundle::localizedString(QStringLiteral("DuveVOV"), QStringLiteral("Localize")));
    alert->setMessageText(Bundle::localizedString(QStringLiteral("message_title_error"), QStringLiteral("PXLocalize1_6"),
                                                  QStringLiteral("Error")));
    alert->setInformativeText(message);
    alert->setIcon(appIcon());
    alert->setAlertStyle(Alert::Style::Warning);
    showAlertAtNode(alert, {});
}

// Shares button, icon and style with warningAlertWithTitle; only the title differs, so a change to
// one usually belongs in both.
void PXMapNodeView::infoAlertWithTitle(const QString &message)
{
    auto *alert = new Alert;
    alert->addButtonWithTitle(Bundle::localizedString(QStringLiteral("DuveVOV"), QStringLiteral("Localize")));
    alert->setMessageText(Bundle::localizedString(QStringLiteral("message_title_info"), QStringLiteral("PXLocalize1_6"),
                                                  QStringLiteral("Info")));
    alert->setInformativeText(message);
    alert->setIcon(appIcon());
    alert->setAlertStyle(Alert::Style::Warning);
    showAlertAtNode(alert, {});
}

// ---- delete -----------------------------------------------------------------------------

void PXMapNodeView::deleteCommand()
{
    // Only the logging needs the test here, as deleteNode refuses in preview mode by itself.
    if (!m_previewMode)
        PXTrackerSink::logEventWithCategory(kCategory, QStringLiteral("删除节点"));
    deleteNode();
}

// A delete on one node of a larger selection goes to the canvas for the whole selection. Otherwise
// only this node goes, after a confirmation unless the stored default skips it. With A and B
// selected, a delete on A is the canvas's, while a delete on an unselected C removes C alone.
void PXMapNodeView::deleteNode()
{
    if (m_previewMode)
        return;
    NodeCanvas *c = canvas();
    const QList<PXMapNode *> selection = c ? c->selectedNodes() : QList<PXMapNode *>();
    if (selection.size() > 1 && selection.contains(this)) {
        c->deleteNodes();
        return;
    }
    // The sole selected node at the time of the request, not of the answer. It is only compared by
    // address later and never dereferenced, so it may be gone by then. With none or several
    // selected it is null and matches no live node.
    PXMapNode *remembered = selection.size() == 1 ? selection.first() : nullptr;
    // The alert may be answered after this view is destroyed, so the closure holds a guarded
    // pointer and tests it before use.
    QPointer<PXMapNodeView> self(this);
    auto deleteWithUndo = [self, remembered] {
        if (!self)
            return;
        NodeCanvas *canvasNow = self->canvas();
        // Captures locals by reference, so the undo group has to run it before this closure
        // returns.
        auto run = [&] {
            // The selection is emptied before the node is removed, so that the canvas is not left
            // with a removed node selected. A selection that was elsewhere is kept.
            if (canvasNow && remembered == self.data())
                canvasNow->setSelectedNodes({});
            self->removeFromSuperNode();
        };
        if (canvasNow)
            canvasNow->undoGroupWithBlock(run);
        else
            run();
    };
    if (UserDefaults::standard().boolForKey(kIgnoreDelete)) {
        deleteWithUndo();
        return;
    }
    auto *alert = new Alert;
    alert->setMessageText(Bundle::localizedString(QStringLiteral("KW_SureDelete"), QStringLiteral("PXLocalize")));
    // The order of the buttons matters: the completion takes the first one as consent to delete.
    alert->addButtonWithTitle(Bundle::localizedString(QStringLiteral("DuveVOV"), QStringLiteral("Localize")));
    alert->addButtonWithTitle(Bundle::localizedString(QStringLiteral("Cancel"), QStringLiteral("Localize")));
    alert->setIcon(appIcon());
    alert->setAlertStyle(Alert::Style::Critical);
    alert->setShowsSuppressionButton(true);
    // The checkbox belongs to the alert and may be destroyed before the completion runs, hence the
    // guarded pointer.
    QPointer<QCheckBox> box = alert->suppressionButton();
    // Nothing in here may use this: the node can be gone before the answer, or be removed by the
    // first branch.
    showAlertAtNode(alert, [deleteWithUndo, box](qint64 response) {
        if (response == Alert::kFirstButtonReturn)
            deleteWithUndo();
        // Stored whichever button was pressed.
        if (box && box->isChecked())
            UserDefaults::standard().setBool(kIgnoreDelete, true);
    });
}

// ---- copy, cut, paste -------------------------------------------------------------------

void PXMapNodeView::copySelf()
{
    if (m_previewMode)
        return;
    // While the text is edited, copying concerns the label's text and leaves the node pasteboard
    // as it is.
    if (m_isEditing) {
        if (m_functionLabel)
            m_functionLabel->copyText();
        return;
    }
    PXTrackerSink::logEventWithCategory(kCategory, QStringLiteral("复制节点"));
    copyNode();
}

void PXMapNodeView::copyNode()
{
    if (m_previewMode)
        return;
    NodeCanvas *c = canvas();
    const QList<PXMapNode *> selection = c ? c->selectedNodes() : QList<PXMapNode *>();
    if (selection.size() > 1 && selection.contains(this)) {
        c->copyNodes();
        return;
    }
    PXPasteboard::shareBoard()->addMapNode(QList<PXMapNode *>{this}, quint64(currentLayoutType()));
    // paste looks at the general pasteboard for files and pictures before it turns to copied
    // nodes. Anything left there from an earlier copy would be pasted in place of this node.
    Pasteboard::general().clearContents();
}

void PXMapNodeView::cut()
{
    if (m_previewMode)
        return;
    if (m_isEditing) {
        if (m_functionLabel)
            m_functionLabel->cut();
        return;
    }
    PXTrackerSink::logEventWithCategory(kCategory, QStringLiteral("剪切节点"));
    NodeCanvas *c = canvas();
    const QList<PXMapNode *> selection = c ? c->selectedNodes() : QList<PXMapNode *>();
    if (selection.size() > 1 && selection.contains(this)) {
        c->cut();
        return;
    }
    // The copy must come first, while the node still exists. The delete may still ask, and a
    // cancelled one leaves the node in place with its copy on the pasteboard.
    copyNode();
    deleteNode();
}

// The first source that fits wins: the label's own paste while editing, then a readable local
// picture file, then picture data, and last the copied nodes. An annotation node is refused before
// any pasteboard is read.
void PXMapNodeView::paste()
{
    if (m_previewMode)
        return;
    PXTrackerSink::logEventWithCategory(kCategory, QStringLiteral("粘贴节点"));
    if (m_isEditing) {
        if (m_functionLabel)
            m_functionLabel->paste();
        return;
    }
    if (type == Annotation) {
        warningAlertWithTitle(Bundle::localizedString(QStringLiteral("cant_pasted."), QStringLiteral("PXLocalize")));
        return;
    }
    Pasteboard &board = Pasteboard::general();
    // Pictures by address: only local files are read; remote addresses
    // would be fetched on the main thread and are skipped.
    QList<QUrl> addresses = board.urls();
    // Without addresses, the text is tried as one. Plain words or a bare path have no file scheme,
    // so isLocalFile rejects them and the search goes on to the next source.
    if (addresses.isEmpty()) {
        const QString text = board.string().trimmed();
        if (!text.isEmpty())
            addresses.append(QUrl(text));
    }
    for (const QUrl &url : std::as_const(addresses)) {
        if (!url.isValid() || !url.isLocalFile())
            continue;
        const QImage image = readImage(url.toLocalFile());
        // Only the first readable picture is pasted; unreadable files before it are passed over.
        if (!image.isNull()) {
            createImageSubNodeWithImage(image);
            return;
        }
    }
    if (const QImage image = board.image(); !image.isNull()) {
        createImageSubNodeWithImage(image);
        return;
    }

    NodeCanvas *c = canvas();
    if (!c)
        return;
    // One undo group spans all the copied nodes, so a single undo takes back the whole paste.
    c->undoGroupWithBlock([this, c] {
        const PXNodeModelList copied = PXPasteboard::shareBoard()->pasteNodeModels();
        // The map of this node's own model comes first; the canvas's map serves only when the node
        // has no model.
        const PXMapModelPtr map = nodeModel ? nodeModel->mapModel() : c->mapModel();
        const QString mapID = nodeModel ? nodeModel->mapIdentifier() : (map ? map->identifier() : QString());
        QList<PXMapNode *> views;
        for (const PXNodeModelPtr &source : copied) {
            if (!source || hasAncestorIn(source, copied))
                continue;   // its ancestor carries it
            source->setMapModelLink(c->mapModel());
            PXNodeModelPtr copy;
            // The block fills copy through a reference, so it must have run by the time copy is
            // tested below.
            PXSqliteModelManager::dataOperationWithoutDatabase(
                [&] { copy = PXNodeSqliteModel::modelWithModel(source); });
            if (!copy)
                continue;
            // Types 0 to 2 follow the depth of the new parent: under type 0 the copy becomes 1,
            // under 1 or 2 it becomes 2. Higher types are kept. Naming the base class calls its
            // setter directly, past any override.
            if (copy->nodeType() <= 2)
                copy->PXNodeBaseModel::setNodeType(quint64(std::min(type + 1, 2)));
            // The nodes below the copy must name the map they are pasted into, not the one they
            // were copied from.
            for (const PXNodeModelPtr &n : copy->allSubNode()) {
                n->setMapModelLink(map);
                n->PXNodeBaseModel::setMapIdentifier(mapID);
            }
            copy->setShouldUpdateData(true);
            copy->refreshNodeType(copy->nodeType());
            PXSqliteModelManager::dataSaveinTransaction([&] {
                copy->saveAllContentData(5);
                if (map)
                    map->save(5);
            });
            PXMapNode *view = PXNodeSqliteModel::getNodeFromNodeModel(copy);
            // The cast gives null for a missing view or another class, which newNodeLoadImageURL
            // accepts.
            newNodeLoadImageURL(dynamic_cast<PXMapNodeView *>(view));
            copy->setHideSubNode(source->hideSubNode());
            if (view)
                views.append(view);
        }
        // The rows of every pasted node in one transaction.
        if (!views.isEmpty())
            inOneStoreTransaction([&] { c->mapNodeAddSubNodes(this, views); });
    });
    // Posted after the undo group has closed, even if no node was pasted. The picture branches
    // return earlier and do not reach it.
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("PXOutLineViewReloadNotification"));
}

void PXMapNodeView::newNodeLoadImageURL(PXMapNodeView *view)
{
    if (!view)
        return;
    // An explicit stack in place of recursion. Children are pushed last to first, so the first
    // child is popped first and the pictures are requested in reading order. A child of another
    // class is skipped with everything below it.
    QList<PXMapNodeView *> stack{view};
    while (!stack.isEmpty()) {
        PXMapNodeView *node = stack.takeLast();
        node->loadImageURL(ImageDownloader::HighPriority);
        for (auto it = node->subNodes.crbegin(); it != node->subNodes.crend(); ++it)
            if (auto *child = dynamic_cast<PXMapNodeView *>(*it))
                stack.append(child);
    }
}

// ---- pictures ---------------------------------------------------------------------------

void PXMapNodeView::createImageSubNode()
{
    if (m_previewMode)
        return;
    PXTrackerSink::logEventWithCategory(kCategory, QStringLiteral("右键新建图片节点"));
    QGraphicsView *view = viewOf(*this);
    const QString path = NodeFileChooser::current().chooseImageFile(view ? view->window() : nullptr);
    if (path.isEmpty())
        return;
    const QImage image = readImage(path);
    // An unreadable file is only logged; the user sees no alert.
    if (image.isNull()) {
        qCWarning(lcNode) << "no picture in" << path;
        return;
    }
    createImageSubNodeWithImage(image);
}

void PXMapNodeView::createImageSubNodeWithImage(const QImage &image)
{
    // The node shows a picture at most 300 wide, while the full one is attached to the model
    // below. A 1200 by 900 picture is shown at 300 by 225; a 200 by 2000 one stays as it is, since
    // height is not limited.
    const QImage shown = image.width() > 300 ? resizeImage(image, 300.0) : image;
    const PXNodeModelPtr model = createSubNodeWithType(Picture, shown);
    if (model && !model->attachNSImage(image, true))
        qCWarning(lcNode) << "the picture file of" << model->identifier() << "could not be written";
}

void PXMapNodeView::rotateImage()
{
    imageRotated(-90);
}

void PXMapNodeView::anticRotateImage()
{
    imageRotated(90);
}

void PXMapNodeView::imageRotated(float angle)
{
    // The model turns its own picture if it can; otherwise the picture shown in the node is
    // turned.
    QImage turned = nodeModel ? nodeModel->imageRotated(angle) : QImage();
    if (turned.isNull())
        turned = ImageUtil::imageRotated(m_contentImage, angle);
    setContentImage(turned);
    if (nodeModel && !nodeModel->attachNSImage(m_contentImage, false))
        qCWarning(lcNode) << "the turned picture of" << nodeModel->identifier() << "could not be written";
    // Swapping the sides holds only for quarter turns, which is what both callers ask for: 300 by
    // 200 becomes 200 by 300. The swap must come before beImageSize, which is given the new size.
    setImageSize(QSizeF(m_imageSize.height(), m_imageSize.width()));
    beImageSize(m_imageSize, true);
}

// ---- export, formulas, right panel ------------------------------------------------------

void PXMapNodeView::exportCommand()
{
    PXTrackerSink::logEventWithCategory(kCategory, QStringLiteral("将节点导出成文件"));
    // A node without children is not exported, though the command has been logged by then.
    if (subNodes.isEmpty() || !nodeModel)
        return;
    const PXMapModelPtr map = nodeModel->exportOut();
    if (!map)
        return;
    PXWorkSpaceDocument document;
    document.setDisplayName(map->name());
    document.setMapModel(map);
    QGraphicsView *view = viewOf(*this);
    const QString path =
        NodeFileChooser::current().chooseSaveFile(view ? view->window() : nullptr, map->name(), QStringLiteral("plexora"));
    // An empty path means no file was chosen, and nothing is written or reported.
    if (path.isEmpty())
        return;
    const bool written = document.writeSafelyToURL(path, QStringLiteral("plexora"));
    if (!written)
        qCWarning(lcNode) << "export to" << path << "failed";
    // Shown after success and failure alike; the document must still be alive here to give the
    // reason.
    ExportResult::show(view ? view->window() : nullptr, path, written, document.writeFailureReason());
}

void PXMapNodeView::insertFormula()
{
    if (!m_functionLabel)
        return;
    // Editing has to begin before the caret is placed. A label already being edited keeps its
    // caret, so the formula goes in where the user was typing.
    if (!m_isEditing) {
        becomeEditing();
        m_functionLabel->initialCaretLocation();
    }
    m_functionLabel->insertLatex(QString(), 0, QString());
    // Without a canvas or cover view the empty formula is still inserted, only the formula view
    // does not open.
    if (NodeCanvas *c = canvas(); c && c->coverView())
        c->coverView()->showLatexView();
}

void PXMapNodeView::changeRightMenuState()
{
    // The node only passes the request on; without a canvas or a delegate nothing happens.
    NodeCanvas *c = canvas();
    if (NodeCanvasDelegate *d = c ? c->canvasDelegate() : nullptr)
        d->changeRightMenuState();
}
