#pragma once

// The home window's content: a grid of eight project templates followed by
// an Import item, and a New Project button under the grid. A template (by a
// double click, the button or the context menu) runs itemSelectedBlock with
// its index; the Import item turns one ".plexora" or ".xmind" document into
// a new project, put first in the project list and announced with
// "openMapModelNotice" so that the application opens it.

#include "common/grid/DWGridView.h"
#include "common/grid/DWGridViewItemLayout.h"
#include "common/widgets/PXBaseViewController.h"
#include "documents/PXZipPath.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QPushButton>

#include <functional>

class QMenu;
class QScrollArea;

class PXHomeViewController : public PXBaseViewController, public DWGridViewDataSource, public DWGridViewDelegate
{
    Q_OBJECT
public:
    explicit PXHomeViewController(QWidget *parent = nullptr);
    ~PXHomeViewController() override;

    // The run of the update check the view asks for when it is set up; the
    // application installs it (none: no check).
    static void setVersionCheck(std::function<void()> check);

    void reloadData();
    // Action of the New Project button.
    void addNewAction();
    // Import of one document as a new project: the open panel, then
    // importFileAtPath with the chosen file.
    void importFile();
    void importFileAtPath(const QString &path);

    using ItemSelectedBlock = std::function<void(qint64 index)>;
    ItemSelectedBlock itemSelectedBlock() const { return m_itemSelectedBlock; }
    void setItemSelectedBlock(ItemSelectedBlock block) { m_itemSelectedBlock = std::move(block); }

    qint64 selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(qint64 index) { m_selectedIndex = index; }
    const QList<QImage> &items() const { return m_items; }
    DWGridView *gridView() const { return m_gridView; }
    QPushButton *projectNewBtn() const { return m_projectNewBtn; }
    QWidget *backView() const { return m_backView; }
    QWidget *bottomView() const { return m_bottomView; }
    // The item context menu: "new_project", then "Import_File".
    QMenu *itemMenu() const { return m_itemMenu; }
    DWGridViewItemLayoutPtr defaultLayout() const { return m_defaultLayout; }
    DWGridViewItemLayoutPtr hoverLayout() const { return m_hoverLayout; }
    DWGridViewItemLayoutPtr selectionLayout() const { return m_selectionLayout; }

    // Item size for a grid width: a third of it (whole) minus 2, by a third
    // times 0.65 (whole).
    static QSizeF itemSizeForWidth(double width);

    // DWGridViewDataSource
    qint64 gridViewNumberOfItemsInSection(DWGridView *grid, qint64 section) override;
    DWGridViewItemBase *gridViewItemAtIndex(DWGridView *grid, qint64 index, qint64 section) override;
    // DWGridViewDelegate
    void gridViewDidClickItemAtIndex(DWGridView *grid, qint64 index, qint64 section) override;
    void gridViewDidDoubleClickItemAtIndex(DWGridView *grid, qint64 index, qint64 section) override;
    void gridViewDidActivateContextMenuWithIndexes(DWGridView *grid, const DWIndexSet &indexes,
                                                   qint64 section) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void viewDidLoad();
    void layoutViews();
    void prepareItemMenu(const DWIndexSet &indexes);
    qint64 menuIndex() const;
    // The Import item imports; any other item makes a project from its template.
    void openItem(qint64 index);
    void chooseTemplate(qint64 index);
    void finishImport(const std::shared_ptr<class PXWorkSpaceModel> &project, const QString &kind,
                      const QString &reason = QString());

    QList<QImage> m_items;
    qint64 m_selectedIndex = 0;
    ItemSelectedBlock m_itemSelectedBlock;
    DWGridViewItemLayoutPtr m_defaultLayout, m_hoverLayout, m_selectionLayout;
    QImage m_selectedImage, m_hoveredImage;
    QPointer<QScrollArea> m_scrollView;
    QPointer<DWGridView> m_gridView;
    QPointer<QPushButton> m_projectNewBtn;
    QPointer<QWidget> m_backView, m_bottomView;
    QPointer<QMenu> m_itemMenu;
    // The staging of the XMind import being read; emptied when it ends.
    PXZipPath m_staging;
    // The XMind import running from this window, if any.
    QPointer<class PXXMindImportTask> m_xmindImport;
};
