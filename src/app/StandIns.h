#pragma once

// STAND-IN, replaced by the home-window issue and never extended here:
// - PXHomeViewControllerStandIn: the home window's content, one New Project
//   button ("projectNewBtn") that picks template 0.

#include "common/widgets/PXBaseViewController.h"
#include "model/PXWorkSpaceModel.h"

#include <QPointer>

#include <functional>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

class QAction;

class PXHomeViewControllerStandIn : public PXBaseViewController
{
    Q_OBJECT
public:
    explicit PXHomeViewControllerStandIn(QWidget *parent = nullptr);

    // Called with the picked template index.
    std::function<void(qint64 index)> itemSelectedBlock;
    QPushButton *projectNewBtn() const { return m_projectNewBtn; }

private:
    QPointer<QPushButton> m_projectNewBtn;
};
