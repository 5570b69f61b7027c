// The two searches of the project window: the node search of the right
// panel's search tab lists the project's nodes whose text contains a text,
// by map; the file search above the file tree filters the tree to the
// folders and maps whose names contain a text. Both run on Return; emptying
// the file search ends its filter at once.
#include "app/PXMainViewController.h"

#include "app/PXMainViewControllerPrivate.h"
#include "common/PXAnalytics.h"
#include "mapview/nodebase/PXMapNode.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXSearchResult.h"
#include "projects/PXFileTreeModel.h"
#include "projects/PXMainControllerEvent.h"
#include "projects/PXOutlineView.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>

using namespace MainWindowUi;

// Takes the result list that m_mainEvent holds and puts it into the search tab, then wires both
// search fields to the same handlers. m_mainEvent must exist before this runs, because it is used
// without a check.
void PXMainViewController::configSearchFields()
{
    searchResultListView = m_mainEvent->searchResultListView();
    searchResultListView->setParent(searchBackView);
    if (QLayout *layout = searchBackView->layout())
        layout->addWidget(searchResultListView);
    searchResultListView->setFrameShape(QFrame::NoFrame);
    // Changing a widget's parent hides it in Qt, so the list has to be shown again after the move.
    searchResultListView->show();

    for (QLineEdit *field : {textSearchField, fileSearchField}) {
        field->setClearButtonEnabled(true);
        connect(field, &QLineEdit::returnPressed, this, [this, field] { control(field, insertNewlineCommand()); });
        connect(field, &QLineEdit::textChanged, this, [this, field] { controlTextDidChange(field); });
        // The clear button's action.
        const QList<QAction *> actions = field->findChildren<QAction *>();
        // Qt adds the clear button as a child action with this internal object name, and only once
        // the clear button is enabled. If no action has that name nothing is connected, and a
        // click on the button then reaches this class only as a text change.
        for (QAction *action : actions)
            if (action->objectName() == QLatin1String("_q_qlineeditclearaction"))
                connect(action, &QAction::triggered, this, [this, field] { clearSearchField(field); });
    }
}

// ---- fields ----------------------------------------------------------------------------

bool PXMainViewController::control(QObject *control, const QString &command)
{
    // False tells the caller that the command was not handled. Return is the one command taken
    // here, and it answers true whichever field sent it.
    if (command != insertNewlineCommand())
        return false;
    if (control == textSearchField) {
        PXAnalytics::RecordEvent(QStringLiteral("点击搜索-成功状态"));
        const QString text = textSearchField->text();
        // The old results go first, so an empty text or a window without a project ends with an
        // empty list and the no-result label showing. m_hasResults becomes true once a project was
        // searched, even when nothing matched.
        m_results.clear();
        m_hasResults = false;
        const PXMapModelPtr root = m_spaceModel ? m_spaceModel->rootFileModel() : nullptr;
        if (!text.isEmpty()) {
            report(QStringLiteral("项目详情页"), QStringLiteral("搜索含关键字的节点"));
            if (root) {
                m_results = root->searchResultForNodeWithKey(text);
                m_hasResults = true;
            }
        }
        m_isSearching = true;
        noResultLabel->setVisible(m_results.isEmpty());
        PXFileTreeModel *model = m_mainEvent->searchResultModel();
        model->setFiltered(false, text);
        model->setResults(m_results);
        searchResultListView->setKeyText(text);
        searchResultListView->setIsSearching(true);
        searchResultListView->expandAll();
        return true;
    }
    if (control == fileSearchField) {
        const QString text = fileSearchField->text();
        PXOutlineView *list = m_mainEvent->fileListView();
        if (!text.isEmpty()) {
            m_rootTreeNode->searchFileForKeyText(text);
            // The searching flag must be set before reloadFilteredFileList, whose delayed step
            // reads it back from the list to choose how the tree's rows are laid out.
            list->setIsSearching(true);
            list->setKeyText(text);
            m_mainEvent->fileTreeModel()->setFiltered(true, text);
        } else {
            list->setIsSearching(false);
            m_mainEvent->fileTreeModel()->setFiltered(false);
        }
        reloadFilteredFileList();
        return true;
    }
    if (QLineEdit *rename = m_mainEvent->textFieldInRenameView(); rename && control == rename) {
        rename->clearFocus();
        rename->setReadOnly(true);
        m_mainEvent->endEdtingWithTextFeild();
        return true;
    }
    return true;
}

void PXMainViewController::controlTextDidChange(QObject *field)
{
    // Code that empties a search field itself sets this flag, so that its own change is not taken
    // for the user's and the list is not reloaded twice.
    if (m_settingSearchText)
        return;
    if (field == fileNameField) {
        createBtn->setEnabled(!fileNameField->text().isEmpty());
        return;
    }
    if (field != fileSearchField)
        return;
    PXOutlineView *list = m_mainEvent->fileListView();
    // Typing alone filters nothing. Only a field that became empty while a filter is on gets past
    // this test, and the full tree then comes back without Return.
    if (!fileSearchField->text().isEmpty() || !list->isSearching())
        return;
    list->setIsSearching(false);
    m_mainEvent->fileTreeModel()->setFiltered(false);
    reloadFileListView();
    QPointer<PXMainViewController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_rootTreeNode)
            self->m_rootTreeNode->outlineView(self->m_mainEvent->fileListView(), false);
    });
}

void PXMainViewController::endSearchingFile()
{
    if (!m_mainEvent)
        return;
    PXOutlineView *list = m_mainEvent->fileListView();
    list->setIsSearching(false);
    m_mainEvent->fileTreeModel()->setFiltered(false);
    if (fileSearchField) {
        {
            // The flag returns to its former value at the end of this block, so just the setText
            // call is silenced and later typing is noticed again.
            const QScopedValueRollback setting(m_settingSearchText, true);
            fileSearchField->setText(QString());
        }
        fileSearchField->clearFocus();
    }
    reloadFilteredFileList();
}

void PXMainViewController::reloadFilteredFileList()
{
    reloadFileListView();
    // The tree's rows follow on the next turn, once the list has its rows.
    QPointer<PXMainViewController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_rootTreeNode)
            return;
        PXOutlineView *list = self->m_mainEvent->fileListView();
        // The searching state is read when the timer fires, not when it was queued, so a filter
        // that ended in between is respected.
        self->m_rootTreeNode->outlineView(list, list->isSearching());
    });
}

// ---- the result list's selection on the canvas --------------------------------------------

void PXMainViewController::revealCanvasNode(const PXNodeModelPtr &node)
{
    // A null model, or one whose node is not a canvas node, gives null here and the call changes
    // nothing.
    auto *view = node ? dynamic_cast<PXMapNode *>(node->node()) : nullptr;
    if (!view)
        return;
    // When the node is already the whole selection, it is neither selected again nor shown again.
    if (m_mapView->selectedNodes() == QList<PXMapNode *>{view})
        return;
    m_mapView->setSelectedNodes({view});
    m_mapView->showSelectedNode(view);
}

void PXMainViewController::loadMapOnCanvasSelectingNode(const PXMapModelPtr &map, const PXNodeModelPtr &node)
{
    m_mapView->loadMapModelSelectingNode(map, 0, node);
}
