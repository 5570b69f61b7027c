// The print handlers of the project window: the Print command, the outline
// pages built from the canvas's node tree when the map pages arrive, the
// preview window, and handing the chosen pages back to the canvas.

#include "app/PXMainViewController.h"

#include "media/PXNewTextPrintView.h"
#include "media/PXPrintWindowController.h"
#include "model/PXNodeSqliteModel.h"
#include "mapview/nodebase/PXMapNode.h"
#include "support/PXTrackerManager.h"
#include "support/PXZhuGeTrack.h"

#include <QPushButton>
#include <QScreen>

namespace {

// The page images a print notification carries: a list of images, or a
// variant list holding images.
QList<QImage> pageImages(const QVariant &object)
{
    // The exact type test matters beside canConvert: only a variant that really holds a list of
    // images is returned whole. A variant list goes through the loop below, which drops items that
    // are not images; an object that is no list gives an empty result.
    if (object.canConvert<QList<QImage>>() && object.metaType() == QMetaType::fromType<QList<QImage>>())
        return object.value<QList<QImage>>();
    QList<QImage> images;
    for (const QVariant &item : object.toList())
        if (item.canConvert<QImage>())
            images.append(item.value<QImage>());
    return images;
}

} // namespace

PXPrintWindowController *PXMainViewController::printWC() const
{
    return m_printWC;
}

void PXMainViewController::registerPrintObservers()
{
    // Notifications join the steps: printImage brings the map pages and starts the outline,
    // textPrintEnd brings the outline pages and opens the preview, and startPrint or
    // startTextPrint brings the pages to print. The centre is shared by all windows, so each
    // handler first checks that its own window is active.
    NotificationCenter &nc = NotificationCenter::defaultCenter();
    nc.addObserver(QStringLiteral("printImage"), QVariant(), this, [this](const Notification &n) { printSeeView(n); });
    nc.addObserver(QStringLiteral("startPrint"), QVariant(), this, [this](const Notification &n) { startPrint(n); });
    nc.addObserver(QStringLiteral("startTextPrint"), QVariant(), this,
                   [this](const Notification &n) { startTextPrint(n); });
    nc.addObserver(QStringLiteral("textPrintEnd"), QVariant(), this, [this](const Notification &n) { textPrintEnd(n); });
    if (printBtn)
        connect(printBtn, &QAbstractButton::clicked, this, [this]() { printAction(); });
}

void PXMainViewController::printAction()
{
    if (!currentWindowIsActiveWindow())
        return;
    PXZhuGeTrack::RecordEvent(QStringLiteral("打印-成功状态"));
    PXTrackerManager::logEventWithCategory(QStringLiteral("项目详情页"), QStringLiteral("点击打印按钮"), std::nullopt,
                                           std::nullopt, QVariantMap());
    m_mapView->print();
}

void PXMainViewController::printSeeView(const Notification &notification)
{
    if (!currentWindowIsActiveWindow())
        return;
    // Kept in a member because the map pages are needed again in textPrintEnd, which shows them
    // together with the outline pages.
    m_printImageArr = pageImages(notification.object);
    // A new view for each print, so no outline from an earlier run is carried over.
    m_textPrintView = std::make_shared<PXNewTextPrintView>(QRectF(0, 0, 894, 1265));
    PXMapNode *root = m_mapView->rootNode();
    if (!root)
        return;
    PXNewTextPrintView &pages = *m_textPrintView;
    pages.setFileName(root->text);
    const PXMapModelPtr map = m_mapView->mapModel();
    pages.showFileNameWithText(map ? map->name() : QString());
    // Set for the root's text only; printNodeText clears it before adding the descendants.
    pages.setIsMainTitle(true);
    const auto &model = root->nodeModel;
    // The root is level 0. A node without a model falls back to its own text, with no formula or
    // picture.
    pages.showNodeText(model ? model->nodeString() : root->text, model ? model->formulaString() : QString(),
                       model ? model->contentImage() : QImage(), 0, model ? model->imageSize() : QSizeF(), false);
    printNodeText(root, 0, root);
    // Called last, once the whole tree has been added, because the pages are made from what the
    // view holds by then.
    pages.getTextImageArr();
}

// Adds the descendants of a node in depth-first pre-order; a child of the
// root is a first-level node.
void PXMainViewController::printNodeText(PXMapNode *node, int index, PXMapNode *mainNode)
{
    // Relies on printSeeView having created the view. The recursion passes the root along
    // unchanged as mainNode.
    PXNewTextPrintView &pages = *m_textPrintView;
    pages.setIsMainTitle(false);
    const QList<PXMapNode *> children = node->subNodes;
    for (PXMapNode *child : children) {
        const auto &model = child->nodeModel;
        // The level is the depth below the root: a child of the root gets 1 and its child 2. The
        // last argument is true only for the root's own children.
        pages.showNodeText(model ? model->nodeString() : child->text, model ? model->formulaString() : QString(),
                           model ? model->contentImage() : QImage(), index + 1,
                           model ? model->imageSize() : QSizeF(), child->supNode() == mainNode);
        printNodeText(child, index + 1, mainNode);
    }
}

void PXMainViewController::textPrintEnd(const Notification &notification)
{
    if (!currentWindowIsActiveWindow())
        return;
    if (!m_printWC) {
        m_printWC = new PXPrintWindowController(this);
        // The window is built once and reused, so closing it must not delete it; m_printWC would
        // otherwise point to a deleted window at the next print.
        m_printWC->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    // Equal minimum and maximum fix the size at 700 by 560. This comes before the placing below,
    // which centres by the window's current size.
    m_printWC->setMinimumSize(700, 560);
    m_printWC->setMaximumSize(700, 560);
    // Over the middle of the project window, inside its screen's area.
    if (QWidget *top = window()) {
        const QRect area = top->screen() ? top->screen()->availableGeometry() : QRect();
        QRect frame(QPoint(0, 0), m_printWC->size());
        frame.moveCenter(top->frameGeometry().center());
        if (area.isValid()) {
            // Right and bottom are limited first, left and top last, so the top left corner wins
            // on a small screen. In an area 600 wide starting at 0, the 700 wide frame is first
            // moved to -100 and then back to 0.
            frame.moveRight(qMin(frame.right(), area.right()));
            frame.moveBottom(qMin(frame.bottom(), area.bottom()));
            frame.moveLeft(qMax(frame.left(), area.left()));
            frame.moveTop(qMax(frame.top(), area.top()));
        }
        m_printWC->move(frame.topLeft());
    }
    m_printWC->show();
    const QList<QImage> wordPages = pageImages(notification.object);
    // The preview receives new pages only when both the map and the outline have some.
    if (!wordPages.isEmpty() && !m_printImageArr.isEmpty())
        m_printWC->changeImage(m_printImageArr, wordPages);
}

void PXMainViewController::startPrint(const Notification &notification)
{
    if (!currentWindowIsActiveWindow())
        return;
    // The flag tells the canvas which pages were chosen: false here for the map pages, true in
    // startTextPrint for the outline pages.
    m_mapView->endPagePrintWithImages(pageImages(notification.object), false);
}

void PXMainViewController::startTextPrint(const Notification &notification)
{
    if (!currentWindowIsActiveWindow())
        return;
    m_mapView->endPagePrintWithImages(pageImages(notification.object), true);
}
