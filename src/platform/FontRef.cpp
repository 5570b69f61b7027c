/*
 * Checks font names and turns a name and size into a QFont. FontRef asks the registry held in
 * g_registry for name checks and the system font name, while toQFont() consults QFontDatabase
 * directly. The font database needs a QGuiApplication, so without one it is not queried and a
 * fixed name serves as the system font.
 */
#include "platform/FontRef.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_registryMutex;
std::shared_ptr<FontRegistry> g_registry;
} // namespace

bool FontRegistry::isKnownFont(const QString &name) const
{
    if (name.isEmpty())
        return false;
    if (name == systemFontName())
        return true;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QStringList families = QFontDatabase::families();
    if (families.contains(name, Qt::CaseInsensitive))
        return true;
    // PostScript-style names such as "Family-Bold".
    const int dash = name.indexOf(u'-');
    // "Foo-Bold" is known when the family "Foo" is, whatever follows the dash; a dash at position
    // 0 leaves no family to look up.
    return dash > 0 && families.contains(name.left(dash), Qt::CaseInsensitive);
}

QString FontRegistry::systemFontName() const
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QStringLiteral("Sans Serif");
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

FontRegistry &FontRegistry::current()
{
    QMutexLocker lock(&g_registryMutex);
    // Also reached after setCurrent() was given null, which is how the default registry comes
    // back.
    if (!g_registry)
        g_registry = std::make_shared<FontRegistry>();
    return *g_registry;
}

void FontRegistry::setCurrent(std::shared_ptr<FontRegistry> registry)
{
    QMutexLocker lock(&g_registryMutex);
    g_registry = std::move(registry);
}

std::optional<FontRef> FontRef::named(const QString &name, double pointSize)
{
    if (!FontRegistry::current().isKnownFont(name))
        return std::nullopt;
    return FontRef{name, pointSize};
}

FontRef FontRef::systemFont(double pointSize)
{
    return FontRef{FontRegistry::current().systemFontName(), pointSize};
}

bool FontRef::isSystemFont() const
{
    return name == FontRegistry::current().systemFontName();
}

QFont FontRef::toQFont() const
{
    QFont f(name);
    // A PostScript-style name ("Helvetica-Bold") that is not a family of its
    // own asks for the family's bold or italic face.
    const int dash = int(name.lastIndexOf(u'-'));
    if (dash > 0 && qobject_cast<QGuiApplication *>(QCoreApplication::instance()) &&
        !QFontDatabase::families().contains(name, Qt::CaseInsensitive)) {
        const QString style = name.mid(dash + 1).toLower();
        const bool bold = style.contains(QStringLiteral("bold"));
        const bool italic = style.contains(QStringLiteral("italic")) || style.contains(QStringLiteral("oblique"));
        // "Foo-BoldItalic" becomes the family "Foo" with both set; "Foo-Light" matches neither and
        // keeps its full name as the family.
        if (bold || italic) {
            f = QFont(name.left(dash));
            f.setBold(bold);
            f.setItalic(italic);
        }
    }
    // setPointSizeF() accepts only sizes above zero; at 0, the default of FontRef, the QFont keeps
    // its own size.
    if (pointSize > 0)
        f.setPointSizeF(pointSize);
    return f;
}
