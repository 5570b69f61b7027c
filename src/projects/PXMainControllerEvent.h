#pragma once

// STAND-IN of the file-command controller of one project window, until the
// file-tree issue builds it: it keeps the fields the window sets, finds the
// default map, shows a map (a plain list of the project's maps stands in for
// the file tree: a click loads its map) and makes a "New File" map in the
// root folder. The other file commands are recorded in `standInCalls` and do
// nothing else.

#include "common/widgets/Alert.h"
#include "model/PXMapSqliteModel.h"

#include <QListWidget>

#include <QObject>
#include <QPointer>
#include <QStringList>

class PXProjectWindow;
class QWidget;

class PXMainControllerEvent : public QObject
{
    Q_OBJECT
public:
    explicit PXMainControllerEvent(QObject *parent = nullptr);
    ~PXMainControllerEvent() override;

    PXProjectWindow *viewController() const { return m_viewController; }
    void setViewController(PXProjectWindow *controller) { m_viewController = controller; }
    bool isQuestionTabBar() const { return m_isQuestionTabBar; }
    void setIsQuestionTabBar(bool on) { m_isQuestionTabBar = on; }
    // Command-click selects several files.
    bool isMultiSelectedState() const { return m_isMultiSelectedState; }
    void setIsMultiSelectedState(bool on) { m_isMultiSelectedState = on; }
    // An in-place rename is being edited.
    bool onEdting() const { return m_onEdting; }
    void setOnEdting(bool on) { m_onEdting = on; }
    // The progress alert of a cloud transfer, while one runs.
    Alert *indicatorAlert() const { return m_indicatorAlert; }
    void setIndicatorAlert(Alert *alert) { m_indicatorAlert = alert; }

    // The first map at or after `model` in tree order (a map is its own);
    // none clears the window's selected map.
    PXMapModelPtr findDefaultMapWithModel(const PXMapModelPtr &model);
    // Selects the map in the list, makes it the window's selected map and
    // loads it on the canvas when the canvas shows another.
    void initialSelectedWithModel(const PXMapModelPtr &model);
    // A new map "New File" (vertical layout) in the root folder, shown.
    void createNewFile();

    // The list standing in for the file tree; the window places it.
    QListWidget *mapList() const { return m_mapList; }
    void reloadList();
    // The project's maps, depth first.
    PXMapModelList maps() const;

    // Recorded file commands.
    void createNewMindFile() { record(QStringLiteral("createNewMindFile")); }
    void createNewGroup() { record(QStringLiteral("createNewGroup")); }
    void previousFile() { record(QStringLiteral("previousFile")); }
    void nextFile() { record(QStringLiteral("nextFile")); }
    void share(QObject *) { record(QStringLiteral("share")); }
    void importFile() { record(QStringLiteral("importFile")); }
    void exportFile() { record(QStringLiteral("exportFile")); }
    void addFileToLabelBar() { record(QStringLiteral("addFileToLabelBar")); }
    void copyFile() { record(QStringLiteral("copyFile")); }
    void pasteFile() { record(QStringLiteral("pasteFile")); }
    void mapViewDidCreateMapModel(const PXMapModelPtr &) { record(QStringLiteral("mapViewDidCreateMapModel")); }
    void mapViewDidAddMapModel(const PXMapModelPtr &) { record(QStringLiteral("mapViewDidAddMapModel")); }
    void didSelectedMapModel(const PXMapModelPtr &, const QString &)
    {
        record(QStringLiteral("didSelectedMapModel"));
    }
    void mapViewDeleteMapModel(const PXMapModelPtr &) { record(QStringLiteral("mapViewDeleteMapModel")); }

    QStringList standInCalls;
    void record(const QString &call) { standInCalls.append(call); }

private:

    PXProjectWindow *m_viewController = nullptr;
    bool m_isQuestionTabBar = false;
    bool m_isMultiSelectedState = false;
    bool m_onEdting = false;
    QPointer<Alert> m_indicatorAlert;
    QPointer<QListWidget> m_mapList;
};
