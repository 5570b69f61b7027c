#pragma once
// Text with attributes over UTF-16 ranges: background colour, underline
// style and colour, text colour. Drawn through QTextLayout format ranges.
#include "platform/Color.h"

#include <QList>
#include <QString>
#include <QTextLayout>

#include <optional>
#include <vector>

class PXStyledText
{
public:
    enum class Attribute { BackgroundColor, UnderlineStyle, UnderlineColor, ForegroundColor };
    enum UnderlineStyle { UnderlineNone = 0, UnderlineSingle = 1 };

    struct Run
    {
        Attribute attribute;
        int start;
        int length;
        Color color;   // colour attributes
        int style = 0; // underline style
    };

    PXStyledText() = default;
    explicit PXStyledText(QString text) : m_text(std::move(text)) {}

    const QString &string() const { return m_text; }
    int length() const { return int(m_text.size()); }

    void addColor(Attribute attribute, const Color &color, int start, int length);
    void addUnderlineStyle(int style, int start, int length);
    // Removes the attribute from the range, splitting runs as needed.
    void removeAttribute(Attribute attribute, int start, int length);

    // The value at one position, when set there.
    std::optional<Color> colorAt(Attribute attribute, int position) const;
    int underlineStyleAt(int position) const;
    // Runs of one attribute in text order.
    std::vector<Run> runs(Attribute attribute) const;
    const std::vector<Run> &allRuns() const { return m_runs; }

    QList<QTextLayout::FormatRange> formats() const;

private:
    void add(Run run);

    QString m_text;
    std::vector<Run> m_runs;
};
