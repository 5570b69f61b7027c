// The node's context menu: its items with titles, actions, key equivalents
// and initial states; the item states refreshed at every opening (normal,
// editing and the reduced set of the more-features button); the four
// submenus; recovering lost children.
#include "mapview/node/PXMapNodeView.h"

#include "mapview/node/Logging.h"
#include "mapview/node/NodeCanvas.h"
#include "mapview/node/NodeMenuItems.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXWorkSpaceModel.h"
#include "platform/Bundle.h"
#include "platform/UndoManager.h"
#include "store/PXStoreSupport.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPixmap>
#include <QWindow>

namespace {

// One handler for all nodes, empty until setSubtreeImageHandler is called. The commands look it up
// when triggered, so menus built earlier use a handler set later.
PXMapNodeView::SubtreeImageHandler &subtreeImageHandler()
{
    static PXMapNodeView::SubtreeImageHandler handler;
    return handler;
}

// Shared by both photo commands, which tell it the source through PhotoSource.
PXMapNodeView::TakePhotoHandler &takePhotoHandler()
{
    static PXMapNodeView::TakePhotoHandler handler;
    return handler;
}

// Table text, else the default, else the key.
QString title(const char *key, const char *table, const char *defaultValue = "")
{
    return Bundle::localizedString(QString::fromUtf8(key), QString::fromUtf8(table), QString::fromUtf8(defaultValue));
}

// Declared ahead because configMenuItemState uses both before their definitions further down.
QMenu *mapMenu(const PXMapModelList &maps, PXMapNodeView *node, void (PXMapNodeView::*action)(QAction *));
PXMapModelList linkableMaps(const PXMapNodeView &node);

QIcon mapItemIcon()
{
    // Loaded once, on first use. A missing image gives an empty icon, which is kept as well, so
    // the bundle is not asked again for each entry.
    static const QIcon icon = [] {
        const QImage image = Bundle::image(QStringLiteral("list_map"));
        return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
    }();
    return icon;
}

} // namespace

NodeMenuItems::NodeMenuItems() = default;
NodeMenuItems::~NodeMenuItems()
{
    // The attached submenus go before the menu that shows them.
    if (menu)
        for (QAction *a : menu->actions())
            a->setMenu(static_cast<QMenu *>(nullptr));
}

// Replaces the handler for all nodes at once; an empty one makes the commands write a log line
// instead.
void PXMapNodeView::setSubtreeImageHandler(SubtreeImageHandler handler)
{
    subtreeImageHandler() = std::move(handler);
}

void PXMapNodeView::setTakePhotoHandler(TakePhotoHandler handler)
{
    takePhotoHandler() = std::move(handler);
}

void PXMapNodeView::takePhoto()
{
    // Checked here as well as through the item's state, because the command can be called without
    // the menu.
    if (m_previewMode || type == Annotation)
        return;
    if (takePhotoHandler())
        takePhotoHandler()(*this, PhotoSource::Phone);
    else
        qCInfo(lcNode) << "take-photo command without a handler";
}

void PXMapNodeView::takePhotoWithUsbCamera()
{
    if (m_previewMode || type == Annotation)
        return;
    if (takePhotoHandler())
        takePhotoHandler()(*this, PhotoSource::UsbCamera);
    else
        qCInfo(lcNode) << "USB camera command without a handler";
}

// Builds the menu on first need, so nodes that are never asked for it carry none. The item
// accessors and menu() come through here, which is why they can be called at any time.
NodeMenuItems &PXMapNodeView::items()
{
    if (!m_menuItems)
        initialMenu();
    return *m_menuItems;
}

// The menu still belongs to m_menuItems; callers must not delete it.
QMenu *PXMapNodeView::menu()
{
    return items().menu.get();
}

// Creates the items in the order they appear, with their actions and first states. Later openings
// change states and submenus only, through configMenuItemState.
void PXMapNodeView::initialMenu()
{
    if (m_menuItems)
        return;
    m_menuItems = std::make_unique<NodeMenuItems>();
    NodeMenuItems &m = *m_menuItems;
    m.menu = std::make_unique<QMenu>();
    QMenu *menu = m.menu.get();
    QPointer<PXMapNodeView> self(this);
    // Appends one item. Without an action nothing is connected: the item then either gets a
    // submenu in configMenuItemState or is connected separately, as imageCopy is.
    auto add = [&](const QString &text, void (PXMapNodeView::*action)(), const QKeySequence &keys = {}) {
        QAction *item = menu->addAction(text);
        // Every item but Copy changes the map: a store that takes no edits
        // refuses it before anything changes.
        const bool edits = action != &PXMapNodeView::copySelf;
        if (action)
            QObject::connect(item, &QAction::triggered, this, [self, action, edits] {
                if (self && !(edits && PXStore::refuseEdit()))
                    ((*self).*action)();
            });
        if (!keys.isEmpty()) {
            // With the widget context the key does not also fire window-wide next to the window's
            // own routing, which would run the command twice or make the shortcut ambiguous.
            item->setShortcut(keys);
            // Shown in the menu; the window's key routing carries the keys.
            item->setShortcutContext(Qt::WidgetShortcut);
            item->setShortcutVisibleInContextMenu(true);
        }
        return item;
    };
    // Takes the command as an argument and does not ask refuseEdit, since making a picture leaves
    // the map alone.
    auto subtreeImage = [self](SubtreeImage command) {
        if (!self)
            return;
        if (subtreeImageHandler())
            subtreeImageHandler()(*self, command);
        else
            qCInfo(lcNode) << "subtree picture command without a handler"
                           << (command == SubtreeImage::AreaShot ? "areaShot" : "imageCopy");
    };

    m.createSubnodeItem = add(title("New child node", "PXLocalize1_2"), &PXMapNodeView::newSubNode,
                              QKeySequence(Qt::Key_Return));
    m.createSubmarkItem = add(title("New annotated node", "PXLocalize1_2"), &PXMapNodeView::newSubLabel,
                              QKeySequence(Qt::SHIFT | Qt::Key_Tab));
    m.imageItem = add(title("picture_nodes", "PXLocalize"), &PXMapNodeView::createImageSubNode);
    m.phonePhotoItem = add(title("takePhotoWithPhone", "PXLocalize1_6", "Take a photo with a phone"),
                           &PXMapNodeView::takePhoto);
    m.cameraPhotoItem = add(title("takePhotoWithUSBCamera", "PXLocalize1_6", "Take a photo with a USB camera"),
                            &PXMapNodeView::takePhotoWithUsbCamera);
    m.clockRotateImageItem =
        add(title("imageRotateColckwise", "PXLocalize1_6", "Rotate clockwise"), &PXMapNodeView::rotateImage);
    m.anticlockRotateImageItem =
        add(title("imageRotateUncolckwise", "PXLocalize1_6", "Rotate unclockwise"), &PXMapNodeView::anticRotateImage);
    menu->addSeparator();
    m.createSubmapItem = add(title("Create_subgraphs", "PXLocalize"), &PXMapNodeView::createContentMapModel);
    m.makeItem = add(title("Move_to_subgraph", "PXLocalize"), &PXMapNodeView::createSubNodeToContentMapModel);
    // Has no action of its own; its submenu is attached at each refresh, and it is disabled while
    // there is no map to link.
    m.addItem = add(title("Add_subgraphs", "PXLocalize"), nullptr);
    m.openItem = add(title("Open_subgraph", "PXLocalize"), nullptr);
    menu->addSeparator();
    m.hideAllChildItem =
        add(title("Collapse all subnodes", "PXLocalize1_6", "Collapse all the child nodes"), &PXMapNodeView::hideAllChild);
    m.showAllChildItem =
        add(title("Expand all subnodes", "PXLocalize1_6", "Expand all the child nodes"), &PXMapNodeView::showAllChild);
    menu->addSeparator();
    m.formulaItem = add(title("insertFormula", "PXLocalize1_6", "Insert function"), &PXMapNodeView::insertFormula,
                        QKeySequence(Qt::CTRL | Qt::Key_1));
    menu->addSeparator();
    m.shotItem = add(title("iOS_export", "PXLocalize1_2"), nullptr);
    menu->addSeparator();
    m.imageCopy = add(title("Copy Screenshot to clipboard", "PXLocalize1_4.string"), nullptr);
    QObject::connect(m.imageCopy, &QAction::triggered, this, [subtreeImage] { subtreeImage(SubtreeImage::ImageCopy); });
    menu->addSeparator();
    m.cutItem = add(title("Cut_PS", "PXLocalize"), &PXMapNodeView::cut, QKeySequence(Qt::CTRL | Qt::Key_X));
    m.copyItem = add(title("Copy", "PXLocalize"), &PXMapNodeView::copySelf, QKeySequence(Qt::CTRL | Qt::Key_C));
    m.pasteItem = add(title("Paste", "PXLocalize"), &PXMapNodeView::paste, QKeySequence(Qt::CTRL | Qt::Key_V));
    menu->addSeparator();
    m.deleteItem = add(title("common.Delete", "PXLocalize"), &PXMapNodeView::deleteCommand,
                       QKeySequence(Qt::Key_Backspace));
    menu->addSeparator();
    m.propertyItem = add(title("attributes", "PXLocalize1_6", "attributes"), nullptr);
    m.findLossItem =
        add(title("recover_lost_node", "PXLocalize1_6", "Recover lost child nodes"), &PXMapNodeView::findLossNode);

    // The states of a new node.
    m.createSubmapItem->setEnabled(type != Annotation && type != Picture);
    m.openItem->setEnabled(containedMap);
    m.formulaItem->setEnabled(type != Picture);
    m.cutItem->setEnabled(type != Root);
    m.pasteItem->setEnabled(type <= 2 && !containedMap);
    m.deleteItem->setEnabled(type != Root);
}

// Asking for an item builds the whole menu if needed. The returned action belongs to that menu and
// lives as long as it does.
QAction *PXMapNodeView::createSubnodeItem() { return items().createSubnodeItem; }
QAction *PXMapNodeView::createSubmarkItem() { return items().createSubmarkItem; }
QAction *PXMapNodeView::imageItem() { return items().imageItem; }
QAction *PXMapNodeView::phonePhotoItem() { return items().phonePhotoItem; }
QAction *PXMapNodeView::cameraPhotoItem() { return items().cameraPhotoItem; }
QAction *PXMapNodeView::clockRotateImageItem() { return items().clockRotateImageItem; }
QAction *PXMapNodeView::anticlockRotateImageItem() { return items().anticlockRotateImageItem; }
QAction *PXMapNodeView::createSubmapItem() { return items().createSubmapItem; }
QAction *PXMapNodeView::makeItem() { return items().makeItem; }
QAction *PXMapNodeView::addItem() { return items().addItem; }
QAction *PXMapNodeView::openItem() { return items().openItem; }
QAction *PXMapNodeView::hideAllChildItem() { return items().hideAllChildItem; }
QAction *PXMapNodeView::showAllChildItem() { return items().showAllChildItem; }
QAction *PXMapNodeView::formulaItem() { return items().formulaItem; }
QAction *PXMapNodeView::shotItem() { return items().shotItem; }
QAction *PXMapNodeView::imageCopyItem() { return items().imageCopy; }
QAction *PXMapNodeView::cutItem() { return items().cutItem; }
QAction *PXMapNodeView::copyItem() { return items().copyItem; }
QAction *PXMapNodeView::pasteItem() { return items().pasteItem; }
QAction *PXMapNodeView::deleteItem() { return items().deleteItem; }
QAction *PXMapNodeView::propertyItem() { return items().propertyItem; }
QAction *PXMapNodeView::findLossItem() { return items().findLossItem; }

// ---- opening -----------------------------------------------------------------------------

QMenu *PXMapNodeView::menuForEvent(const ViewEvent &)
{
    // No menu in preview mode; rightMouseDown takes the null as the sign to pass the event on.
    if (m_previewMode)
        return nullptr;
    // The refresh must come before the menu is shown, as it replaces the submenus and deletes the
    // old ones.
    configMenuItemState();
    return menu();
}

void PXMapNodeView::rightMouseDown(const ViewEvent &event)
{
    QMenu *m = menuForEvent(event);
    if (!m) {
        // The canvas's own right-button handling.
        ViewItem::rightMouseDown(event);
        return;
    }
    // The states were just refreshed by menuForEvent, so the popup shows the menu as it is.
    popMenuWithEvent(event);
}

// Shows the menu without refreshing it; the caller sees to that first, through menuForEvent or
// setMoreBtnClicked.
void PXMapNodeView::popMenuWithEvent(const ViewEvent &event)
{
    QMenu *m = menu();
    QPoint global = event.locationInWindow.point().toPoint();
    // The event's position is relative to its window and popup wants screen coordinates. Without a
    // window the position is used unchanged.
    if (event.window)
        global = event.window->mapToGlobal(global);
    m->popup(global);
}

// The refresh uses up the flag, so it is false again on return. Show the reduced menu with
// popMenuWithEvent: going through menuForEvent would refresh once more and bring back the full
// set.
void PXMapNodeView::setMoreBtnClicked(bool clicked)
{
    moreBtnClicked = clicked;
    if (clicked)
        configMenuItemState();
}

// Sets the items for the node's present type, children and mode. Editing leaves cut, copy, paste,
// formula and properties visible; the more-features button hides those and leaves the creating,
// submap, picture and collapse items. The item for recovering lost children is not touched.
void PXMapNodeView::configMenuItemState()
{
    NodeMenuItems &m = items();
    const bool E = m_isEditing;
    const bool M = moreBtnClicked;
    const bool hasChildren = !subNodes.isEmpty();

    m.createSubnodeItem->setEnabled(type != Annotation);
    m.createSubnodeItem->setVisible(!(E || M));
    m.createSubmarkItem->setEnabled(type != Annotation);
    m.createSubmarkItem->setVisible(!E);
    m.createSubmapItem->setEnabled(type < Annotation);
    m.createSubmapItem->setVisible(!E);
    m.makeItem->setVisible(!E);
    m.addItem->setVisible(!E);
    m.openItem->setVisible(!E);
    m.imageItem->setEnabled(type != Annotation);
    m.imageItem->setVisible(!E);
    for (QAction *photo : {m.phonePhotoItem, m.cameraPhotoItem}) {
        photo->setEnabled(type != Annotation);
        photo->setVisible(!E);
    }
    m.clockRotateImageItem->setEnabled(type == Picture);
    m.clockRotateImageItem->setVisible(!(E || M));
    m.anticlockRotateImageItem->setEnabled(type == Picture);
    m.anticlockRotateImageItem->setVisible(!(E || M));
    m.deleteItem->setEnabled(type != Root);
    m.deleteItem->setVisible(!(E || M));
    // The root itself cannot be cut, but while its text is being edited the item is enabled.
    m.cutItem->setEnabled(E || type != Root);
    m.cutItem->setVisible(!M);
    m.copyItem->setVisible(!M);
    m.pasteItem->setEnabled(type < Annotation);
    m.pasteItem->setVisible(!M);
    m.shotItem->setVisible(!(E || M));
    m.hideAllChildItem->setVisible(!E);
    m.showAllChildItem->setVisible(!E);
    m.imageCopy->setVisible(!(E || M));
    m.formulaItem->setEnabled(type != Picture);
    m.formulaItem->setVisible(!M);
    m.propertyItem->setVisible(!M);

    // While editing, the submenus stay as they were last made; most of the items that show them
    // are hidden then.
    if (!E) {
        m.makeItem->setEnabled(type != Picture && hasChildren);
        // The submenus are made anew; the old ones go once detached.
        auto attach = [](QAction *item, std::unique_ptr<QMenu> &slot, QMenu *fresh) {
            // The item is pointed at the new submenu before reset deletes the old one, so it does
            // not refer to a deleted menu in between. A null submenu detaches the item and empties
            // the slot.
            item->setMenu(fresh);
            slot.reset(fresh);
        };
        // The link submenu may list every map of the project: its entries
        // are made when it opens (a menu adds entries in quadratic time).
        const PXMapModelList linkable = linkableMaps(*this);
        QMenu *add = nullptr;
        if (!linkable.isEmpty()) {
            add = new QMenu;
            QPointer<PXMapNodeView> self(this);
            QObject::connect(add, &QMenu::aboutToShow, this, [self, add, linkable] {
                // The submenu can open several times before the next refresh; once filled, it is
                // not filled again.
                if (!self || !add->isEmpty())
                    return;
                std::unique_ptr<QMenu> filled(mapMenu(linkable, self, &PXMapNodeView::addMenuAction));
                const QList<QAction *> entries = filled->actions();
                // The entries belong to the temporary menu that mapMenu returned and would be
                // deleted with it at the end of this block. Giving them the new parent first keeps
                // them and their connections.
                for (QAction *entry : entries)
                    entry->setParent(add);
                add->addActions(entries);
            });
        }
        attach(m.addItem, m.addMenu, add);
        // With no map to link the submenu is null, so the item shows disabled instead of opening
        // an empty list.
        m.addItem->setEnabled(m.addMenu != nullptr);
        attach(m.openItem, m.openMenu, openSubMenu());
        m.openItem->setEnabled(m.openMenu != nullptr);
        attach(m.shotItem, m.exportMenu, exportMenu());
        // The same condition decides whether exportMenu returns a menu, so an enabled item has a
        // submenu to show.
        m.shotItem->setEnabled(hasChildren);
        attach(m.propertyItem, m.propertyMenu, propertyMenu());
    }
    // The reduced set lasts for one refresh; the next ordinary opening shows the full menu.
    moreBtnClicked = false;
}

// ---- submenus -----------------------------------------------------------------------------

namespace {

// Makes a menu with one entry per map, or returns null for an empty list so that callers can
// disable their item. The caller owns the result.
QMenu *mapMenu(const PXMapModelList &maps, PXMapNodeView *node, void (PXMapNodeView::*action)(QAction *))
{
    if (maps.isEmpty())
        return nullptr;
    auto *menu = new QMenu;
    QPointer<PXMapNodeView> self(node);
    for (const PXMapModelPtr &map : maps) {
        QAction *item = menu->addAction(mapItemIcon(), map ? map->name() : QString());
        // The map travels in the action's data, and the action is what the target method receives.
        // A null map gives an entry without a name.
        item->setData(QVariant::fromValue(map));
        // Opening a sub-map only looks; linking one is an edit.
        const bool edits = action == &PXMapNodeView::addMenuAction;
        QObject::connect(item, &QAction::triggered, node, [self, item, action, edits] {
            if (self && !(edits && PXStore::refuseEdit()))
                ((*self).*action)(item);
        });
    }
    return menu;
}

} // namespace

// Lists the maps the node contains. Null, without a model or without such maps, disables the open
// item.
QMenu *PXMapNodeView::openSubMenu()
{
    if (!nodeModel)
        return nullptr;
    return mapMenu(nodeModel->contentMapModels(), this, &PXMapNodeView::openMenuAction);
}

namespace {

// The maps of the node's project that the node may link.
PXMapModelList linkableMaps(const PXMapNodeView &node)
{
    // Annotations and the types after them link no maps. Each missing link on the way from node to
    // project folder also ends in an empty list, since dynamic_cast of null gives null.
    if (node.type >= PXMapNode::Annotation || !node.nodeModel)
        return {};
    const PXMapModelPtr map = node.nodeModel->mapModel();
    const auto project = map ? map->workSpaceModel() : nullptr;
    const PXMapModelPtr rootFolder = project ? project->rootFileModel() : nullptr;
    auto *folder = dynamic_cast<PXMapSqliteModel *>(rootFolder.get());
    return folder ? folder->searchFitContentMapForNodeModel(node.nodeModel) : PXMapModelList();
}

} // namespace

// Makes the entries at once, unlike the submenu attached in configMenuItemState, which waits until
// it opens. The caller owns the menu, and it is null when nothing can be linked.
QMenu *PXMapNodeView::addSubMenu()
{
    return mapMenu(linkableMaps(*this), this, &PXMapNodeView::addMenuAction);
}

// Offers the subtree as a file or as an image, and returns null for a node without children.
// Neither entry asks refuseEdit, so export also works on a store that takes no edits.
QMenu *PXMapNodeView::exportMenu()
{
    if (subNodes.isEmpty())
        return nullptr;
    auto *menu = new QMenu;
    QPointer<PXMapNodeView> self(this);
    QObject::connect(menu->addAction(title("Export_As_File", "PXLocalize1_2")), &QAction::triggered, this, [self] {
        if (self)
            self->exportCommand();
    });
    QObject::connect(menu->addAction(title("Export_As_Image", "PXLocalize1_2")), &QAction::triggered, this, [self] {
        if (!self)
            return;
        if (subtreeImageHandler())
            subtreeImageHandler()(*self, SubtreeImage::AreaShot);
        else
            qCInfo(lcNode) << "subtree picture command without a handler: areaShot";
    });
    return menu;
}

// This one is not null for any node, so the item's enabled state is not adjusted after attaching
// it.
QMenu *PXMapNodeView::propertyMenu()
{
    auto *menu = new QMenu;
    QPointer<PXMapNodeView> self(this);
    QObject::connect(menu->addAction(title("Expand/Collapse Right Toolbar", "PXLocalize1_4.string")),
                     &QAction::triggered, this, [self] {
                         if (self)
                             self->changeRightMenuState();
                     });
    return menu;
}

// Looks for lost children in the stored map. When some are found the canvas is loaded again to
// show them; without a stored map, or with nothing found, the user gets the message instead.
void PXMapNodeView::findLossNode()
{
    const PXMapModelPtr map = nodeModel ? nodeModel->mapModel() : nullptr;
    auto *stored = dynamic_cast<PXMapSqliteModel *>(map.get());
    if (stored && stored->findLossNodeModelForRootNode(nodeModel)) {
        // The undo manager is detached before the reload, so it is no longer tied to the map when
        // the canvas loads it with the recovered nodes.
        map->setUndoManager(nullptr);
        if (NodeCanvas *c = canvas())
            c->loadDataWithMapModel(map, 0);
        return;
    }
    infoAlertWithTitle(title("recover_lost_node_no", "PXLocalize1_6", "No missing child node"));
}
