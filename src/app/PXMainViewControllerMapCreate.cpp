// The new-map window of the project window and the record of the last
// picked map type.
#include "app/PXMainViewController.h"

#include "app/PXMapViewAdapter.h"
#include "common/PXAnalytics.h"
#include "mapview/PXMapView.h"
#include "platform/UserDefaults.h"
#include "projects/PXMapCreateController.h"
#include "store/PXStoreSupport.h"

#include <QGuiApplication>
#include <QScreen>

PXMapCreateController *PXMainViewController::mapCreateWC() const
{
    return m_mapCreateWC;
}

void PXMainViewController::regMapPickWithLayoutType(quint64 layoutType, qint64 skinIndex, quint64 lineType)
{
    UserDefaults::standard().setObject(QStringLiteral("mapTypeLog"),
                                       QVariantList{QVariant::fromValue(layoutType), QVariant::fromValue(skinIndex),
                                                    QVariant::fromValue(lineType)});
}

void PXMainViewController::loadMapCreateWindow()
{
    if (PXStore::refuseEdit())
        return;
    if (m_mapCreateWC) {
        m_mapCreateWC->show();
        m_mapCreateWC->raise();
        m_mapCreateWC->activateWindow();
        return;
    }
    // A window of its own that lives as long as this controller.
    m_mapCreateWC = new PXMapCreateController(this);
    m_mapCreateWC->setWindowFlag(Qt::Window, true);
    m_mapCreateWC->setFixedSize(720, 600);
    QScreen *screen = window() && window()->screen() ? window()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        m_mapCreateWC->move(area.center() - QPoint(360, 300));
    }
    QPointer<PXMainViewController> self(this);
    m_mapCreateWC->setSelectedBlock([self](qint64 tab, qint64 index) {
        if (self)
            self->mapPickDone(tab, index);
    });
    m_mapCreateWC->show();
    m_mapCreateWC->raise();
    m_mapCreateWC->activateWindow();
    m_mapCreateWC->setItemSize(QSizeF(178, 107));
}

void PXMainViewController::mapPickDone(qint64 tab, qint64 index)
{
    // Hidden, not closed: the next opening shows the same tab.
    if (m_mapCreateWC)
        m_mapCreateWC->hide();
    const quint64 layoutType = PXMapCreateController::layoutTypeForTab(tab);
    const quint64 lineType = PXMapCreateController::lineTypeForTab(tab);
    // The stored skin of the preview, by the canvas's conversion.
    qint64 skinIndex = 0;
    if (auto *adapter = dynamic_cast<PXMapViewAdapter *>(m_mapView.get()); adapter && adapter->canvas())
        skinIndex = adapter->canvas()->getOldSkinIndex(index);
    addNewItemWithName(QString(), int(layoutType), int(skinIndex), int(lineType));
    PXAnalytics::RecordEvent(QStringLiteral("创建新文件-按钮"));
}
