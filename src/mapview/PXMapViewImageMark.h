#pragma once

// Within the map image files: the page mark stamped onto a page image the
// caller gives up, so a page as large as the image needs no second bitmap.

#include <QImage>

QImage stampPageMark(QImage &&image, const QImage &mark);
