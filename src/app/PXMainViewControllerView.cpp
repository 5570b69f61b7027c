// The view tree of the project window, in place of an interface file: top
// bars, left pane (header, file search, files and trash split), centre (tab
// bar, canvas, floating tools, formula palette), right panel with its four
// tabs, and the main split view.
#include "app/PXMainViewController.h"

#include "common/widgets/SmallViews.h"
#include "app/PXMainViewControllerPrivate.h"
#include "common/widgets/PXPopBtn.h"
#include "formulawidgets/assist/PXLatexNewView.h"
#include "common/grid/DWGridView.h"
#include "projects/PXColorPickView.h"
#include "projects/PXLabelBar.h"
#include "projects/PXMainControllerEvent.h"

#include <QComboBox>
#include <QDialog>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace MainWindowUi;

namespace {

// The top bars: a gradient from (215, 213, 215) at the bottom to
// (237, 235, 237) at the top, over a line of (200, 198, 200).
PXGradientView *gradientBar(QWidget *parent)
{
    auto *bar = new PXGradientView(QColor(215, 213, 215), QColor(237, 235, 237), parent);
    bar->lineColor = QColor(200, 198, 200);
    return bar;
}

// Makes a square icon button. The icon is 8 smaller than the button, leaving 4 on each side: 28
// gives 20, and 20 gives 12.
QPushButton *flatButton(QWidget *parent, const QString &name, const QString &iconName, int size = 28)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setFixedSize(size, size);
    b->setIcon(image(iconName));
    b->setIconSize(QSize(size - 8, size - 8));
    // Without a focus policy a click leaves the keyboard focus where it was, so using the bar does
    // not take the keys away from the canvas or a text field.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// A plain named container. The name matters: style sheets such as the one for #toolView select by
// it.
QWidget *box(QWidget *parent, const QString &name)
{
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    return w;
}

} // namespace

// Builds the whole widget tree. m_mapView must exist by now, because buildCentre takes the canvas
// widget from it. The functions that set up and wire the widgets use the pointers filled here, so
// they have to come later.
void PXMainViewController::buildView()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    buildTopBar();
    root->addWidget(topNaviView);

    // With a stretch of 1 the split takes the height left under the bar, which has a fixed height
    // of its own.
    splitView = new PXSplitView(Qt::Horizontal, this);
    splitView->setObjectName(QStringLiteral("splitView"));
    root->addWidget(splitView, 1);
    buildLeftPane();
    buildCentre();
    buildRightPanel();
    // The order of adding gives the panes their indexes: 0 left, 1 centre, 2 right. The stretch
    // factors and sizes below refer to them. Adding a pane also makes the split its parent.
    splitView->addWidget(leftListView);
    splitView->addWidget(centerView);
    splitView->addWidget(resultListBackView);
    splitView->setStretchFactor(0, 0);
    // Only the centre stretches: when the window becomes 200 wider, the canvas gets the 200 and
    // the side panes keep their width, as far as their limits allow.
    splitView->setStretchFactor(1, 1);
    splitView->setStretchFactor(2, 0);
    // These are starting sizes. The split spreads the real width over the panes, so the 600 of the
    // centre is a share and not a fixed width.
    splitView->setSizes({kLeftPaneWidth, 600, kRightPaneWidth});

    // The new-file panel: no operation shows it.
    auto *panel = new QDialog(this);
    panel->setObjectName(QStringLiteral("addFilePanel"));
    // The member is not typed as a dialog, so createBtnAction and cancelBtnAction cast it back
    // before closing it.
    addFilePanel = panel;
    auto *pl = new QVBoxLayout(panel);
    fileNameField = new QLineEdit(panel);
    fileNameField->setObjectName(QStringLiteral("fileNameField"));
    fileTypePopBtn = new QComboBox(panel);
    // The number behind the text is the tag that createBtnAction reads: 0 makes a map and the 1 of
    // the next item a folder. The two places must agree.
    fileTypePopBtn->addItem(L(QStringLiteral("Create map"), QStringLiteral("PXLocalize1_2")), 0);
    fileTypePopBtn->addItem(L(QStringLiteral("Create a new folder"), QStringLiteral("PXLocalize")), 1);
    createBtn = new QPushButton(L(QStringLiteral("create"), QStringLiteral("PXLocalize"), QStringLiteral("Create")), panel);
    auto *cancel = new QPushButton(L(QStringLiteral("cancel"), QStringLiteral("PXLocalize"), QStringLiteral("Cancel")), panel);
    pl->addWidget(fileNameField);
    pl->addWidget(fileTypePopBtn);
    auto *row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(createBtn);
    pl->addLayout(row);
    connect(createBtn, &QPushButton::clicked, this, [this]() { createBtnAction(); });
    connect(cancel, &QPushButton::clicked, this, [this]() { cancelBtnAction(); });
}

// Makes the top bar with its two contents, the normal row and the preview row. Pictures, tips and
// most connections are left to configNaviToolBar; this function settles the widgets, their names,
// sizes and order.
void PXMainViewController::buildTopBar()
{
    auto *bar = gradientBar(this);
    bar->setObjectName(QStringLiteral("topNaviView"));
    bar->setFixedHeight(52);
    topNaviView = bar;
    auto *stack = new QHBoxLayout(bar);
    stack->setContentsMargins(0, 0, 0, 0);

    // Both rows sit side by side in one layout and neither is hidden here. For one of them to fill
    // the bar, the other has to be hidden.
    normalNaviView = box(bar, QStringLiteral("normalNaviView"));
    auto *preview = gradientBar(bar);
    preview->setObjectName(QStringLiteral("previewNaviView"));
    previewNaviView = preview;
    stack->addWidget(normalNaviView);
    stack->addWidget(previewNaviView);

    auto *h = new QHBoxLayout(normalNaviView);
    h->setContentsMargins(10, 4, 10, 4);
    // fitTopBar reads this spacing back from the layout when it works out how much room a group
    // needs, so it can be changed here without a change there.
    h->setSpacing(4);
    // Makes a button that can show a hover tip, still without picture, text or delegate. A new one
    // also needs an entry in tipButtons, a tip text and its images in configNaviToolBar.
    auto autoBtn = [&](const QString &name) {
        auto *b = new PXAutoPopBtn(normalNaviView);
        b->setObjectName(name);
        b->setFixedSize(30, 30);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    leftMenuHideBtn = flatButton(normalNaviView, QStringLiteral("leftMenuHideBtn"), QStringLiteral("left_hide"));
    openProjectBtn = flatButton(normalNaviView, QStringLiteral("openProjectBtn"), QStringLiteral("project_symbol_icon"));
    createPopBtn = new PXPopBtn(normalNaviView);
    createPopBtn->setObjectName(QStringLiteral("createPopBtn"));
    createPopBtn->setFixedSize(56, 30);
    addFileBtn = autoBtn(QStringLiteral("addFileBtn"));
    addGroupBtn = autoBtn(QStringLiteral("addGroupBtn"));
    previousFileBtn = flatButton(normalNaviView, QStringLiteral("previousFileBtn"), QStringLiteral("history_back"));
    nextFileBtn = flatButton(normalNaviView, QStringLiteral("nextFileBtn"), QStringLiteral("history_forward"));
    undoBtn = autoBtn(QStringLiteral("undoBtn"));
    redoBtn = autoBtn(QStringLiteral("redoBtn"));
    textColorPickBtn = autoBtn(QStringLiteral("textColorPickBtn"));
    // The small colour swatch beside its button. It is a plain widget, not a button, so it takes
    // no click and gets no entry in the overflow menu.
    textColorView = box(normalNaviView, QStringLiteral("textColorView"));
    textColorView->setFixedSize(14, 14);
    backColorPickBtn = autoBtn(QStringLiteral("backColorPickBtn"));
    backColorView = box(normalNaviView, QStringLiteral("backColorView"));
    backColorView->setFixedSize(14, 14);
    screenShotBtn = autoBtn(QStringLiteral("screenShotBtn"));
    printBtn = autoBtn(QStringLiteral("printBtn"));
    shareBtn = autoBtn(QStringLiteral("shareBtn"));
    iCloudUploadBtn = autoBtn(QStringLiteral("iCloudUploadBtn"));
    iCloudDownloadBtn = autoBtn(QStringLiteral("iCloudDownloadBtn"));
    qqSignBtn = new QPushButton(normalNaviView);
    qqSignBtn->setObjectName(QStringLiteral("qqSignBtn"));
    qqSignBtn->setFlat(true);
    qqSignBtn->setFocusPolicy(Qt::NoFocus);
    redDot = new QLabel(normalNaviView);
    redDot->setObjectName(QStringLiteral("redDot"));
    redDot->setFixedSize(6, 6);
    redDot->setPixmap(PXWidgetResources::pixmapNamed(QStringLiteral("red_point"), QSize(6, 6)));
    feedbackBtn = autoBtn(QStringLiteral("feedbackBtn"));
    helpBtn = autoBtn(QStringLiteral("helpBtn"));
    rateUsBtn = autoBtn(QStringLiteral("rateUsBtn"));
    userInofBtn = flatButton(normalNaviView, QStringLiteral("userInofBtn"), QStringLiteral("user_off_icon"));
    segmentControl = new PXSegment(normalNaviView);
    segmentControl->setObjectName(QStringLiteral("segmentControl"));
    // The fixed width keeps the four tabs in the bar at every window width; the segment is not
    // among the groups that collapse.
    segmentControl->setFixedSize(160, 30);
    rightMenuHideBtn = flatButton(normalNaviView, QStringLiteral("rightMenuHideBtn"), QStringLiteral("right_hide"));

    // The row's order is set by these calls and not by the order in which the widgets were made. A
    // child that is never added would stay at the row's top left corner.
    h->addWidget(leftMenuHideBtn);
    h->addWidget(openProjectBtn);
    h->addSpacing(8);
    h->addWidget(createPopBtn);
    h->addWidget(addFileBtn);
    h->addWidget(addGroupBtn);
    h->addSpacing(8);
    h->addWidget(previousFileBtn);
    h->addWidget(nextFileBtn);
    h->addWidget(undoBtn);
    h->addWidget(redoBtn);
    h->addSpacing(8);
    h->addWidget(textColorPickBtn);
    h->addWidget(textColorView);
    h->addWidget(backColorPickBtn);
    h->addWidget(backColorView);
    h->addSpacing(8);
    h->addWidget(screenShotBtn);
    h->addWidget(printBtn);
    h->addWidget(shareBtn);
    h->addWidget(iCloudUploadBtn);
    h->addWidget(iCloudDownloadBtn);
    // The stretch takes the spare width and pushes what follows to the right edge. It adds nothing
    // to the row's minimum width, so fitTopBar does not count it as needed room.
    h->addStretch(1);
    h->addWidget(qqSignBtn);
    // Aligned to the top, so that the dot sits at the upper corner beside the group button instead
    // of at the middle of the row.
    h->addWidget(redDot, 0, Qt::AlignTop);
    h->addSpacing(6);
    h->addWidget(feedbackBtn);
    h->addWidget(helpBtn);
    h->addWidget(rateUsBtn);
    h->addWidget(userInofBtn);
    // fitTopBar inserts its overflow button just before this space, finding it as the item ahead
    // of the segment. Another item placed between the two would move that button.
    h->addSpacing(8);
    h->addWidget(segmentControl);
    h->addWidget(rightMenuHideBtn);

    auto *ph = new QHBoxLayout(previewNaviView);
    ph->setContentsMargins(10, 10, 10, 10);
    cloudProView = box(previewNaviView, QStringLiteral("cloudProView"));
    // The banner's 30 and the margins of 10 above and below make 50, which fits the bar's fixed
    // height of 52.
    cloudProView->setFixedHeight(30);
    cloudProView->setMinimumWidth(320);
    auto *ch = new QHBoxLayout(cloudProView);
    ch->setContentsMargins(12, 0, 12, 0);
    subTitleLabel = new QLabel(cloudProView);
    subTitleLabel->setObjectName(QStringLiteral("subTitleLabel"));
    subTitleLabel->setAlignment(Qt::AlignCenter);
    ch->addWidget(subTitleLabel);
    // Equal stretches on both sides keep the banner in the middle of the bar at any width.
    ph->addStretch(1);
    ph->addWidget(cloudProView);
    ph->addStretch(1);

    // Placed in no layout and hidden, so it takes no room in the window.
    titleLabel = new QLabel(this);
    titleLabel->hide();
}

// Builds the left pane from top to bottom: count header, project name, file search, then the split
// of files and trash. The headers have fixed heights, and the split takes what is left.
void PXMainViewController::buildLeftPane()
{
    leftListView = box(this, QStringLiteral("leftListView"));
    // The limits hold while the user drags the main split as well as when its sizes are set by
    // code.
    leftListView->setMinimumWidth(kLeftPaneMinWidth);
    leftListView->setMaximumWidth(kLeftPaneMaxWidth);
    auto *v = new QVBoxLayout(leftListView);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    localProjectBackView = box(leftListView, QStringLiteral("localProjectBackView"));
    localProjectBackView->setFixedHeight(34);
    auto *lh = new QHBoxLayout(localProjectBackView);
    lh->setContentsMargins(12, 0, 8, 0);
    projectCountLabel = new QLabel(localProjectBackView);
    projectCountLabel->setObjectName(QStringLiteral("projectCountLabel"));
    // The label reads its text as rich text, so markup in it takes effect. Any plain name put into
    // such a text has to be escaped first.
    projectCountLabel->setTextFormat(Qt::RichText);
    lh->addWidget(projectCountLabel);

    projectSignBackView = box(leftListView, QStringLiteral("projectSignBackView"));
    projectSignBackView->setFixedHeight(34);
    auto *sh = new QHBoxLayout(projectSignBackView);
    sh->setContentsMargins(12, 0, 8, 0);
    // A long name is cut, never widening the pane.
    projectNameLabel = new PXElidedLabel(projectSignBackView);
    projectNameLabel->setObjectName(QStringLiteral("projectNameLabel"));
    // The label's own font is copied and made bold, which keeps its family and size.
    QFont bold = projectNameLabel->font();
    bold.setBold(true);
    projectNameLabel->setFont(bold);
    showFileListBtn = flatButton(projectSignBackView, QStringLiteral("showFileListBtn"), QStringLiteral("point"), 20);
    sh->addWidget(projectNameLabel, 1);
    sh->addWidget(showFileListBtn);

    fileSearchBackView = box(leftListView, QStringLiteral("fileSearchBackView"));
    auto *fh = new QHBoxLayout(fileSearchBackView);
    fh->setContentsMargins(10, 6, 10, 6);
    fileSearchField = new QLineEdit(fileSearchBackView);
    fileSearchField->setObjectName(QStringLiteral("fileSearchField"));
    fileSearchField->setPlaceholderText(L(QStringLiteral("search"), QStringLiteral("PXLocalize"), QStringLiteral("Search")));
    fh->addWidget(fileSearchField);

    leftSplitView = new PXSplitView(Qt::Vertical, leftListView);
    leftSplitView->setObjectName(QStringLiteral("leftSplitView"));
    // The files part of the split. Its layout is left empty here, and the file tree has to be
    // added to it later.
    fileSplitBackView = box(leftSplitView, QStringLiteral("fileSplitBackView"));
    auto *tv = new QVBoxLayout(fileSplitBackView);
    tv->setContentsMargins(0, 0, 0, 0);
    // The second part of the split, index 1. animateWastePane counts on this order when it sets
    // the sizes as files first, trash second.
    wasteSplitBackView = box(leftSplitView, QStringLiteral("wasteSplitBackView"));
    auto *wv = new QVBoxLayout(wasteSplitBackView);
    wv->setContentsMargins(0, 0, 0, 0);
    wv->setSpacing(0);
    wasteBasketBackView = box(wasteSplitBackView, QStringLiteral("wasteBasketBackView"));
    // The same constant is the height to which the trash pane collapses, so a closed pane shows
    // exactly this header.
    wasteBasketBackView->setFixedHeight(kWasteHeaderHeight);
    auto *wh = new QHBoxLayout(wasteBasketBackView);
    wh->setContentsMargins(8, 0, 8, 0);
    // The picture is the one for a closed pane, the same that hideWasteBasketList sets at its end.
    // The pane is thus expected to begin closed.
    wasteBasketBtn = flatButton(wasteBasketBackView, QStringLiteral("wasteBasketBtn"), QStringLiteral("wasteList_open"), 20);
    wasteBasketLabel = new QLabel(wasteBasketBackView);
    wasteBasketLabel->setObjectName(QStringLiteral("wasteBasketLabel"));
    wasteBasketLabel->setTextFormat(Qt::RichText);
    wh->addWidget(wasteBasketBtn);
    wh->addWidget(wasteBasketLabel, 1);
    // The trash list (the file-command controller's) is placed at load.
    wv->addWidget(wasteBasketBackView);
    // Holds the header at the top while the pane has no list. placeWasteList puts the list before
    // this item with a stretch of 1, and since the factor here is 0, the list then gets the free
    // height.
    wv->addStretch(0);
    leftSplitView->addWidget(fileSplitBackView);
    leftSplitView->addWidget(wasteSplitBackView);
    // Extra height goes to the files when the window grows, and the trash part keeps its size.
    leftSplitView->setStretchFactor(0, 1);

    v->addWidget(localProjectBackView);
    v->addWidget(projectSignBackView);
    v->addWidget(fileSearchBackView);
    v->addWidget(leftSplitView, 1);
}

// Builds the centre column: tab strip, canvas, formula palette. The canvas has the stretch, while
// the strip and the palette keep fixed heights of 30 and 180.
void PXMainViewController::buildCentre()
{
    centerView = box(this, QStringLiteral("centerView"));
    auto *v = new QVBoxLayout(centerView);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    labbelBarBackView = box(centerView, QStringLiteral("labbelBarBackView"));
    labbelBarBackView->setFixedHeight(30);
    auto *lh = new QHBoxLayout(labbelBarBackView);
    lh->setContentsMargins(0, 0, 0, 0);
    labelBar = new PXLabelBar(labbelBarBackView);
    lh->addWidget(labelBar);
    v->addWidget(labbelBarBackView);

    // The canvas widget comes from m_mapView and is not made here. Moving it under centerView
    // places it in the window's widget tree.
    QWidget *canvas = m_mapView->widget();
    canvas->setParent(centerView);
    // Strong focus lets the canvas take the keyboard by click as well as by Tab, which it needs to
    // receive key presses.
    canvas->setFocusPolicy(Qt::StrongFocus);
    v->addWidget(canvas, 1);

    // A child of the canvas and in no layout, so it floats over the map instead of taking room
    // from it.
    toolView = box(canvas, QStringLiteral("toolView"));
    auto *th = new QHBoxLayout(toolView);
    th->setContentsMargins(6, 4, 6, 4);
    th->setSpacing(2);
    zoomOutBtn = flatButton(toolView, QStringLiteral("zoomOutBtn"), QStringLiteral("zoom_out"), 24);
    zoomInBtn = flatButton(toolView, QStringLiteral("zoomInBtn"), QStringLiteral("zoom_in"), 24);
    th->addWidget(zoomOutBtn);
    th->addWidget(zoomInBtn);
    // The position is relative to the canvas. The content needs 6 + 24 + 2 + 24 + 6 = 62 in width
    // and 4 + 24 + 4 = 32 in height, so 68 by 32 holds it. A further button would need a wider
    // rectangle, since no layout adjusts it.
    toolView->setGeometry(12, 12, 68, 32);

    // The formula palette under the canvas: its symbols go to the node
    // being edited.
    latexView = box(centerView, QStringLiteral("latexView"));
    latexView->setFixedHeight(180);
    auto *paletteRow = new QHBoxLayout(latexView);
    paletteRow->setContentsMargins(0, 0, 0, 0);
    latexPalette = new PXLatexNewView(latexView);
    // The palette does not scale; the stretches on both sides keep it centred. While the palette
    // is shown, its 460 is also a lower limit for the width of the centre pane.
    latexPalette->setFixedSize(460, 180);
    latexPalette->show();
    paletteRow->addStretch(1);
    paletteRow->addWidget(latexPalette);
    paletteRow->addStretch(1);
    v->addWidget(latexView);
}

// Builds the panels behind the four tabs on two levels. Format and skins share rightToolBackView,
// while search and cloud are its siblings. Showing one of the first two therefore means showing
// the shared container as well as the right child. Nothing is hidden here.
void PXMainViewController::buildRightPanel()
{
    resultListBackView = box(this, QStringLiteral("resultListBackView"));
    auto *v = new QVBoxLayout(resultListBackView);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    rightToolBackView = box(resultListBackView, QStringLiteral("rightToolBackView"));
    auto *rv = new QVBoxLayout(rightToolBackView);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(0);

    // Format tab.
    rightMenuBackview = box(rightToolBackView, QStringLiteral("rightMenuBackview"));
    // The format tab stacks its boxes with margins of 10, and the node and map boxes add 10 of
    // their own, so their controls stand 20 in from the edge.
    auto *fv = new QVBoxLayout(rightMenuBackview);
    fv->setContentsMargins(10, 10, 10, 10);
    fv->setSpacing(10);
    formatListView = box(rightMenuBackview, QStringLiteral("formatListView"));
    nodeSetView = box(rightMenuBackview, QStringLiteral("nodeSetView"));
    auto *nv = new QVBoxLayout(nodeSetView);
    nv->setContentsMargins(10, 10, 10, 10);
    fontLabel = new QLabel(nodeSetView);
    fontNamePopBtn = new PXPopUpButton(nodeSetView);
    fontNamePopBtn->setObjectName(QStringLiteral("fontNamePopBtn"));
    fontTypePopBtn = new PXPopUpButton(nodeSetView);
    fontTypePopBtn->setObjectName(QStringLiteral("fontTypePopBtn"));
    fontSizeBtn = new PXPopUpButton(nodeSetView);
    fontSizeBtn->setObjectName(QStringLiteral("fontSizeBtn"));
    alignmentSegmentControl = new PXSegment(nodeSetView);
    alignmentSegmentControl->setObjectName(QStringLiteral("alignmentSegmentControl"));
    alignmentSegmentControl->setFixedHeight(26);
    auto *faceRow = new QHBoxLayout();
    faceRow->addWidget(fontTypePopBtn, 1);
    faceRow->addWidget(fontSizeBtn);
    nv->addWidget(fontLabel);
    nv->addWidget(fontNamePopBtn);
    nv->addLayout(faceRow);
    nv->addWidget(alignmentSegmentControl);
    // Makes one line of label and colour well. The pointers are passed by reference, so the call
    // itself fills in the member or local variable. The returned row has no parent yet; the
    // addLayout around each call takes it over.
    auto colourRow = [&](QWidget *parent, QLabel *&label, PXColorPickView *&well, const QString &name) {
        auto *row = new QHBoxLayout();
        label = new QLabel(parent);
        well = new PXColorPickView(parent);
        well->setObjectName(name);
        row->addWidget(label, 1);
        row->addWidget(well);
        return row;
    };
    QLabel *textLabel = nullptr;
    nv->addLayout(colourRow(nodeSetView, textLabel, textColorPick, QStringLiteral("textColorPick")));
    // The text can be set only after the call above, because textLabel is null until colourRow has
    // assigned it. This label is a local, as its text is final; the background and border labels
    // are members, so their text can be set later.
    textLabel->setText(L(QStringLiteral("text_color_"), QStringLiteral("PXLocalize1_2"), QStringLiteral("Text color")));
    nv->addLayout(colourRow(nodeSetView, backgroundLabel, backgroundColorPick, QStringLiteral("backgroundColorPick")));
    nv->addLayout(colourRow(nodeSetView, borderLabel, borderColorPick, QStringLiteral("borderColorPick")));
    resetColorBtn = new QPushButton(nodeSetView);
    nv->addWidget(resetColorBtn);

    // The settings of the map as a whole, apart from those of the selected nodes in nodeSetView.
    // Both boxes are in the same column, so hiding one lets the other move up.
    mapSetView = box(rightMenuBackview, QStringLiteral("mapSetView"));
    auto *mv = new QVBoxLayout(mapSetView);
    mv->setContentsMargins(10, 10, 10, 10);
    QLabel *mapColorLabel = nullptr;
    mv->addLayout(colourRow(mapSetView, mapColorLabel, mapColorPicker, QStringLiteral("mapColorPicker")));
    mapColorLabel->setText(L(QStringLiteral("map_color"), QStringLiteral("PXLocalize1_2"), QStringLiteral("Map color")));
    globalFontName = new PXPopUpButton(mapSetView);
    globalFontName->setObjectName(QStringLiteral("globalFontName"));
    globalFontType = new PXPopUpButton(mapSetView);
    globalFontType->setObjectName(QStringLiteral("globalFontType"));
    globalFontSize = new PXPopUpButton(mapSetView);
    globalFontSize->setObjectName(QStringLiteral("globalFontSize"));
    mv->addWidget(globalFontName);
    auto *gRow = new QHBoxLayout();
    gRow->addWidget(globalFontType, 1);
    gRow->addWidget(globalFontSize);
    mv->addLayout(gRow);
    fv->addWidget(formatListView);
    fv->addWidget(nodeSetView);
    fv->addWidget(mapSetView);
    // Takes the height left over, so the boxes stay together at the top of the tab.
    fv->addStretch(1);

    // Skins tab.
    skinListBackView = box(rightToolBackView, QStringLiteral("skinListBackView"));
    auto *kv = new QVBoxLayout(skinListBackView);
    kv->setContentsMargins(10, 10, 10, 10);
    layoutSegment = new PXSegment(skinListBackView);
    layoutSegment->setObjectName(QStringLiteral("layoutSegment"));
    layoutSegment->setFixedHeight(30);
    layoutSignLabel = new QLabel(skinListBackView);
    layoutSignLabel->setObjectName(QStringLiteral("layoutSignLabel"));
    // The descriptions set by configSignLabelTitle are whole sentences. Wrapping lets them run
    // over several lines instead of widening the panel.
    layoutSignLabel->setWordWrap(true);
    // The layout grid: its list is never filled, so it takes no room.
    layoutScrollView = new QScrollArea(skinListBackView);
    layoutScrollView->setObjectName(QStringLiteral("layoutScrollView"));
    layoutScrollView->setFrameShape(QFrame::NoFrame);
    layoutScrollView->setWidgetResizable(false);
    layoutScrollView->setMaximumHeight(0);
    // Made without a parent on purpose of the next step: setWidget hands the grid to the scroll
    // area, which then owns and deletes it.
    layoutListView = new DWGridView();
    layoutListView->setObjectName(QStringLiteral("layoutListView"));
    layoutScrollView->setWidget(layoutListView);
    // The skin previews.
    skinListView = box(skinListBackView, QStringLiteral("skinListView"));
    auto *gv = new QVBoxLayout(skinListView);
    gv->setContentsMargins(0, 0, 0, 0);
    auto *skinScroll = new QScrollArea(skinListView);
    skinScroll->setObjectName(QStringLiteral("skinScrollView"));
    skinScroll->setFrameShape(QFrame::NoFrame);
    // The grid is not fitted to the scroll area, so it has to be given its own size whenever its
    // content changes. Were it fitted, the area would set the size instead.
    skinScroll->setWidgetResizable(false);
    // The previews scroll up and down only. A grid wider than the area would be cut at the right,
    // so its width must be kept within it.
    skinScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    skinGridView = new DWGridView();
    skinGridView->setObjectName(QStringLiteral("skinGridView"));
    skinScroll->setWidget(skinGridView);
    gv->addWidget(skinScroll);
    kv->addWidget(layoutSegment);
    kv->addWidget(layoutSignLabel);
    kv->addWidget(layoutScrollView);
    // Takes the height that the segment, the description and the layout area leave, so the
    // previews use most of the tab.
    kv->addWidget(skinListView, 1);
    rv->addWidget(rightMenuBackview, 1);
    rv->addWidget(skinListBackView, 1);

    // Search tab.
    searchBackView = box(resultListBackView, QStringLiteral("searchBackView"));
    auto *sv = new QVBoxLayout(searchBackView);
    sv->setContentsMargins(10, 10, 10, 10);
    textSearchField = new QLineEdit(searchBackView);
    textSearchField->setObjectName(QStringLiteral("textSearchField"));
    textSearchField->setPlaceholderText(L(QStringLiteral("search"), QStringLiteral("PXLocalize"), QStringLiteral("Search")));
    noResultLabel = new QLabel(searchBackView);
    noResultLabel->setObjectName(QStringLiteral("noResultLabel"));
    noResultLabel->setAlignment(Qt::AlignCenter);
    // The result list belongs to the file-command controller, which is
    // made later; configSearchFields places it here.
    sv->addWidget(textSearchField);
    // Added after the search field. configNaviToolBar hides the label at the start, and a hidden
    // widget takes no room in the column.
    sv->addWidget(noResultLabel);

    // Cloud tab: the cloud panel belongs to the account and cloud issue.
    userInfoView = box(resultListBackView, QStringLiteral("userInfoView"));

    // All three have the same stretch, so they would share the height if shown together. With two
    // of them hidden, the remaining one fills the panel.
    v->addWidget(rightToolBackView, 1);
    v->addWidget(searchBackView, 1);
    v->addWidget(userInfoView, 1);
}
