#include "app/StandIns.h"

#include "model/PXMapSqliteModel.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/WinReg.h"
#include "projects/sidebar/PXTreeNode.h"
#include "store/PXSqliteModelManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

PXHomeViewControllerStandIn::PXHomeViewControllerStandIn(QWidget *parent) : PXBaseViewController(parent)
{
    setObjectName(QStringLiteral("PXHomeViewController"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(Bundle::localizedString(QStringLiteral("name"), QStringLiteral("PXLocalize")), this);
    QFont f = title->font();
    f.setPointSize(22);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    m_projectNewBtn = new QPushButton(Bundle::localizedString(QStringLiteral("new_project"), QStringLiteral("PXLocalize")), this);
    m_projectNewBtn->setObjectName(QStringLiteral("projectNewBtn"));
    m_projectNewBtn->setMinimumSize(180, 44);
    layout->addStretch(1);
    layout->addWidget(title);
    layout->addSpacing(24);
    layout->addWidget(m_projectNewBtn, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    connect(m_projectNewBtn, &QPushButton::clicked, this, [this]() {
        if (itemSelectedBlock)
            itemSelectedBlock(0);
    });
}

PXMainViewControllerStandIn::PXMainViewControllerStandIn(QWidget *parent) : PXBaseViewController(parent)
{
    setObjectName(QStringLiteral("PXMainViewController"));
    auto *layout = new QHBoxLayout(this);
    m_mapList = new QListWidget(this);
    m_mapList->setObjectName(QStringLiteral("mapList"));
    m_mapList->setMaximumWidth(220);
    m_mapView = new QLabel(this);
    m_mapView->setObjectName(QStringLiteral("mapView"));
    m_mapView->setAlignment(Qt::AlignCenter);
    m_mapView->setAutoFillBackground(true);
    QPalette pal = m_mapView->palette();
    pal.setColor(QPalette::Window, QColor(0xf4, 0xf6, 0xf8));
    m_mapView->setPalette(pal);
    layout->addWidget(m_mapList);
    layout->addWidget(m_mapView, 1);
    connect(m_mapList, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const PXMapModelList list = maps();
        const int row = m_mapList->row(item);
        if (row >= 0 && row < list.size())
            loadMap(list[row]);
    });
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("PXFileNewNotification"), QVariant(), this,
                                                    [this](const Notification &) { createNewFile(); });
}

bool PXMainViewControllerStandIn::currentWindowIsActiveWindow() const
{
    const QWindow *mine = window() ? window()->windowHandle() : nullptr;
    return mine && WinReg::frontWindow() == mine;
}

PXMapModelList PXMainViewControllerStandIn::maps() const
{
    PXMapModelList out;
    if (!m_spaceModel || !m_spaceModel->rootFileModel())
        return out;
    std::function<void(const PXMapModelPtr &)> walk = [&](const PXMapModelPtr &m) {
        for (const PXMapModelPtr &child : m->childFileModels()) {
            if (child->type() == 1)
                out.append(child);
            walk(child);
        }
    };
    walk(m_spaceModel->rootFileModel());
    return out;
}

void PXMainViewControllerStandIn::setSpaceModel(const PXWorkSpaceModelPtr &project)
{
    m_spaceModel = project;
    m_currentMap.reset();
    if (project && !project->rootFileModel())
        project->loadFileModelFromDB(PXSqliteModelManager::shareManager()->db());
    reloadList();
    const PXMapModelList list = maps();
    PXMapModelPtr chosen;
    if (project)
        for (const PXMapModelPtr &m : list)
            if (m->identifier() == project->lastOpenFileID())
                chosen = m;
    if (!chosen && !list.isEmpty())
        chosen = list.first();
    loadMap(chosen);
}

void PXMainViewControllerStandIn::reloadList()
{
    m_mapList->clear();
    for (const PXMapModelPtr &m : maps())
        m_mapList->addItem(m->name());
}

void PXMainViewControllerStandIn::loadMap(const PXMapModelPtr &map)
{
    m_currentMap = map;
    m_mapView->setText(map ? map->name() : QString());
    const PXMapModelList list = maps();
    for (int i = 0; i < list.size(); ++i)
        if (list[i] == map)
            m_mapList->setCurrentRow(i);
    if (map && m_spaceModel && m_spaceModel->lastOpenFileID() != map->identifier())
        m_spaceModel->setLastOpenFileID(map->identifier());
}

void PXMainViewControllerStandIn::createNewFile()
{
    if (!m_spaceModel || !currentWindowIsActiveWindow())
        return;
    const PXTreeNodePtr projectItem = PXTreeNode::initWithSpaceModel(m_spaceModel);
    if (projectItem->childNodes().isEmpty())
        return;
    const PXTreeNodePtr rootItem = projectItem->childNodes().first();
    const PXTreeNodePtr item = rootItem->createNewChildNodeWithType(1, QStringLiteral("New File"), 0, 0, 0, -1);
    if (!item || !item->nodeModel())
        return;
    reloadList();
    loadMap(item->nodeModel());
}
