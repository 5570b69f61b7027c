#pragma once
// The process-wide cache through which formula views get their fonts.
// Main thread only: the cache and the fonts it hands out are not locked, and
// every user of them (formula views, typesetting for the views) runs on the
// main thread. Debug builds assert it.
#include "math/MTFont.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class MTFontManager {
public:
    static MTFontManager *fontManager();

    // The cached font for `name` when `size` equals its size exactly, else a
    // new copy at `size` (copies are not cached). The first request for a
    // name loads the font and fixes the cached size.
    std::shared_ptr<MTFont> fontWithName(const QString &name, double size);
    std::shared_ptr<MTFont> latinModernFontWithSize(double size);
    // "latinmodern-math" at 20 points.
    std::shared_ptr<MTFont> defaultFont();

    QMap<QString, std::shared_ptr<MTFont>> &nameToFontMap() { return m_nameToFontMap; }
    void setNameToFontMap(const QMap<QString, std::shared_ptr<MTFont>> &map) { m_nameToFontMap = map; }

    // Loads both shipped math fonts; returns an empty text when they load,
    // else a message for the user naming what is wrong. Run at start so that
    // a broken installation is reported instead of failing in a formula.
    static QString checkFontResources();
    static QString checkFontResources(const QStringList &names);

private:
    MTFontManager() = default;
    QMap<QString, std::shared_ptr<MTFont>> m_nameToFontMap;
};
