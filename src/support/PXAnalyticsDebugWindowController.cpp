/*
 * Shows analytics events as they happen in a small debug table, newest first. The controller
 * exists only if the ShowDebugMenu preference is on when it is first asked for; from then on it
 * observes the analytics notification and queues each event to its list model. The window is built
 * on first request as a view on that model, so events received before it opens are already listed.
 * SharedState holds the one controller together with the decision whether to have it.
 */
#include "support/PXAnalyticsDebugWindowController.h"

#include "platform/UserDefaults.h"
#include "support/HBGADictionaryBuilder.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

// List model ------------------------------------------------------------------

const QStringList &PXAnalyticsEventListModel::columnKeys()
{
    static const QStringList keys{QStringLiteral("t"), QStringLiteral("ec"), QStringLiteral("ea"),
                                  QStringLiteral("el"), QStringLiteral("cd")};
    return keys;
}

int PXAnalyticsEventListModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent must yield 0.
    return parent.isValid() ? 0 : int(m_events.size());
}

int PXAnalyticsEventListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columnKeys().size());
}

QVariant PXAnalyticsEventListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= m_events.size())
        return {};
    // value() gives an empty string for an unknown column and an invalid variant for an absent
    // field, so a hit without "el" shows a blank cell.
    return m_events[index.row()].value(columnKeys().value(index.column())).toString();
}

QVariant PXAnalyticsEventListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return columnKeys().value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void PXAnalyticsEventListModel::insertFront(const QVariantMap &event)
{
    // The begin and end calls must enclose the change, so that attached views shift their existing
    // rows down by one and stay in step with the list.
    beginInsertRows({}, 0, 0);
    m_events.prepend(event);
    endInsertRows();
}

// Controller ------------------------------------------------------------------

namespace {
struct SharedState
{
    // Needed besides the pointer, since a null controller may mean either "not asked yet" or
    // "preference off". Once set, a changed preference has no effect until resetForTesting().
    bool decided = false;
    std::unique_ptr<PXAnalyticsDebugWindowController> controller;
};

SharedState &shared()
{
    static SharedState state;
    return state;
}
} // namespace

PXAnalyticsDebugWindowController *PXAnalyticsDebugWindowController::sharedController()
{
    SharedState &state = shared();
    if (!state.decided) {
        state.decided = true;
        if (UserDefaults::standard().boolForKey(QStringLiteral("ShowDebugMenu")))
            state.controller.reset(new PXAnalyticsDebugWindowController());
    }
    return state.controller.get();
}

void PXAnalyticsDebugWindowController::load()
{
    // Creates the controller early, so that events are recorded before anyone opens the window.
    sharedController();
}

void PXAnalyticsDebugWindowController::showWindow(QObject *)
{
    if (PXAnalyticsDebugWindowController *controller = sharedController()) {
        QWidget *window = controller->window();
        window->show();
        window->raise();
    }
}

void PXAnalyticsDebugWindowController::resetForTesting()
{
    // Destroying the controller also ends its observation and deletes its window; clearing the
    // flag makes the next request read the preference again.
    shared().controller.reset();
    shared().decided = false;
}

PXAnalyticsDebugWindowController::PXAnalyticsDebugWindowController()
{
    m_token = NotificationCenter::defaultCenter().addObserver(
        kAnalyticsEventNotification, {}, this, [this](const Notification &n) { analyticsReceived(n); });
}

PXAnalyticsDebugWindowController::~PXAnalyticsDebugWindowController()
{
    // Observation ends first, so no new event arrives during teardown. The window goes next, while
    // m_model still exists, because its table points at that member.
    NotificationCenter::defaultCenter().removeObserver(m_token);
    delete m_window;
}

void PXAnalyticsDebugWindowController::analyticsReceived(const Notification &notification)
{
    // Hits may be built on any thread; the list changes on the main thread,
    // one insertion at a time.
    const QVariantMap event = notification.userInfo;
    // The event is captured by value because the call runs later. With the controller as context
    // object, Qt discards calls still pending when it is destroyed.
    QMetaObject::invokeMethod(this, [this, event] { m_model.insertFront(event); }, Qt::QueuedConnection);
}

QWidget *PXAnalyticsDebugWindowController::window()
{
    if (m_window)
        return m_window;
    // Has no parent widget, so the destructor deletes it. Closing it merely hides it, and
    // showWindow() brings the same window back with its contents.
    auto *window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(windowNibName());
    window->setWindowTitle(QStringLiteral("Analytics"));
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *table = new QTableView(window);
    table->setModel(&m_model);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setVisible(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table);
    window->resize(640, 360);
    m_window = window;
    return window;
}
