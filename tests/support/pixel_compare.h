#pragma once

#include <QImage>
#include <QRect>
#include <QScreen>
#include <QWidget>

// The window's pixels as the event loop painted them, piece by piece (its
// backing store), and the window painted whole afresh.
inline QImage backingStorePixels(QWidget *window)
{
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

inline QImage freshPaintPixels(QWidget *window)
{
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels of `area` (the whole picture when it is left empty) that differ
// between two pictures, leaving out those in `skip`; -1 when the pictures'
// sizes differ.
inline int differingPixels(const QImage &a, const QImage &b, const QRect &area = {}, const QRect &skip = {})
{
    if (a.size() != b.size())
        return -1;
    const QRect r = area.isNull() ? a.rect() : area.intersected(a.rect());
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (!skip.contains(x, y))
                count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}
