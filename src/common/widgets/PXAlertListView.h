#pragma once
// A list of names with tick boxes and a Select All box, shown inside alerts
// (choosing projects to upload or download). The caller reads
// selectIndexSet() after the alert's first button was pressed.

#include <QIcon>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCheckBox>
#include <QTableWidget>

class PXAlertListView : public QWidget {
    Q_OBJECT
public:
    // A new list with its table and Select All box.
    static PXAlertListView* alertListView();
    explicit PXAlertListView(QWidget* parent = nullptr);

    QStringList items() const { return m_items; }
    // Stores the items, ticks every row and the Select All box.
    void setItems(const QStringList& items);
    // The ticked rows; empty until the first row is ticked.
    QSet<qint64> selectIndexSet() const { return m_selectIndexSet.value_or(QSet<qint64>()); }
    bool hasSelectIndexSet() const { return m_selectIndexSet.has_value(); }
    bool selectAllFlag() const { return m_selectAll; }

    // Action of the Select All box: every row follows its state.
    void selectAll(QCheckBox* box);
    // Action of a row's tick box.
    void checkView(QCheckBox* box);
    // Rebuilds the rows; ticks follow selectIndexSet.
    void reloadData();

    QCheckBox* selectAllBtn() const { return m_selectAllBtn; }
    QTableWidget* tableView() const { return m_tableView; }
    // The tick box of row r (null when out of range).
    QCheckBox* checkBoxForRow(int row) const;

    // Where the project icon of every row comes from (by default the
    // "project_symbol_icon" image of the resources).
    static void setSpaceIconProvider(std::function<QIcon()> provider);
    static QIcon spaceIcon();

private:
    void rebuildRows(bool fromFlag);
    QWidget* makeCell(int row, bool fromFlag);

    QStringList m_items;
    bool m_selectAll = false;
    std::optional<QSet<qint64>> m_selectIndexSet;
    QPointer<QCheckBox> m_selectAllBtn;
    QPointer<QTableWidget> m_tableView;
};
