#pragma once
// The symbol palette of a project window: LaTeX symbols as image tiles in
// named groups that users keep. A click on a symbol posts
// "latexViewFormula" with its LaTeX; the add tile (element 0 of every group)
// opens the all-symbols picker. Groups live in "latexClassify_1_8_0.plist"
// in the Documents folder, their display order in the user default
// "fileOrderArr"; four default groups are made on first use.
//
// A widget of 460 x 180 at the bottom of the canvas area, hidden at first.
// Both grids count y downwards (the group rows are 25 points high).
#include "common/grid/DWGridView.h"
#include "common/grid/DWGridViewItem.h"

#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class PXAllLatexWindowController;

class PXLatexNewView : public QWidget,
                       public DWGridViewDataSource,
                       public DWGridViewDelegate,
                       public DWGridViewItemDelegate {
    Q_OBJECT
public:
    // The user groups in file order: name -> image names.
    using Groups = std::vector<std::pair<QString, QStringList>>;

    static QString groupsFilePath();

    explicit PXLatexNewView(QWidget* parent = nullptr);
    ~PXLatexNewView() override;

    // ---- state ----------------------------------------------------------------
    bool isFixed = false;
    bool latexIsEditing = false;
    bool isDoAddBtn = false;
    bool isDelete = false;
    bool isAddNewItem = false;
    bool isDoAddNewFile = false;
    bool logDebug = false;
    qint64 fileNum = 0;
    qint64 renameIndex = 0;
    qint64 selectIndex = -1;
    QString selectItemText;
    QStringList latexItems;
    QStringList fileOrderArr;
    const Groups& latexDic() const { return m_latexDic; }
    DWGridViewItem* selectItem() const { return m_selectItem; }

    DWGridView* latexListView() const { return m_latexListView; }
    DWGridView* latexFileGridView() const { return m_latexFileGridView; }
    QLabel* latexFileName() const { return m_latexFileName; }
    QPushButton* editorButton() const { return m_editorButton; }
    QPushButton* fixedButton() const { return m_fixedButton; }
    QLineEdit* selectTextField() const { return m_selectTextField; }
    QMenu* rightClickMenu() const { return m_rightClickMenu; }
    PXAllLatexWindowController* latexWC() const;
    QWidget* cellShadeView() const { return m_cellShadeView; }
    QWidget* cellDragLine() const { return m_cellDragLine; }
    QString pinImageName() const { return m_pinImage; }

    // ---- groups -----------------------------------------------------------------
    void loadLatexFile();
    void loadFileOrderArr();
    void saveLatexItemWithOutLatex();
    void saveFileOrderArr();
    void saveLatexItems();
    void reloadLatex();
    void chooseGroup(qint64 index);
    void addNewFile();
    bool creatNewLatexFile();
    void getLatexData();
    void lastFileIsediting();
    void latexListItemRename(const QString& newName);
    bool fileRenameWithNewName(const QString& oldName, const QString& newName);
    void deleteClassification();
    void updateLatexItems(const QStringList& items);

    // ---- symbols ------------------------------------------------------------------
    void getLatexWithIndex(qint64 index);
    void popNewLatexWC();
    QStringList getScienceLatexItem() const;
    void dumpLatexItems() const;
    void resizeSubViewFrame();

    // ---- actions --------------------------------------------------------------------
    void viewFixed();
    void cancleFixed();
    void editingLatex();
    void addLatexFile();
    void controlTextDidEndEditing();

    // ---- drags (window locations, Qt's y down) ------------------------------------
    // The point in the group grid's space; whether it lies inside the grid.
    QPointF groupGridPoint(QPointF windowPoint, bool* inside) const;
    // Where the insertion line of a group drag goes for a grid y.
    static double groupDropLineY(double y);

    // ---- grid data source and delegate --------------------------------------------
    qint64 gridViewNumberOfItemsInSection(DWGridView* grid, qint64 section) override;
    DWGridViewItemBase* gridViewItemAtIndex(DWGridView* grid, qint64 index, qint64 section) override;
    void gridViewDidClickItemAtIndex(DWGridView* grid, qint64 index, qint64 section) override;
    void gridViewDidSelectItemAtIndex(DWGridView* grid, qint64 index, qint64 section) override;
    void gridViewDidDoubleClickItemAtIndex(DWGridView*, qint64, qint64) override {}
    void gridViewDidActivateContextMenuWithIndexes(DWGridView* grid, const DWIndexSet& indexes,
                                                   qint64 section) override;
    void gridViewGetLocationOfWindow(DWGridView* grid, QPointF location, DWGridViewItemBase* item) override;
    void gridViewDragItemWithIndex(DWGridView* grid, qint64 start, qint64 end, QPointF endPoint) override;
    void deleteDWGridViewItem(DWGridViewItem* item) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setUpViews();
    void setUpGrids();
    void fitGrids();
    void highlight(DWGridViewItem* item);
    void openNameEditor(DWGridViewItem* item, const QRect& frame);
    bool writeGroups(const Groups& groups) const;
    static Groups readGroups(bool* ok);
    static QStringList* find(Groups& groups, const QString& name);
    void installClickWatch();

    Groups m_latexDic;
    QVariantMap m_latexPlistDic;
    bool m_latexPlistLoaded = false;
    DWGridView* m_latexListView = nullptr;
    DWGridView* m_latexFileGridView = nullptr;
    QScrollArea* m_latexScrollView = nullptr;
    QScrollArea* m_fileScrollView = nullptr;
    DWGridViewItemLayoutPtr m_defaultLayout;
    DWGridViewItemLayoutPtr m_listDefaultLayout;
    QLabel* m_latexFileName = nullptr;
    QLabel* m_sysGroupLabel = nullptr;
    QPushButton* m_fixedButton = nullptr;
    QPushButton* m_editorButton = nullptr;
    QPushButton* m_addButton = nullptr;
    QLineEdit* m_selectTextField = nullptr;
    QMenu* m_rightClickMenu = nullptr;
    QPointer<PXAllLatexWindowController> m_latexWC;
    QLabel* m_dragImageView = nullptr;
    QLabel* m_dragLabel = nullptr;
    QWidget* m_cellShadeView = nullptr;
    QWidget* m_cellDragLine = nullptr;
    DWGridViewItem* m_selectItem = nullptr;
    DWGridViewItemBase* m_dragItem = nullptr;
    QString m_pinImage;
    QPointer<QWidget> m_watchedWindow;
};

// A row of a group list: blue while emphasized (style 1), else clear.
class PXLatexFielCell : public QWidget {
    Q_OBJECT
public:
    explicit PXLatexFielCell(QWidget* parent = nullptr);
    int backgroundStyle() const { return m_style; }
    void setBackgroundStyle(int style);

private:
    int m_style = 0;
};
