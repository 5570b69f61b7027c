#pragma once

// The application object. It adds no behaviour of its own.

#include <QApplication>

class PXApplication : public QApplication
{
    Q_OBJECT
public:
    PXApplication(int &argc, char **argv);
};
