// Alerts shown as window-modal sheets; alerts nobody asked for as
// unrequested windows beside the window (UnrequestedWindow).
#include "common/widgets/Alert.h"
#include "common/widgets/UnrequestedWindow.h"

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

void Alert::beginSheetModalForWindow(QWidget* window, Completion completion) {
    beginSheet(window, std::move(completion), UnrequestedWindow::inScope());
}

void Alert::beginUnrequestedSheetForWindow(QWidget* window, Completion completion) {
    beginSheet(window, std::move(completion), true);
}

void Alert::beginSheet(QWidget* window, Completion completion, bool unrequested) {
    for (const auto& c : m_sheetConnections) disconnect(c);
    m_sheetConnections.clear();
    if (m_sheet) {
        m_sheet->layout()->removeWidget(contentView());
        contentView()->setParent(nullptr);
        m_sheet->deleteLater();
    }
    layout();

    QWidget* parent = window ? window->window() : nullptr;
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    auto* box = new QVBoxLayout(dialog);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(contentView());
    m_sheet = dialog;

    auto finish = [this, dialog, completion](qint64 response) {
        for (const auto& c : m_sheetConnections) disconnect(c);
        m_sheetConnections.clear();
        // The content outlives the dialog: the alert owns it.
        dialog->layout()->removeWidget(contentView());
        contentView()->setParent(nullptr);
        contentView()->hide();
        m_sheet = nullptr;
        dialog->done(static_cast<int>(response));
        dialog->close();
        if (completion) completion(response);
    };
    for (QPushButton* b : m_buttons) {
        m_sheetConnections.append(connect(b, &QAbstractButton::clicked, this,
                                          [this, b, finish] { finish(kFirstButtonReturn + indexOfButton(b)); }));
    }
    // Escape answers like the last button (Cancel in our alerts).
    m_sheetConnections.append(connect(dialog, &QDialog::rejected, this, [this, finish] {
        if (m_sheet) finish(kFirstButtonReturn + qMax<qsizetype>(0, m_buttons.size() - 1));
    }));
    if (unrequested)
        UnrequestedWindow::show(dialog);
    else
        dialog->open();
}
