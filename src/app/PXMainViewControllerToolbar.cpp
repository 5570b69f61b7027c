// The top bar: set-up, hover tips, the layout description, the first-use
// guide, and the window commands the controller handles before handing them
// to the canvas or the file-command controller.
#include "app/PXMainViewController.h"

#include "app/PXMainViewControllerPrivate.h"
#include "common/PXAnalytics.h"
#include "common/widgets/PXPopBtn.h"
#include "common/widgets/PanelShadow.h"
#include "common/widgets/PXUtil.h"
#include "mapview/nodebase/PXMapNode.h"
#include "platform/UserDefaults.h"
#include "projects/PXMainControllerEvent.h"

#include <QAction>
#include <QBuffer>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QBoxLayout>
#include <QSaveFile>
#include <QScrollArea>
#include <QUrl>

using namespace MainWindowUi;

namespace {

// The row of buttons that report hover to this controller as their delegate. A button left out of
// the list gets no delegate from configNaviToolBar, so its tip text would not be shown through the
// hover callbacks below.
QList<PXAutoPopBtn *> tipButtons(const PXMainViewController *c)
{
    return {c->addFileBtn,    c->addGroupBtn,     c->backColorPickBtn, c->textColorPickBtn, c->screenShotBtn,
            c->printBtn,      c->shareBtn,        c->iCloudUploadBtn,  c->iCloudDownloadBtn, c->helpBtn,
            c->feedbackBtn,   c->undoBtn,         c->redoBtn,          c->rateUsBtn};
}

// Stores both pictures on the button, then picks the icon from the enabled state at the moment of
// the call. The function itself does not follow later changes of that state.
void setButtonImages(PXAutoPopBtn *b, const QString &enabled, const QString &disabled)
{
    b->setDefaultImage(image(enabled));
    b->setDisableImage(image(disabled));
    b->setIcon(b->isEnabled() ? b->defaultImage() : b->disableImage());
}

} // namespace

// Dresses and wires the widgets that buildView made, so it must run after it; the pointers are
// used unchecked. Run it once per window: the connections go to lambdas, which Qt cannot recognise
// as duplicates, so a second run would make one click act twice.
void PXMainViewController::configNaviToolBar()
{
    // 1. Preview banner.
    setBackground(cloudProView, QColor(0, 0, 0, 102));
    // The #cloudProView selector relies on the object name given in buildTopBar and keeps the rule
    // off the label inside. The opacity 0.4 is the alpha 102 of the line above (0.4 * 255 = 102).
    cloudProView->setStyleSheet(QStringLiteral("#cloudProView { background: rgba(0,0,0,0.4); border-radius: 4px; }"));
    cloudProView->hide();
    subTitleLabel->setStyleSheet(QStringLiteral("color: white;"));
    subTitleLabel->setText(L(QStringLiteral("CloudFileReadOnly"), QStringLiteral("PXLocalize1_6"),
                             QStringLiteral("Preview mode: read-only, not editable")));

    // 2. New-map split button.
    createPopBtn->setContentImage(image(QStringLiteral("edit_add_diagram")), image(QStringLiteral("edit_add_more_diagram")));
    createPopBtn->addContentBtnAction([this]() { addNewMap(); });
    createPopBtn->addPopBtnAction([this]() { pickSkinModeAction(); });

    // 3. Colour swatches.
    for (QWidget *swatch : {textColorView, backColorView})
        swatch->setStyleSheet(QStringLiteral("background: black; border: 1px solid black;"));

    // 4. Gradients of both bars are painted by the bars themselves.

    // 5. Zoom-in starts disabled; font controls and the tab strip's background.
    zoomInBtn->setEnabled(false);
    setFontControl();
    setBackground(labelBar, grey(240));

    // 6. Delegate of the fourteen buttons, in order.
    for (PXAutoPopBtn *b : tipButtons(this))
        b->setDelegate(this);

    // 7. Tip texts.
    addFileBtn->setSignText(L(QStringLiteral("Create vertical map"), QStringLiteral("PXLocalize1_2")));
    // The tip text has a second reader: the overflow menu of fitTopBar titles a collapsed button
    // with signText(). A button of this kind without a text would stand there as a bare icon.
    addGroupBtn->setSignText(L(QStringLiteral("Create a new folder"), QStringLiteral("PXLocalize")));
    backColorPickBtn->setSignText(L(QStringLiteral("Revise_background_colors"), QStringLiteral("PXLocalize")));
    textColorPickBtn->setSignText(L(QStringLiteral("Revise_font_color"), QStringLiteral("PXLocalize")));
    iCloudDownloadBtn->setSignText(L(QStringLiteral("plexora.download from cloud"), QStringLiteral("PXLocalize1_5"),
                                     QStringLiteral("Download from Cloud")));
    iCloudUploadBtn->setSignText(L(QStringLiteral("plexora.upload to cloud"), QStringLiteral("PXLocalize1_5"),
                                   QStringLiteral("Upload to Cloud")));
    screenShotBtn->setSignText(L(QStringLiteral("Screenshots"), QStringLiteral("PXLocalize")));
    printBtn->setSignText(L(QStringLiteral("gallery.print"), QStringLiteral("PXLocalize")));
    shareBtn->setSignText(L(QStringLiteral("PXshare"), QStringLiteral("Localize")));
    undoBtn->setSignText(L(QStringLiteral("undo_"), QStringLiteral("PXLocalize")));
    redoBtn->setSignText(L(QStringLiteral("redo"), QStringLiteral("PXLocalize")));
    feedbackBtn->setSignText(L(QStringLiteral("PXFeedback"), QStringLiteral("Localize")));
    helpBtn->setSignText(L(QStringLiteral("plexora.useage helps"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Help")));
    rateUsBtn->setSignText(SettingsLocalizeUtil::localizedStringForKey(QStringLiteral("setting.comment"),
                                                                       QStringLiteral("Rate Us")));

    // Images of the other buttons (resources we author).
    setButtonImages(addFileBtn, QStringLiteral("edit_add_map"), QStringLiteral("edit_add_map"));
    // Here the same picture serves both states, so disabling such a button does not change which
    // picture is used.
    setButtonImages(addGroupBtn, QStringLiteral("edit_add_folder"), QStringLiteral("edit_add_folder"));
    setButtonImages(textColorPickBtn, QStringLiteral("edit_font_color"), QStringLiteral("edit_font_color"));
    setButtonImages(backColorPickBtn, QStringLiteral("edit_back_color"), QStringLiteral("edit_back_color"));
    setButtonImages(screenShotBtn, QStringLiteral("edit_screenshot"), QStringLiteral("edit_screenshot"));
    setButtonImages(printBtn, QStringLiteral("edit_print"), QStringLiteral("edit_print"));
    setButtonImages(shareBtn, QStringLiteral("edit_share"), QStringLiteral("edit_share"));
    setButtonImages(iCloudUploadBtn, QStringLiteral("edit_upload"), QStringLiteral("edit_upload"));
    setButtonImages(iCloudDownloadBtn, QStringLiteral("edit_download"), QStringLiteral("edit_download"));
    setButtonImages(feedbackBtn, QStringLiteral("edit_feedback"), QStringLiteral("edit_feedback"));
    setButtonImages(helpBtn, QStringLiteral("edit_help"), QStringLiteral("edit_help"));
    setButtonImages(rateUsBtn, QStringLiteral("edit_rate"), QStringLiteral("edit_rate"));

    // 8. Undo and redo images by state.
    setButtonImages(undoBtn, QStringLiteral("edit_back"), QStringLiteral("edit_back_disabled"));
    // Unlike the buttons above, undo and redo get a separate disabled picture, because their state
    // changes with the editing history.
    setButtonImages(redoBtn, QStringLiteral("edit_forward"), QStringLiteral("edit_forward_disabled"));

    // 9. Right-panel tabs.
    segmentControl->setAppearItemTest(true);
    // The order of the titles fixes the tab numbers: 0 node settings, 1 skins, 2 search, 3 cloud.
    // The picture names below follow the same order, and selectRightTab(0) and selectRightTab(3)
    // count on it.
    segmentControl->setItemTestArr({L(QStringLiteral("nodeSettings"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Node settings")),
                                    L(QStringLiteral("skinSelection"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Skin selection")),
                                    L(QStringLiteral("globalSearch"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Global search")),
                                    L(QStringLiteral("cloudLogin"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Cloud login"))});
    QVariantList items, highlighted;
    // Builds two picture names per tab: "font" gives tab_font_default for the normal state and
    // tab_font_pressed for the highlighted one. Both lists must stay as long as the title list and
    // in step with it.
    for (const char *n : {"font", "skin", "search", "cloud"}) {
        items << QVariant::fromValue(image(QStringLiteral("tab_%1_default").arg(QLatin1String(n))));
        highlighted << QVariant::fromValue(image(QStringLiteral("tab_%1_pressed").arg(QLatin1String(n))));
    }
    segmentControl->setTineColor(QColor(Qt::transparent));
    segmentControl->setItems(items);
    segmentControl->setHighLightItems(highlighted);
    segmentControl->setEnableNoneSelected(true);
    // The first tab is chosen before the delegate is set, so on the first run this selection
    // cannot call back into the controller while it is still being set up.
    segmentControl->setSelectedIndex(0);
    segmentControl->setDelegate(this);

    // 10. Red marks.
    feedbackBtn->setMarked(!UserDefaults::standard().boolForKey(QStringLiteral("questionnaireMark")));
    // The mark is the opposite of the stored flag: it shows while HelpMark reads false and goes
    // once the flag is stored as true and this is evaluated again.
    helpBtn->setMarked(!UserDefaults::standard().boolForKey(QStringLiteral("HelpMark")));

    // 11. The search's "No Result" label, hidden until a search finds nothing.
    noResultLabel->hide();
    noResultLabel->setText(L(QStringLiteral("No Result"), QStringLiteral("PXLocalize1_4_5"), QStringLiteral("No Result")));

    // 12. Discussion-group button.
    const QStringList languages = preferredLanguages();
    // Only the first preferred language counts: "zh-Hans-CN" passes, while a list of "en-US",
    // "zh-Hans-CN" does not. The empty check must come first, as first() may not be called on an
    // empty list.
    if (!languages.isEmpty() && languages.first().contains(QLatin1String("zh-Hans"))) {
        qqSignBtn->setStyleSheet(QStringLiteral("QPushButton { background: rgba(254,102,85,0.2); border-radius: 2px; "
                                                "color: rgb(69,69,69); padding: 2px 6px; }"));
        const QVariantMap info = UserDefaults::standard().dictionaryForKey(QStringLiteral("qqInfo"));
        // A stored qqInfo dictionary wins, even if it lacks qqString, in which case the title is
        // made from an empty text. The support.groupNumber setting is used when no dictionary was
        // stored.
        if (UserDefaults::standard().contains(QStringLiteral("qqInfo")))
            qqSignBtn->setText(qqTitle(info.value(QStringLiteral("qqString")).toString()));
        else
            qqSignBtn->setText(qqTitle(UserDefaults::standard().stringForKey(QStringLiteral("support.groupNumber"))));
        // Called after the title has been filled from the stored settings, so the button already
        // has a text whatever this call brings.
        getqqNum();
    } else {
        // Both are hidden without the collapsedByWidth mark. The give-back pass of fitTopBar shows
        // marked widgets alone, so a wider window does not bring these two back.
        qqSignBtn->hide();
        redDot->hide();
    }

    // Wiring of the bar's buttons.
    connect(addFileBtn, &QAbstractButton::clicked, this, [this]() { createNewFile(); });
    // With this as the context object, the connections end when the controller is destroyed. The
    // lambdas also drop the checked argument of clicked().
    connect(addGroupBtn, &QAbstractButton::clicked, this, [this]() { createNewGroup(); });
    connect(screenShotBtn, &QAbstractButton::clicked, this, [this]() { viewShot(); });
    connect(shareBtn, &QAbstractButton::clicked, this, [this]() { shareAct(); });
    connect(iCloudUploadBtn, &QAbstractButton::clicked, this, [this]() { iCloudUploadAction(); });
    connect(iCloudDownloadBtn, &QAbstractButton::clicked, this, [this]() { iCloudDownloadAction(); });
    connect(undoBtn, &QAbstractButton::clicked, this, [this]() { undoBtnAction(undoBtn); });
    connect(redoBtn, &QAbstractButton::clicked, this, [this]() { redoBtnAction(redoBtn); });
    connect(feedbackBtn, &QAbstractButton::clicked, this, [this]() { feedBackAction(); });
    connect(helpBtn, &QAbstractButton::clicked, this, [this]() { help(); });
    connect(rateUsBtn, &QAbstractButton::clicked, this, [this]() { rateUsAction(); });
    connect(qqSignBtn, &QAbstractButton::clicked, this, [this]() { popQRCode(); });
    // The colour buttons open the format tab at their colour well, the
    // account button the cloud tab.
    connect(textColorPickBtn, &QAbstractButton::clicked, this, [this]() { showFormatTabAtWell(textColorPick); });
    connect(backColorPickBtn, &QAbstractButton::clicked, this, [this]() { showFormatTabAtWell(backgroundColorPick); });
    connect(userInofBtn, &QAbstractButton::clicked, this, [this]() { selectRightTab(3); });
    connect(zoomInBtn, &QAbstractButton::clicked, this, [this]() { zoomIn(); });
    connect(zoomOutBtn, &QAbstractButton::clicked, this, [this]() { zoomOut(); });
    connect(previousFileBtn, &QAbstractButton::clicked, this, [this]() { previousFile(); });
    connect(nextFileBtn, &QAbstractButton::clicked, this, [this]() { nextFile(); });
    connect(leftMenuHideBtn, &QAbstractButton::clicked, this, [this]() { hideLeftMeunAction(); });
    connect(rightMenuHideBtn, &QAbstractButton::clicked, this, [this]() { hideRightMenuAction(); });
    undoBtn->setEnabled(false);
    redoBtn->setEnabled(false);
}

void PXMainViewController::configToolView()
{
    // The selector names the panel set up in buildCentre, so the white background and the round
    // corners do not spread to the zoom buttons inside it.
    toolView->setStyleSheet(QStringLiteral("#toolView { background: white; border-radius: 5px; }"));
    // The shadow is drawn beneath the panel from a kept image: the canvas
    // under it repaints at every frame of its animations.
    PanelShadow::attach(toolView, QColor(0, 0, 0, 77), QPointF(0, 1) /* (0, -1) in y-up */, 4);
}

// Delegate call of a tip button when the mouse enters. The text is set first because the lines
// below use signLabel without a null check, so the label must exist by the time
// configSignLabelWithText returns.
void PXMainViewController::buttonMouseDidEnteredWithEvent(PXAutoPopBtn *button, QEvent *)
{
    configSignLabelWithText(button->signText());
    // 5 below the button, its left edge at the button's middle.
    const QPoint buttonTopLeft = button->mapTo(this, QPoint(0, 0));
    // The position is in this view's coordinates, which is why mapTo(this) was used. A 30 by 30
    // button at (100, 11) puts the tip at x = 100 + 15 = 115 and y = 11 + 30 + 5 = 46.
    signLabel->move(buttonTopLeft.x() + button->width() / 2, buttonTopLeft.y() + button->height() + 5);
    signLabel->setStyleSheet(QStringLiteral("background: white; color: black;"));
    signLabel->show();
    // Raised above its sibling widgets, since the tip hangs below the bar and would otherwise be
    // covered by the panes there.
    signLabel->raise();
}

// The check covers a mouse that leaves before a tip label has been made. The label is hidden and
// kept for the next hover.
void PXMainViewController::buttonMouseDidExitedWithEvent(PXAutoPopBtn *, QEvent *)
{
    if (signLabel)
        signLabel->hide();
}

// Shows the description of the layout picked in layoutSegment. The segment index is used directly
// as the row of the table, so the rows must keep the order of the segment's items.
void PXMainViewController::configSignLabelTitle()
{
    // Each row holds the text key and the English fallback. The three escaped bytes are the UTF-8
    // form of a full-width colon, hence fromUtf8 below. The last escape ends at the "t" of "to"; a
    // hex digit in that place would be read as part of it.
    static const char *const keys[4][2] = {
        {"plexora.mind map desc vertical one",
         "Knowledge structure map: to sort out studying notes and build up a knowledge system"},
        {"plexora.mind map desc vertical two", "Organization chart\xEF\xBC\x9Ato describe the organization structure and framework"},
        {"plexora.mind map desc classical", "Classical mind map : for brainstorming and divergent thinking"},
        {"plexora.mind map desc horizontal", "Landscape mind map: to integrate and deduct knowledge"}};
    // An index outside 0 to 3, such as -1 for no selection, leaves the label with its former text.
    const qint64 i = layoutSegment->selectedIndex();
    if (i < 0 || i > 3)
        return;
    layoutSignLabel->setText(L(QString::fromUtf8(keys[i][0]), QStringLiteral("PXLocalize1_6"), QString::fromUtf8(keys[i][1])));
}

// Starts the guide at its move step on the root node, unless the canvas reports that the root
// already has its share button shown. Without a root the test is passed over and the canvas is
// handed a null node.
void PXMainViewController::startUserGuide()
{
    PXMapNode *root = m_mapView->rootNode();
    if (root && m_mapView->hasShowShareBtn(root))
        return;
    m_mapView->startUserGuideAtMoveStepWithNode(root);
}

void PXMainViewController::zoomOut()
{
    m_mapView->zoomOut();
}

void PXMainViewController::zoomIn()
{
    m_mapView->zoomIn();
}

// Goes straight to the file-command controller, as nextFile does, without the active-window test
// that createNewFile and createNewGroup make.
void PXMainViewController::previousFile()
{
    m_mainEvent->previousFile();
}

void PXMainViewController::nextFile()
{
    m_mainEvent->nextFile();
}

void PXMainViewController::shareAct()
{
    m_mainEvent->share(shareBtn);
}

// Takes a picture of the canvas and hands it to saveWithImage. The click is recorded before the
// picture is taken, so the records count presses, not saved files.
void PXMainViewController::viewShot()
{
    PXAnalytics::RecordEvent(QStringLiteral("截图导出-按钮"));
    report(QStringLiteral("项目详情页"), QStringLiteral("点击了截图按钮"));
    // There may be no selected map. The name is then empty and the save panel opens without a
    // suggested file name.
    const PXMapModelPtr map = selectedMapModel();
    const QString name = map ? map->name() : QString();
    // A null picture means there is nothing to save, and the command ends without opening a panel.
    const QImage shot = m_mapView->getLayerShotIsPrint(false);
    if (!shot.isNull())
        saveWithImage(shot, name);
}

// Asks for a path and type, then encodes and writes the picture. The panel does not block: the
// function returns while it is still open, so everything the later steps need is captured in the
// finish lambda.
void PXMainViewController::saveWithImage(const QImage &image, const QString &name)
{
    auto *panel = new QFileDialog(this);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setNameFilters({QStringLiteral("PNG (*.png)"), QStringLiteral("JPEG (*.jpeg *.jpg)")});
    panel->selectNameFilter(QStringLiteral("PNG (*.png)"));
    panel->selectFile(name);
    m_savePanelDialog = panel;
    // The hidden combo box holds the chosen type as text, "PNG" or "JPEG". It is made at the first
    // save and reused, so it has to be set back to PNG for each new panel to agree with the
    // preselected filter.
    if (!imgPopButton) {
        imgPopButton = new QComboBox(this);
        imgPopButton->addItems({QStringLiteral("PNG"), QStringLiteral("JPEG")});
        imgPopButton->hide();
    }
    imgPopButton->setCurrentIndex(0);
    // The first word of the filter is taken as the type: "JPEG (*.jpeg *.jpg)" gives "JPEG". A
    // filter name must therefore begin with the exact text of a combo item, or the selection will
    // not follow it.
    connect(panel, &QFileDialog::filterSelected, this, [this](const QString &filter) {
        imgPopButton->setCurrentText(filter.section(QLatin1Char(' '), 0, 0));
        exportExtentionButtonAction();
    });

    // The callback can run after the window has gone, so it holds a guarded pointer and tests it
    // before use.
    QPointer<PXMainViewController> self(this);
    // The parameter is a reference that may not outlive this call. The copy shares its pixels with
    // the original, so capturing it costs little.
    const QImage picture = image;
    // The one place that writes the file, used by the dialog as well as by the m_savePanel hook.
    // An empty path counts as a cancelled save.
    auto finish = [self, picture](const QString &chosen, const QString &fileType) {
        if (!self || chosen.isEmpty())
            return;
        PXAnalytics::RecordEvent(QStringLiteral("节点导出成图片-成功状态"));
        // Every type other than the exact text "PNG" is written as JPEG.
        const bool png = fileType == QLatin1String("PNG");
        QString path = chosen;
        // The suffix is made to match the format. As PNG, "plan" becomes "plan.png" and "plan.jpg"
        // becomes "plan.jpg.png"; as JPEG, "plan.JPG" stays as it is, because the suffix is
        // compared in lower case.
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (png && suffix != QLatin1String("png"))
            path += QStringLiteral(".png");
        else if (!png && suffix != QLatin1String("jpeg") && suffix != QLatin1String("jpg"))
            path += QStringLiteral(".jpeg");
        // The picture is encoded in memory first, so a failed encoding returns before any file on
        // disk is touched.
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, png ? "png" : "jpeg");
        if (!png)
            writer.setQuality(100);
        // JPEG has no alpha channel, so the picture is converted to an opaque format for it. PNG
        // takes the picture unchanged and keeps its transparency.
        if (!writer.write(png ? picture : picture.convertToFormat(QImage::Format_RGB32)))
            return;
        // QSaveFile writes to a temporary file and puts it in place at commit(). If opening,
        // writing or committing fails, an existing file of that name keeps its content, and the
        // function returns without a message.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
            return;
        // An installed m_reveal receives the full file path. Otherwise the folder is opened, not
        // the picture: /maps/plan.png opens /maps.
        if (self->m_reveal)
            self->m_reveal(path);
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    };
    // With the hook set, the dialog is not opened here. The hook gets the prepared panel and must
    // call finish itself with a path and a type.
    if (m_savePanel) {
        m_savePanel(panel, finish);
        return;
    }
    // The type is read when the panel closes, so the last filter chosen decides. Cancelling gives
    // a result other than Accepted and nothing is written.
    connect(panel, &QFileDialog::finished, this, [self, panel, finish](int result) {
        if (!self || result != QDialog::Accepted || panel->selectedFiles().isEmpty())
            return;
        finish(panel->selectedFiles().first(), self->imgPopButton->currentText());
    });
    panel->open();
}

// Sets the suffix that the dialog adds to a name typed without one. It runs on a change of filter;
// if the user keeps the preselected PNG, the ending is added in saveWithImage instead.
void PXMainViewController::exportExtentionButtonAction()
{
    // The panel's only allowed type becomes the picked item's title.
    if (!m_savePanelDialog || !imgPopButton)
        return;
    const QString type = imgPopButton->currentText();
    m_savePanelDialog->setDefaultSuffix(type == QLatin1String("PNG") ? QStringLiteral("png") : QStringLiteral("jpeg"));
}

// Removes the selected nodes inside one undo group, so that a single undo step covers the whole
// selection.
void PXMainViewController::deleteAction()
{
    report(QStringLiteral("顶部菜单栏或使用快捷键"), QStringLiteral("删除节点"));
    QPointer<PXMainViewController> self(this);
    m_mapView->undoGroupWithBlock([self]() {
        if (!self)
            return;
        // The loop runs over its own copy of the list, so a change of the selection during removal
        // cannot disturb it.
        const QList<PXMapNode *> nodes = self->m_mapView->selectedNodes();
        for (PXMapNode *node : nodes)
            self->m_mapView->removeFromSuperNode(node);
        // Clears the selection inside the same group, so that no removed node stays selected.
        self->m_mapView->setSelectedNodes({});
    });
}

// Does nothing unless this window is the active one. createNewFile, addNewGroupWithName and
// addNewItemWithName have the same guard; addNewMap and mindCreateBtn go straight on.
void PXMainViewController::createNewGroup()
{
    if (!currentWindowIsActiveWindow())
        return;
    m_mainEvent->createNewGroup();
}

void PXMainViewController::createNewFile()
{
    if (!currentWindowIsActiveWindow())
        return;
    m_mainEvent->createNewFile();
}

void PXMainViewController::mindCreateBtn()
{
    m_mainEvent->createNewMindFile();
}

// An action owned by projectViewMenu first resets the list's right-selected row to -1, so the
// import does not act on a row left from an earlier right click. Any other sender, null included,
// leaves that row alone. The test works by the action's parent, so the menu must own its actions.
void PXMainViewController::importFile(QObject *sender)
{
    auto *action = qobject_cast<QAction *>(sender);
    if (action && action->parent() == projectViewMenu)
        m_mainEvent->fileListView()->setRightSelectedIndex(-1);
    m_mainEvent->importFile();
}

// Follows the same rule as importFile: the right-selected row is reset before the command is
// handed on, since the command may read it.
void PXMainViewController::exportFile(QObject *sender)
{
    auto *action = qobject_cast<QAction *>(sender);
    if (action && action->parent() == projectViewMenu)
        m_mainEvent->fileListView()->setRightSelectedIndex(-1);
    m_mainEvent->exportFile();
}

// Carries out the new-file panel. The selected row is made the right-selected one first; with
// nothing selected, a row of -1 is raised to 0, the first row.
void PXMainViewController::createBtnAction()
{
    m_mainEvent->fileListView()->setRightSelectedIndex(qMax(0, m_mainEvent->fileListView()->selectedRow()));
    // The tag is the item data set in buildView: 0 for a map, 1 for a folder. The text of the item
    // plays no part, so translating it is harmless.
    const int tag = fileTypePopBtn->currentData().toInt();
    if (tag == 1)
        addNewGroupWithName(fileNameField->text(), 0);
    else if (tag == 0)
        addNewItemWithName(fileNameField->text(), 0, 0, 0);
    // The panel is closed with 1, which is QDialog::Accepted; cancelBtnAction uses 0, Rejected. If
    // addFilePanel is not a dialog, the cast gives null and nothing is closed.
    if (auto *panel = qobject_cast<QDialog *>(addFilePanel))
        panel->done(1);
}

void PXMainViewController::cancelBtnAction()
{
    if (auto *panel = qobject_cast<QDialog *>(addFilePanel))
        panel->done(0);
}

void PXMainViewController::addNewMap()
{
    PXAnalytics::RecordEvent(QStringLiteral("创建新文件-按钮"));
    m_mainEvent->addNewMap();
}


// The event is recorded after the guard, so a command refused in an inactive window is not
// counted.
void PXMainViewController::addNewGroupWithName(const QString &name, int layoutType)
{
    if (!currentWindowIsActiveWindow())
        return;
    PXAnalytics::RecordEvent(QStringLiteral("新建文件夹-按钮"));
    m_mainEvent->addNewGroupWithName(name, layoutType);
}

void PXMainViewController::addNewItemWithName(const QString &name, int layoutType, int skin, int lineType)
{
    if (!currentWindowIsActiveWindow())
        return;
    m_mainEvent->addNewItemWithName(name, layoutType, skin, lineType);
}


// Calls the delegate method by hand after moving the highlight, so the panel switch does not
// depend on setSelectedIndex calling back.
void PXMainViewController::selectRightTab(qint64 index)
{
    segmentControl->setSelectedIndex(index);
    segmentControlDidSelectedSegment(segmentControl, index);
}

// Opens the format tab, then brings the given colour well into view. The tab comes first so that
// the well is on a shown panel before it is scrolled to. With a null well only the tab changes.
void PXMainViewController::showFormatTabAtWell(PXColorPickView *well)
{
    selectRightTab(0);
    if (!well)
        return;
    // Climbs from the well to its nearest enclosing scroll area and stops there. If there is none,
    // the loop ends at the top of the widget tree and nothing is scrolled.
    for (QWidget *w = well->parentWidget(); w; w = w->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            scroll->ensureWidgetVisible(well);
            break;
        }
    // With a node to colour, the well's colour panel opens as a press on
    // the well would open it.
    if (well->enable())
        didSelectedColorPickView(well);
}

// ---- the top bar at narrow widths ----------------------------------------------

namespace {
// Marks a widget that fitTopBar hid for lack of width. The mark sets it apart from widgets hidden
// for another reason, which must not come back when the window grows.
const char *const kCollapsedProperty = "collapsedByWidth";
} // namespace

// A colour button goes with its swatch and the group button with its red dot, so no half of a pair
// is left behind. Buttons not listed, such as undo, redo and help, stay in the bar at every width.
QList<QList<QWidget *>> PXMainViewController::topBarCollapseOrder() const
{
    // The first group leaves the bar first; each group goes as a whole.
    return {{qqSignBtn, redDot}, {rateUsBtn}, {feedbackBtn}, {shareBtn}, {screenShotBtn}, {printBtn},
            {iCloudDownloadBtn}, {iCloudUploadBtn}, {backColorPickBtn, backColorView},
            {textColorPickBtn, textColorView}, {previousFileBtn, nextFileBtn}, {addGroupBtn}, {addFileBtn}};
}

// Fits the bar to the window's width in two passes: collapsed groups return while there is room,
// then groups leave until the rest fits. It can be run again at any width, as the state lives in
// the marks on the widgets. Without a box layout on the bar it does nothing.
void PXMainViewController::fitTopBar()
{
    auto *row = qobject_cast<QBoxLayout *>(normalNaviView ? normalNaviView->layout() : nullptr);
    if (!row)
        return;
    if (!m_topBarMoreBtn) {
        // The buttons that leave a narrow bar stay reachable in this menu.
        m_topBarMoreBtn = new QPushButton(normalNaviView);
        m_topBarMoreBtn->setObjectName(QStringLiteral("topBarMoreBtn"));
        m_topBarMoreBtn->setFlat(true);
        m_topBarMoreBtn->setFixedSize(28, 28);
        m_topBarMoreBtn->setText(QStringLiteral("\u00BB"));
        m_topBarMoreBtn->setFocusPolicy(Qt::NoFocus);
        m_topBarMoreBtn->hide();
        // The item just before the segment is the 8-pixel space added in buildTopBar. Inserting at
        // its index puts the button between the account button and that space, so a change of the
        // row's order there must be matched here.
        row->insertWidget(row->indexOf(segmentControl) - 1, m_topBarMoreBtn);
        connect(m_topBarMoreBtn, &QAbstractButton::clicked, this, [this]() {
            // The menu is built anew at each click, so it lists what is collapsed at that moment.
            // It deletes itself when closed.
            auto *menu = new QMenu(this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            for (const QList<QWidget *> &group : topBarCollapseOrder())
                for (QWidget *w : group) {
                    // The swatches and the red dot are not buttons, so they get no entry although
                    // they carry the mark.
                    auto *button = qobject_cast<QAbstractButton *>(w);
                    if (!button || !button->property(kCollapsedProperty).toBool())
                        continue;
                    const auto *tipped = qobject_cast<PXAutoPopBtn *>(button);
                    QAction *a = menu->addAction(button->icon(), tipped ? tipped->signText() : button->text());
                    // Clicking the hidden button runs its usual handlers, so the menu needs no
                    // wiring of its own. click() does nothing on a disabled button.
                    connect(a, &QAction::triggered, button, [button]() { button->click(); });
                }
            menu->popup(m_topBarMoreBtn->mapToGlobal(QPoint(0, m_topBarMoreBtn->height())));
        });
    }
    // The bar spans the window's view (its own width may not follow yet).
    const int room = width();
    const QList<QList<QWidget *>> order = topBarCollapseOrder();
    // Asked anew at every step, because a box layout leaves hidden widgets out of its minimum
    // width and each hide or show changes the sum.
    auto needed = [row]() { return row->minimumSize().width(); };
    auto collapsed = [](QWidget *w) { return w->property(kCollapsedProperty).toBool(); };
    // Give back room first, last gone first back, while the bar holds it.
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        bool any = false;
        for (QWidget *w : *it)
            any = any || collapsed(w);
        if (!any)
            continue;
        // The width the group would take back: two marked widgets with a hint of 28 each and a
        // spacing of 4 need 2 * (28 + 4) = 64.
        int extra = 0;
        for (QWidget *w : *it)
            if (collapsed(w))
                extra += w->sizeHint().width() + row->spacing();
        // Keeps room for the overflow button when it is not yet counted in the row: 28 plus the
        // spacing of 4 makes 32. isVisibleTo gives the right answer even while the bar itself is
        // hidden.
        const int moreWidth = m_topBarMoreBtn->isVisibleTo(normalNaviView) ? 0 : m_topBarMoreBtn->width() + row->spacing();
        // Stops at the first group that does not fit. Going on would let a narrower group return
        // ahead of its turn and break the collapse order.
        if (needed() + extra + moreWidth > room)
            break;
        for (QWidget *w : *it)
            if (collapsed(w)) {
                w->setProperty(kCollapsedProperty, false);
                w->show();
            }
    }
    // The overflow button is settled before the second pass, since its own width counts in
    // needed().
    bool anyCollapsed = false;
    for (const QList<QWidget *> &group : order)
        for (QWidget *w : group)
            anyCollapsed = anyCollapsed || collapsed(w);
    m_topBarMoreBtn->setVisible(anyCollapsed);
    // Then take away what does not fit.
    for (const QList<QWidget *> &group : order) {
        // With room for 900 and 950 needed, a first group that takes 90 leaves 860; the overflow
        // button adds 32, making 892, and the loop stops before the next group.
        if (needed() <= room)
            break;
        // Widgets that are already hidden are neither marked nor touched, so the give-back pass
        // will not show them by mistake.
        for (QWidget *w : group)
            if (w->isVisibleTo(normalNaviView)) {
                w->setProperty(kCollapsedProperty, true);
                w->hide();
            }
        m_topBarMoreBtn->show();
    }
}
