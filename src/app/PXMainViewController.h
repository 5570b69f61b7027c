#pragma once

// The controller of one project window: the top bar, the left pane with the
// project's files and trash, the centre with the tab bar and the canvas,
// the right panel with its four tabs, the key and mouse routing of the
// window, the canvas callbacks and the status displays. The file commands
// go to its PXMainControllerEvent.
//
// Files: PXMainViewController.cpp (fields, loading, observers, binding),
// ...Toolbar.cpp (top bar and window commands), ...Actions.cpp (help,
// rating, feedback, panes buttons, group), ...Routing.cpp (keys and mouse),
// ...Panes.cpp (showing and hiding panes), ...Canvas.cpp (canvas callbacks),
// ...Setup.cpp (lists, menus, right panel, status).

#include "app/PXMapViewPort.h"
#include "app/PXSplitView.h"
#include "app/PXWindow.h"
#include "common/widgets/Alert.h"
#include "common/widgets/PXPopover.h"
#include "common/widgets/PXAutoPopBtn.h"
#include "common/widgets/PXBaseViewController.h"
#include "common/widgets/PXSegment.h"
#include "model/PXWorkSpaceModel.h"
#include "platform/NotificationCenter.h"
#include "projects/PXColorPickView.h"
#include "projects/PXProjectWindow.h"

#include <QComboBox>
#include <QPushButton>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QVariantAnimation>
#include <QImage>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class DWGridView;
class DWGridViewItemBase;
class DWGridViewItemLayout;
class PXLatexNewView;
class PXMapNodeView;
class PXSearchResult;
class PXNewTextPrintView;
class PXPrintWindowController;
class PXLabelBarInterface;
class PXOutlineView;
class PXMainControllerEvent;
class PXMapCreateController;
class PXPopBtn;
class PXTreeNode;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;

// A pop-up button whose title can be a text that is none of its items.
class PXPopUpButton : public QComboBox
{
    Q_OBJECT
public:
    explicit PXPopUpButton(QWidget *parent = nullptr);
    // Selects the item of that title, or shows the text with no item selected.
    void setTitle(const QString &title);
    QString title() const;
};

// The font members of a family: [PostScript name, face, weight, italic].
using FontMembers = std::function<QList<QVariantList>(const QString &family)>;
// The families of the user's font collection, in its order.
using FontFamilies = std::function<QStringList()>;

class PXMainViewController : public PXBaseViewController,
                             public PXProjectWindow,
                             public PXMapViewCallbacks,
                             public PXAutoPopDelegate,
                             public PXSegmentDelegate,
                             public PXColorPickViewDelegate
{
    Q_OBJECT
public:
    // With no canvas given the window makes its own map canvas.
    explicit PXMainViewController(std::unique_ptr<PXMapViewPort> canvas = nullptr, QWidget *parent = nullptr);
    ~PXMainViewController() override;

    // ---- seams --------------------------------------------------------------
    static void setFontSource(FontFamilies families, FontMembers members);
    static QStringList fontFamilies();
    static QList<QVariantList> availableMembersOfFontFamily(const QString &family);
    // The short version string of the application ("1.8.5").
    static void setShortVersionForTesting(const QString &version);
    static QString shortVersion();
    // Preferred languages of the user, first counts.
    static void setPreferredLanguagesForTesting(const QStringList &languages);
    static QStringList preferredLanguages();
    // The save panel: runs on the window and answers with the chosen path
    // and file type ("PNG" or "JPEG"), or an empty path on Cancel.
    using SavePanelRunner = std::function<void(QFileDialog *panel, std::function<void(const QString &, const QString &)>)>;
    void setSavePanelRunner(SavePanelRunner runner) { m_savePanel = std::move(runner); }
    // What shows a folder with a file selected.
    void setRevealer(std::function<void(const QString &path)> revealer) { m_reveal = std::move(revealer); }

    // ---- application callbacks ---------------------------------------------
    std::function<void(const PXWorkSpaceModelPtr &)> openProjectBlock;
    std::function<void(const PXWorkSpaceModelPtr &)> reloadProjectBlock;
    std::function<void()> refreshNameBlock;
    std::function<void()> refreshDataBlock;
    std::function<void()> helpBlock;
    std::function<void(const PXWorkSpaceModelPtr &)> deleteSpaceBlock;

    // ---- controller (fields, loading, binding) -----------------------------
    QString screenNameText() const { return QStringLiteral("单个项目详情页"); }
    void viewDidLoad();
    void viewDidAppear() override;
    void viewWillDisappear();
    void setSpaceModel(const PXWorkSpaceModelPtr &project);
    void setPreviewMode(bool on);
    bool previewModeOn() const { return m_previewMode; }
    void showQuestionList(bool on);
    bool isShowingQuestionList() const { return m_showQuestionList; }
    void undoChangeNotification();
    void configFileHistory();
    void showLatexView();
    void closeLatexView();
    void endEnditOrCloseLatexView();
    void projectNameChange(const Notification &notification);
    void showScrollerOfScrollView() {}
    void disappearScrollerOfScrollview() {}
    void reloadOutLineView();
    // From a menu item (sender) of the project-header menu the target is
    // the project's root folder; from the file tree's menus the right-clicked
    // row; from the notifications the tree's target row as it stands.
    void addNewNormalItem(QObject *sender = nullptr);
    void addNewMindItem();
    void addNewGroupItem(QObject *sender = nullptr);
    void mapModelChanged();
    void initialSelectedWithModel(const PXMapModelPtr &map);
    void getQuestionOfPurpose() {}
    bool isContainUseNode(PXMapNode *node);
    bool containsUseNode() const { return m_containsUseNode; }

    PXMainControllerEvent *mainEvent() const { return m_mainEvent; }
    PXMapViewPort *mapView() const { return m_mapView.get(); }
    PXTreeNode *rootTreeNode() const { return m_rootTreeNode.get(); }
    bool showRightMenu() const { return m_showRightMenu; }
    bool wasteListHide() const { return m_wasteListHide; }
    bool isSearching() const { return m_isSearching; }
    double leftSplitHeight() const { return m_leftSplitHeight; }
    qint64 fontSize() const { return m_fontSize; }
    QString fontFamily() const { return m_fontFamily; }
    QStringList fontNames() const { return m_fontNames; }
    QStringList globalFontNames() const { return m_globalFontNames; }

    // ---- PXProjectWindow -----------------------------------------------------
    PXWorkSpaceModelPtr spaceModel() const override { return m_spaceModel; }
    PXMapModelPtr selectedMapModel() const override { return m_selectedMapModel.lock(); }
    void setSelectedMapModel(const PXMapModelPtr &map) override;
    PXMapModelPtr canvasMapModel() const override;
    PXMapModelPtr canvasComingMapModel() const override { return m_mapView->comingMapModel(); }
    void loadMapOnCanvas(const PXMapModelPtr &map, int loadSource) override;
    bool currentWindowIsActiveWindow() const override;
    QWidget *projectWindowView() const override { return const_cast<PXMainViewController *>(this); }
    // The file side (PXMainViewControllerFiles.cpp).
    std::shared_ptr<PXTreeNode> rootItem() const override { return m_rootTreeNode; }
    bool windowPreviewMode() const override { return m_previewMode; }
    void setWindowPreviewMode(bool on) override { setPreviewMode(on); }
    void setWindowTitleText(const QString &text) override;
    void endFileSearch() override { endSearchingFile(); }
    PXLabelBarInterface *tabBar() const override;
    void selectCanvasNode(const PXNodeModelPtr &node) override;
    void revealCanvasNode(const PXNodeModelPtr &node) override;
    void loadMapOnCanvasSelectingNode(const PXMapModelPtr &map, const PXNodeModelPtr &node) override;
    quint64 holdKeysForNewMapRoot() override;
    void editCanvasRootNodeOnceShown(const PXMapModelPtr &map, int delayMs, quint64 hold) override;
    QImage canvasPicture() override;
    void setCanvasContentMapRoot(const PXNodeModelPtr &rootNode, bool isContentMapRoot) override;
    void clearCanvasMap() override { m_mapView->clearMap(); }
    // Records with these identifiers are about to leave the store: a canvas
    // that shows (or is loading) one of them lets it go at once and, once
    // the command that removes them is done, shows another map.
    void mapsWillLeaveStore(const QStringList &identifiers);
    void saveCanvasPicture(const QImage &image) override;
    QLineEdit *projectNameField() const override;
    void projectWasRenamed(const QString &name) override;
    void reloadFileListView();
    void renameAction(QObject *sender);
    void deleteMapAction(QObject *sender);
    void deleteMap();
    // The local trash pane (PXMainViewControllerTrash.cpp).
    void placeWasteList();
    void deleteListPopUp();
    void loadWasteListData();
    void showWasteBasketList();
    void hideWasteBasketList();
    void returnBackAction();
    void wasteDeleteAction();
    static constexpr int kWasteHeaderHeight = 30;
    static constexpr int kWasteOpenMinimumHeight = 150;
    // Project menus (PXMainViewControllerMenus.cpp).
    QMenu *projectMenu();
    void openProjectBtnAction();
    void openMenuAction(QAction *sender);
    void deleteMenuAction(QAction *sender);
    // New-map window (PXMainViewControllerMapCreate.cpp).
    void loadMapCreateWindow();
    void mapPickDone(qint64 tab, qint64 index);
    static void regMapPickWithLayoutType(quint64 layoutType, qint64 skinIndex, quint64 lineType);
    PXMapCreateController *mapCreateWC() const;

    // ---- toolbar and window commands -----------------------------------------
    void configNaviToolBar();
    void configToolView();
    void configSignLabelTitle();
    void startUserGuide();
    void zoomOut();
    void zoomIn();
    void previousFile();
    void nextFile();
    void viewShot();
    void saveWithImage(const QImage &image, const QString &name);
    void exportExtentionButtonAction();
    void shareAct();
    void deleteAction();
    void createNewGroup();
    void createNewFile();
    void mindCreateBtn();
    void importFile(QObject *sender);
    void exportFile(QObject *sender);
    void createBtnAction();
    void cancelBtnAction();
    void addNewMap();
    void pickSkinModeAction();
    // The right panel's tab, chosen as a press on it chooses it.
    void selectRightTab(qint64 index);
    // The format tab, scrolled to a colour well whose panel opens when a
    // node is selected.
    void showFormatTabAtWell(PXColorPickView *well);
    // At a width too small for the whole top bar, groups of its buttons
    // leave it (the least used first) for the menu of its "»" button, and
    // come back as the width allows.
    void fitTopBar();
    QList<QList<QWidget *>> topBarCollapseOrder() const;
    QPushButton *topBarMoreBtn() const { return m_topBarMoreBtn; }
    void addNewGroupWithName(const QString &name, int layoutType);
    void addNewItemWithName(const QString &name, int layoutType, int skin, int lineType);
    // PXAutoPopDelegate
    void buttonMouseDidEnteredWithEvent(PXAutoPopBtn *button, QEvent *event) override;
    void buttonMouseDidExitedWithEvent(PXAutoPopBtn *button, QEvent *event) override;

    // ---- help, rating, feedback ----------------------------------------------
    void mailToUs();
    void rateUsAction();
    void feedBackAction();
    void question();
    void help();
    void hideRightMenuAction();
    void hideLeftMeunAction();
    void popQRCode();
    void getqqNum();
    void getQQInfo(QWidget *button);
    void popQQWithImage(const QImage &image, QWidget *button);
    static QString qqTitle(const QString &number) { return QStringLiteral("QQ交流群:%1").arg(number); }
    PXWindow *questionWindow() const { return m_questionWindow; }
    PXPopover *qqPopover() const { return m_qqPopover; }
    PXPopover *feedbackPopover() const { return m_feedbackPopover; }

    // ---- routing -------------------------------------------------------------
    void configMonitor();
    // The monitor's handler for one event of a window: true consumes it.
    bool keyEventMonitorHandler(QObject *target, QEvent *event);
    bool shouldIngoreEvent() const;
    // Whether a text field or text view of this window has keyboard focus.
    bool textViewHasFocus() const;
    bool keyInputMove(int keyCode);
    bool keyInputCut();
    bool keyInputCopy();
    bool keyInputPaste();
    bool keyInputUndo();
    bool keyInputRedo();
    bool keyInputNewNode();
    // Tab in the text of a node being edited: the edit ends and the first
    // selected node that is not an annotation gets a sibling; nothing on the
    // root.
    bool keyInputNewNodeWhileEditing();
    // A key while editing makes the edited node the selection again when a
    // click on the overlay cleared it.
    void keepEditNodeSelected();
    // Moves the keyboard focus from a list, button or panel control back to
    // the canvas while it has a selection or an edit.
    void giveKeysToCanvas();
    // The focus handed on from a widget being hidden to a text field goes to
    // the canvas instead.
    void keepFocusFromUnchosenField(QWidget *old, QWidget *now);
    bool keyInputNewLabel();
    bool keyInputEnterEdit();
    bool keyInputEndEdit();
    bool keyInputSelectAll();
    bool keyInputEnter();
    // Backspace (or the forward-delete key) and Command+1 on a selected node that is not being edited:
    // its menu's Delete (with its confirmation) and Insert function.
    bool keyInputDelete();
    bool keyInputInsertFormula();
    // The Edit menu's commands chosen with the mouse run as their keys run
    // (table A); false when the window leaves the command to the focused
    // widget, as it passes the key on.
    enum class EditCommand { Undo, Redo, Cut, Copy, Paste, SelectAll };
    bool performEditCommand(EditCommand command);
    bool keyInputFormula(int keyCode);
    bool showFormulaTextLabel(int keyCode);
    bool KeyInputMoveNode();
    // Key code of a key event: hardware codes for letters, digits 1 to 5,
    // Return, Tab, Space, Escape and arrows; -1 for any other key.
    static int virtualKeyCode(const QKeyEvent &event);

    // ---- panes -----------------------------------------------------------------
    void showRightListView();
    void hideRightListView();
    void showleftListView();
    void hideLeftListView();
    bool splitViewCanCollapseSubview(PXSplitView *split, QWidget *subview) const;
    void splitViewDidResizeSubViews();
    bool isRightPaneVisible() const;
    bool isLeftPaneVisible() const;
    static constexpr int kLeftPaneWidth = 220;
    // The range the left pane's width keeps, whatever its contents.
    static constexpr int kLeftPaneMinWidth = 160;
    static constexpr int kLeftPaneMaxWidth = 400;
    static constexpr int kRightPaneWidth = 250;
    static constexpr int kPaneAnimationMs = 300;

    // ---- cloud commands (PXMainViewControllerCloud.cpp) ----------------------------
    // The file-tree menu's upload, the toolbar's upload and download, each
    // behind the sign-in gate.
    void uploadProject();
    void iCloudUploadAction();
    void iCloudDownloadAction();

    // ---- canvas callbacks (PXMapViewCallbacks) ------------------------------------
    void mapViewDidChangeSelectedNodes(const QList<PXMapNode *> &nodes) override;
    void mapViewDidChangeScale(double scale) override;
    void mapViewDidCreateMapModel(const PXMapModelPtr &map) override;
    void mapViewDidAddMapModel(const PXMapModelPtr &map) override;
    void mapViewDidSelectedMapModel(const PXMapModelPtr &map, const QString &nodeIdentifier) override;
    void mapViewDeleteMapModel(const PXMapModelPtr &map) override;
    void mapViewDidChangeUndoManager() override;
    void mapViewDidFinishAreaShotForNode(PXMapNode *node, const QImage &image) override;
    void mapViewPresentPop(QWidget *content, QWidget *view, const QRectF &anchor, int edge) override;
    void changeRightMenuState() override;
    void mapViewDidChangeName(const QString &name) override;
    bool mapViewDidFormulaKeyboardClickedByPoint(YDownPoint windowLocation) override;
    void mapViewStartLoad(const PXMapModelPtr &map, int loadSource) override;
    // The name a node picture is offered under.
    static QString pictureSaveName(const QString &nodeText, int nodeType);
    void setSegmentImage();

    // ---- set-up and status ---------------------------------------------------------
    void configOutlineView();
    void configRightListMenu();
    void configLeftSplitView();
    void configleftListView();
    void configLeftGapMenu();
    QAction *createMenuNewMap(QMenu *menu);
    QAction *createMenuNewFolder(QMenu *menu);
    void configProjectViewMenu();
    void configFileListView();
    void configLocalProjectView();
    void configFileSearchView();
    void configLocalWasteView();
    void configProjectCount();
    void configWasteLabel();
    void initUserInfo();
    void setFontControl();
    void configSignLabelWithText(const QString &text);
    void observeProgressValue(double value);
    void importStart(const Notification &notification);
    void importFinish(const Notification &notification);
    void popNewVersionView();
    void addHelpVC();
    void setbulerEffct();
    void disAppearHelpView();
    void newInstructions();
    void finishUserGuide();
    void clearSearchField(QLineEdit *field);
    void endSearchingFile();
    void doubleClick();
    void copyItemAction();
    void pasteItemAction();
    void segmentControlDidSelectedSegment(PXSegment *control, qint64 index) override;
    // Placement of the help overlay and the blur view in the view.
    void placeHelpOverlay();
    Alert *indicatorImport() const { return m_indicatorImport; }
    QWidget *versionWC() const { return m_versionWC; }
    QWidget *helpVC() const { return m_helpVC; }
    QWidget *blurView() const { return m_blurView; }
    PXPopover *trashSignPop() const { return m_trashSignPop; }
    PXPopover *cloudSignPop() const { return m_cloudSignPop; }
    // Title and face lists of the right panel.
    static QString faceNameOfMember(const QVariantList &member);

    // ---- outlets ---------------------------------------------------------------------
    // Top bar.
    QWidget *topNaviView = nullptr, *normalNaviView = nullptr, *previewNaviView = nullptr, *toolView = nullptr;
    PXPopBtn *createPopBtn = nullptr;
    PXAutoPopBtn *addFileBtn = nullptr, *addGroupBtn = nullptr, *backColorPickBtn = nullptr,
                 *textColorPickBtn = nullptr, *screenShotBtn = nullptr, *printBtn = nullptr, *shareBtn = nullptr,
                 *iCloudUploadBtn = nullptr, *iCloudDownloadBtn = nullptr, *helpBtn = nullptr,
                 *feedbackBtn = nullptr, *undoBtn = nullptr, *redoBtn = nullptr, *rateUsBtn = nullptr;
    QPushButton *zoomInBtn = nullptr, *zoomOutBtn = nullptr, *openProjectBtn = nullptr, *previousFileBtn = nullptr,
                *nextFileBtn = nullptr, *leftMenuHideBtn = nullptr, *rightMenuHideBtn = nullptr,
                *userInofBtn = nullptr, *qqSignBtn = nullptr;
    QLabel *redDot = nullptr, *titleLabel = nullptr, *subTitleLabel = nullptr, *noResultLabel = nullptr,
           *layoutSignLabel = nullptr, *signLabel = nullptr;
    QWidget *cloudProView = nullptr, *textColorView = nullptr, *backColorView = nullptr;
    QComboBox *imgPopButton = nullptr;
    // Left pane.
    QWidget *leftListView = nullptr, *fileSplitBackView = nullptr, *wasteSplitBackView = nullptr,
            *localProjectBackView = nullptr, *projectSignBackView = nullptr, *fileSearchBackView = nullptr,
            *wasteBasketBackView = nullptr;
    PXSplitView *leftSplitView = nullptr;
    QLabel *projectNameLabel = nullptr, *projectCountLabel = nullptr, *wasteBasketLabel = nullptr;
    QPushButton *showFileListBtn = nullptr, *wasteBasketBtn = nullptr;
    QLineEdit *fileSearchField = nullptr;
    PXOutlineView *wasteListView = nullptr;
    QWidget *fileListView = nullptr;
    // Centre.
    QWidget *centerView = nullptr, *labbelBarBackView = nullptr, *labelBar = nullptr, *latexView = nullptr;
    bool latexViewIsFixed = false;
    PXLatexNewView *latexPalette = nullptr;
    // Right panel.
    QWidget *resultListBackView = nullptr, *rightToolBackView = nullptr, *rightMenuBackview = nullptr,
            *nodeSetView = nullptr, *mapSetView = nullptr, *skinListBackView = nullptr, *searchBackView = nullptr,
            *userInfoView = nullptr, *formatListView = nullptr;
    PXSegment *segmentControl = nullptr, *layoutSegment = nullptr, *alignmentSegmentControl = nullptr;
    PXPopUpButton *fontNamePopBtn = nullptr, *fontTypePopBtn = nullptr, *fontSizeBtn = nullptr,
                  *globalFontName = nullptr, *globalFontType = nullptr, *globalFontSize = nullptr;
    QLabel *fontLabel = nullptr, *backgroundLabel = nullptr, *borderLabel = nullptr;
    PXColorPickView *textColorPick = nullptr, *backgroundColorPick = nullptr, *borderColorPick = nullptr,
                    *mapColorPicker = nullptr;
    QPushButton *resetColorBtn = nullptr;
    QLineEdit *textSearchField = nullptr;
    PXOutlineView *searchResultListView = nullptr;
    // Split view.
    PXSplitView *splitView = nullptr;
    // Add-file panel.
    QWidget *addFilePanel = nullptr;
    QLineEdit *fileNameField = nullptr;
    QComboBox *fileTypePopBtn = nullptr;
    QPushButton *createBtn = nullptr;
    // Menus.
    QMenu *projectViewMenu = nullptr, *rightClickMenu = nullptr, *leftGapMenu = nullptr, *wasteMenu = nullptr;
    // The renamed view, while a rename is open.
    QPointer<QWidget> renameView;

    // ---- format tab (PXMainViewControllerFormat.cpp) ----------------------------
    // Connects the format tab's controls to their actions.
    void configFormatActions();
    // A store that takes no edits refuses a format change: true then, and
    // the tab shows the selection's format again.
    bool formatEditRefused();
    void fontSizeBtnAction(QObject *sender);
    void fontNameBtnAction(QObject *sender);
    void fontFaceBtnAction(QObject *sender);
    void alignmentSegmentAction(QObject *sender);
    // PXColorPickViewDelegate
    void colorPickViewDidSelectedColor(PXColorPickView *view, const QColor &color) override;
    void didSelectedColorPickView(PXColorPickView *view) override;
    // Plain colour wells: the sender's "color" property is used.
    void borderColorPickerAction(QObject *sender);
    void contentColorPickerAction(QObject *sender);
    // The sender is null when a key command undoes.
    void undoBtnAction(QObject *sender = nullptr);
    void redoBtnAction(QObject *sender = nullptr);
    // The alignment code of a segment (0 -> 1, 1 -> 3, 2 -> 2, else 1), and
    // the segment of a code (-1 for none).
    static int alignmentCodeOfSegment(qint64 segment);
    static qint64 segmentOfAlignmentCode(int code);
    PXColorPickView *activeColorPick = nullptr;

    // ---- skins and layouts tab (PXMainViewControllerSkins.cpp) ----------------
    void configGridView();
    void configSkinGridView();
    // The grid position of a stored skin number (0 when unlisted).
    qint64 getSkinIndex(qint64 skinNumber) const;
    // The preview list of the canvas's layout and line type.
    QList<QImage> getSkinListItem() const;
    void changeAppearenceWithIndex(qint64 index);
    qint64 gridViewNumberOfItemsInSection(DWGridView *grid, qint64 section);
    DWGridViewItemBase *gridViewItemAtIndex(DWGridView *grid, qint64 index, qint64 section);
    void gridViewDidClickItemAtIndex(DWGridView *grid, qint64 index, qint64 section);
    void layoutSegmentDidSelectedSegment(qint64 index);
    DWGridView *skinGridView = nullptr;
    DWGridView *layoutListView = nullptr;
    QScrollArea *layoutScrollView = nullptr;
    QWidget *skinListView = nullptr;
    QList<QImage> skinListItems;
    QList<QImage> layoutListItems;
    std::shared_ptr<DWGridViewItemLayout> defaultLayout, hoverLayout, selectionLayout;
    QImage skinSelectedImage, layoutSelectedImage;

    // ---- search tab (PXMainViewControllerSearch.cpp) ------------------------------
    // Return in a field (command "insertNewline:"): true when handled.
    bool control(QObject *control, const QString &command);
    void controlTextDidChange(QObject *field);
    void configSearchFields();
    QList<std::shared_ptr<PXSearchResult>> results() const { return m_results; }
    bool hasResults() const { return m_hasResults; }
    static QString insertNewlineCommand() { return QStringLiteral("insertNewline:"); }

    // ---- printing (PXMainViewControllerPrint.cpp) ------------------------------
    void printAction();
    void printSeeView(const Notification &notification);
    void printNodeText(PXMapNode *node, int index, PXMapNode *mainNode);
    void textPrintEnd(const Notification &notification);
    void startPrint(const Notification &notification);
    void startTextPrint(const Notification &notification);
    QList<QImage> printImageArr() const { return m_printImageArr; }
    void setPrintImageArr(const QList<QImage> &pages) { m_printImageArr = pages; }
    PXNewTextPrintView *textPrintView() const { return m_textPrintView.get(); }
    PXPrintWindowController *printWC() const;

    // ---- photos (PXMainViewControllerPhoto.cpp) ----------------------------------
    // Opens the phone photo window or the USB camera window for a node of
    // this window; the next photo either posts becomes its picture child.
    void takePhotoForNode(PXMapNodeView *node, bool usbCamera);
    // "creatImageNode": the photo becomes a picture child of the node that
    // asked for it, or, when no window asked, of the first selected node of
    // the front window.
    void creatImageNode(const Notification &notification);
    // The window of a node view, or null.
    static PXMainViewController *controllerOfNode(const PXMapNodeView &node);
    // Installs the node menu's photo commands for every window.
    static void installPhotoCommands();

    // Notification names the window observes, in registration order.
    static QStringList observedNotifications();
    // The load steps as they ran (for the log and the tests).
    QStringList loadTrace;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildView();
    void buildTopBar();
    void buildLeftPane();
    void buildCentre();
    void buildRightPanel();
    void registerObservers();
    void registerPrintObservers();
    void fillFontPopups(PXPopUpButton *family, PXPopUpButton *face, QStringList &names);
    void selectRightTabFromContainers();
    void animatePane(QWidget *pane, bool show, int restingWidth);
    void setRightMenuButtonImage(bool panelShown);
    void mouseHousekeeping(const QPointF &windowPoint);
    QWidget *popoverParent() const;
    // After the file filter changed: the list anew, then the tree's rows.
    void reloadFilteredFileList();

    std::unique_ptr<PXMapViewPort> m_mapView;
    QPointer<PXMapCreateController> m_mapCreateWC;
    QList<QImage> m_printImageArr;
    std::shared_ptr<PXNewTextPrintView> m_textPrintView;
    QPointer<PXPrintWindowController> m_printWC;
    PXMainControllerEvent *m_mainEvent = nullptr;
    PXWorkSpaceModelPtr m_spaceModel;
    std::weak_ptr<PXMapSqliteModel> m_selectedMapModel;
    std::shared_ptr<PXTreeNode> m_rootTreeNode;
    QElapsedTimer m_timeViewDidLoad;
    bool m_showRightMenu = false;
    bool m_wasteListHide = true;
    bool m_isSearching = false;
    // The search fields' text is being set by the window itself: their
    // change handler leaves it alone (the fields still update their clear
    // buttons, which blocked signals would leave showing).
    bool m_settingSearchText = false;
    double m_leftSplitHeight = 0;
    bool m_previewMode = false;
    bool m_showQuestionList = false;
    bool m_containsUseNode = false;
    qint64 m_fontSize = 0;
    QString m_fontFamily;
    QString m_memberName;
    QStringList m_fontNames;
    QStringList m_globalFontNames;
    bool m_monitorInstalled = false;
    QPointer<Alert> m_indicatorImport;
    QPointer<QWidget> m_versionWC;
    QPointer<QWidget> m_helpVC;
    QPointer<QWidget> m_blurView;
    QPointer<PXPopover> m_trashSignPop;
    QPointer<PXPopover> m_cloudSignPop;
    QPointer<PXWindow> m_questionWindow;
    QPointer<PXPopover> m_qqPopover;
    QPointer<PXPopover> m_feedbackPopover;
    QPointer<QFileDialog> m_savePanelDialog;
    QPointer<QVariantAnimation> m_leftAnimation;
    QPointer<QVariantAnimation> m_rightAnimation;
    SavePanelRunner m_savePanel;
    std::function<void(const QString &)> m_reveal;
    QStringList m_wastOldArr;
    QStringList m_wastNewArr;
    QList<std::shared_ptr<PXSearchResult>> m_results;
    bool m_hasResults = false;
    QObject *m_gridBridge = nullptr;
    QPointer<QPushButton> m_topBarMoreBtn;
};
