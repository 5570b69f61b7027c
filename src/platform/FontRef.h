#pragma once
// A font by name and point size, resolved against a font registry that
// tests can replace.
#include <QFont>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class FontRegistry
{
public:
    virtual ~FontRegistry() = default;
    virtual bool isKnownFont(const QString &name) const;
    virtual QString systemFontName() const;

    static FontRegistry &current();
    // Replaces the registry in use; null restores the machine's own.
    static void setCurrent(std::shared_ptr<FontRegistry> registry);
};

struct FontRef
{
    QString name;
    double pointSize = 0;

    // The font of that name at that size; none when the registry does not
    // know the name.
    static std::optional<FontRef> named(const QString &name, double pointSize);
    static FontRef systemFont(double pointSize);
    bool isSystemFont() const;
    QFont toQFont() const;

    friend bool operator==(const FontRef &a, const FontRef &b)
    {
        return a.name == b.name && a.pointSize == b.pointSize;
    }
    friend bool operator!=(const FontRef &a, const FontRef &b) { return !(a == b); }
};
