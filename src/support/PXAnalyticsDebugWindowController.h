#pragma once
// A developers' window listing every web-analytics hit built during the run,
// newest first. It exists only when the user default "ShowDebugMenu" is YES
// when it is first asked for (the application asks at start-up, so
// collecting starts before the first hit); otherwise nothing is collected
// and showing it does nothing.
#include "platform/NotificationCenter.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

// The hits as rows; the columns are the fields t, ec, ea, el and cd.
class PXAnalyticsEventListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    static const QStringList &columnKeys();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void insertFront(const QVariantMap &event);
    const QList<QVariantMap> &events() const { return m_events; }

private:
    QList<QVariantMap> m_events;
};

class PXAnalyticsDebugWindowController : public QObject
{
    Q_OBJECT
public:
    // The shared controller, decided once; null when "ShowDebugMenu" was off.
    static PXAnalyticsDebugWindowController *sharedController();
    // Run at start-up: makes the shared controller when the default is on.
    static void load();
    // Shows the shared controller's window; nothing without a controller.
    static void showWindow(QObject *sender);
    static QString windowNibName() { return QStringLiteral("AnalyticsWindow"); }
    // Forgets the decision and the controller (tests).
    static void resetForTesting();

    ~PXAnalyticsDebugWindowController() override;

    const QList<QVariantMap> &eventsArray() const { return m_model.events(); }
    PXAnalyticsEventListModel *eventsArrayController() { return &m_model; }
    // The window, made on first use.
    QWidget *window();

private:
    PXAnalyticsDebugWindowController();
    void analyticsReceived(const Notification &notification);

    PXAnalyticsEventListModel m_model;
    ObserverToken m_token;
    QPointer<QWidget> m_window;
};
