/*
 * Keeps a set of ticked row numbers in step with a column of tick boxes. Both setItems and the
 * Select All box go through rebuildRows(true), which puts one state on every row and writes it
 * into the set, while reloadData goes through rebuildRows(false), which only reads the set. A
 * click on a single row goes to checkView, which updates the set and then works out the Select All
 * state from it.
 */
#include "common/widgets/PXAlertListView.h"

#include "common/widgets/WidgetResources.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// The static inside the function is built on first use, so setting or reading the provider does
// not depend on start-up order.
std::function<QIcon()>& iconProvider() {
    static std::function<QIcon()> p;
    return p;
}
}  // namespace

void PXAlertListView::setSpaceIconProvider(std::function<QIcon()> provider) {
    iconProvider() = std::move(provider);
}

QIcon PXAlertListView::spaceIcon() {
    // The application installs the sidebar's project icon at launch.
    return iconProvider() ? iconProvider()() : QIcon();
}

PXAlertListView* PXAlertListView::alertListView() { return new PXAlertListView(); }

PXAlertListView::PXAlertListView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_tableView = new QTableWidget(this);
    m_tableView->setColumnCount(1);
    m_tableView->horizontalHeader()->hide();
    m_tableView->verticalHeader()->hide();
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    m_tableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_tableView->setShowGrid(false);
    m_tableView->verticalHeader()->setDefaultSectionSize(28);
    m_tableView->setMinimumSize(260, 120);
    layout->addWidget(m_tableView, 1);
    m_selectAllBtn = new QCheckBox(this);
    // setChecked does not emit clicked, so ticking this box from code, as checkView does, does not
    // rebuild the rows.
    connect(m_selectAllBtn, &QCheckBox::clicked, this, [this] { selectAll(m_selectAllBtn); });
    layout->addWidget(m_selectAllBtn);
}

void PXAlertListView::setItems(const QStringList& items) {
    m_items = items;
    m_selectAll = true;
    m_selectAllBtn->setChecked(true);
    m_selectAllBtn->setText(PXWidgetResources::localizedString(QStringLiteral("Select All"),
                                                               QStringLiteral("PXLocalize"), QString()));
    rebuildRows(true);
}

void PXAlertListView::reloadData() { rebuildRows(false); }

// Each rebuild makes new cells, so a box obtained from checkBoxForRow must not be kept across one.
void PXAlertListView::rebuildRows(bool fromFlag) {
    m_tableView->clearContents();
    m_tableView->setRowCount(int(m_items.size()));
    for (int r = 0; r < m_items.size(); ++r) m_tableView->setCellWidget(r, 0, makeCell(r, fromFlag));
}

QWidget* PXAlertListView::makeCell(int r, bool fromFlag) {
    if (r >= m_items.size()) return nullptr;
    auto* cell = new QWidget();
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(6);
    auto* box = new QCheckBox(cell);
    auto* image = new QLabel(cell);
    image->setPixmap(spaceIcon().pixmap(18, 18));
    image->setFixedSize(18, 18);
    auto* text = new QLabel(m_items[r], cell);
    // Names are shown literally, even when they contain something that looks like markup.
    text->setTextFormat(Qt::PlainText);
    row->addWidget(box);
    row->addWidget(image);
    row->addWidget(text, 1);
    // The row number travels on the box itself; checkView reads it back from this property.
    box->setProperty("_pxRow", r);
    connect(box, &QCheckBox::clicked, this, [this, box] { checkView(box); });
    if (fromFlag) {
        box->setChecked(m_selectAll);
        if (m_selectAll) {
            // The set is made at the first tick, which lets hasSelectIndexSet tell "nothing was
            // ever ticked" from "everything was unticked again", where the set exists but is
            // empty.
            if (!m_selectIndexSet) m_selectIndexSet = QSet<qint64>();
            m_selectIndexSet->insert(r);
        } else if (m_selectIndexSet) {
            m_selectIndexSet->remove(r);
        }
    } else {
        // A row made again keeps the user's choice.
        box->setChecked(m_selectIndexSet && m_selectIndexSet->contains(r));
    }
    return cell;
}

QCheckBox* PXAlertListView::checkBoxForRow(int row) const {
    QWidget* cell = m_tableView->cellWidget(row, 0);
    return cell ? cell->findChild<QCheckBox*>() : nullptr;
}

void PXAlertListView::selectAll(QCheckBox* box) {
    // A null box counts as not ticked, so the rows are then all cleared.
    m_selectAll = box && box->isChecked();
    rebuildRows(true);
}

void PXAlertListView::checkView(QCheckBox* box) {
    if (!box) return;
    const qint64 r = box->property("_pxRow").toLongLong();
    // The set is changed only where it disagrees with the box, so a repeated call for the same
    // state leaves it alone.
    if (m_selectIndexSet && m_selectIndexSet->contains(r) && !box->isChecked()) {
        m_selectIndexSet->remove(r);
    } else if (box->isChecked() && !(m_selectIndexSet && m_selectIndexSet->contains(r))) {
        if (!m_selectIndexSet) m_selectIndexSet = QSet<qint64>();
        m_selectIndexSet->insert(r);
    }
    // With rows 0, 1 and 2 ticked out of three items, unticking row 1 leaves 2 against 3 and
    // clears Select All; ticking it again brings it back.
    m_selectAll = selectIndexSet().size() == m_items.size();
    m_selectAllBtn->setChecked(m_selectAll);
}
