/*
 * Builds the home content in its constructor, a bold localized title over one button, and passes
 * each click to the callback its owner sets.
 */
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
    // Starts from the label's own font, so only size and weight change and the family stays.
    QFont f = title->font();
    f.setPointSize(22);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    m_projectNewBtn = new QPushButton(Bundle::localizedString(QStringLiteral("new_project"), QStringLiteral("PXLocalize")), this);
    m_projectNewBtn->setObjectName(QStringLiteral("projectNewBtn"));
    m_projectNewBtn->setMinimumSize(180, 44);
    // Equal stretches here and after the button keep the pair vertically centred at any height.
    layout->addStretch(1);
    layout->addWidget(title);
    layout->addSpacing(24);
    layout->addWidget(m_projectNewBtn, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // The callback is looked up at click time, so it may be set after construction; while it is
    // empty, a click does nothing.
    connect(m_projectNewBtn, &QPushButton::clicked, this, [this]() {
        if (itemSelectedBlock)
            itemSelectedBlock(0);
    });
}
