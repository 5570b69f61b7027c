#pragma once

// Helpers shared by the files of PXMainViewController.

#include "common/widgets/WidgetResources.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>

namespace MainWindowUi {

inline QString L(const QString &key, const QString &table, const QString &defaultValue = {})
{
    return PXWidgetResources::localizedString(key, table, defaultValue);
}

inline QIcon image(const QString &name)
{
    return PXWidgetResources::imageNamed(name);
}

inline QColor grey(int n)
{
    return QColor(n, n, n);
}

// Paints the widget's background in a colour.
inline void setBackground(QWidget *w, const QColor &c)
{
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    w->setPalette(pal);
}

inline QColor background(const QWidget *w)
{
    return w->palette().color(QPalette::Window);
}

// Analytics (category, action).
void report(const QString &category, const QString &action);

} // namespace MainWindowUi
