// Outline print pages of generated maps of 1,000 and 5,000 nodes: one node
// in ten holds a formula, the larger map also has 200 picture nodes of
// 300 x 200. Prints the time to add the items, the time to render the
// pages, the page count, and the resident memory the pages take beside one
// 894 x 1265 RGB32 image per page.

#include "media/PXNewTextPrintView.h"

#include <QApplication>
#include <QFile>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock never jumps, so a change of the system time during work() cannot distort the
// result.
double millisOf(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The second field of statm counts resident pages, hence the page size as factor. If the file
// cannot be opened the result is 0, and so is the difference of two such readings.
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

double peakResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // From a line such as "VmHWM:   2048 kB", dropping the six label characters and the padding
    // leaves "2048 kB"; the first word divided by 1024 gives 2 MiB.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

const char *kWords[] = {"force", "energy", "wave", "field", "charge", "mass", "time", "vector", "limit", "series"};
const char *kFormulas[] = {"x^{2}+y^{2}", "\\frac{a}{b}", "\\sqrt{2}", "\\sum_{i=1}^{n} i", "\\int_{0}^{1} x\\,dx"};

struct Node {
    QString text;
    QString formulas;
    QImage picture;
    QList<int> children;
};

// n nodes, 3 to 8 children per node breadth first; node i % 10 == 5 has a
// formula; `pictures` nodes spread over the tree show a picture.
QList<Node> generatedMap(int n, int pictures)
{
    // The fixed seed gives the same tree, texts and formulas in each process, so results of
    // separate runs can be compared.
    std::mt19937 random(42);
    QList<Node> nodes(n);
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(QColor(60, 140, 200));
    // The lowest index that has no parent yet. If the root draws 4 children it takes 1 to 4 and
    // node 1 continues from 5, so a child's index is higher than its parent's and the recursion in
    // addTree ends.
    int next = 1;
    for (int i = 0; i < n && next < n; ++i) {
        const int count = 3 + int(random() % 6);
        for (int c = 0; c < count && next < n; ++c)
            nodes[i].children.append(next++);
    }
    for (int i = 0; i < n; ++i) {
        Node &node = nodes[i];
        QString text;
        const int words = 2 + int(random() % 6);
        for (int w = 0; w < words; ++w)
            text += QString::fromLatin1(kWords[random() % 10]) + QLatin1Char(' ');
        if (i % 10 == 5) {
            // The shortest text is two four-letter words with their spaces, 10 characters, so
            // index 6 lies inside it. This space must stay at the index named by formulaLocation;
            // trimmed() finds nothing to remove in front, so the index holds.
            text.insert(6, QLatin1Char(' '));
            // JSON needs each backslash doubled, so \frac is stored as \\frac.
            node.formulas = QStringLiteral(R"([{"formulaLatex":"%1","formulaLocation":"6"}])")
                                .arg(QString::fromLatin1(kFormulas[random() % 5]).replace(QStringLiteral("\\"), QStringLiteral("\\\\")));
        }
        node.text = text.trimmed();
        // 5,000 nodes and 200 pictures give a step of 25. A pictures value above n would make the
        // step 0 and the remainder undefined. The copies share one pixel buffer.
        if (pictures > 0 && i > 0 && i % (n / pictures) == 0)
            node.picture = picture;
    }
    return nodes;
}

// Adds the descendants of index depth first, each node before its own children. The node itself
// must already be added, as run does for the root; the last argument is true only for the root's
// direct children.
void addTree(PXNewTextPrintView &pages, const QList<Node> &nodes, int index, int tier)
{
    for (int child : nodes[index].children) {
        const Node &node = nodes[child];
        pages.showNodeText(node.text, node.formulas, node.picture, tier + 1,
                           node.picture.isNull() ? QSizeF() : QSizeF(300, 200), index == 0);
        addTree(pages, nodes, child, tier + 1);
    }
}

void run(int n, int pictures)
{
    const QList<Node> nodes = generatedMap(n, pictures);
    const double before = residentMiB();
    double renderMs = 0;
    qsizetype pageCount = 0;
    double pagesMiB = 0;
    {
        PXNewTextPrintView pages;
        const double addMs = millisOf([&] {
            pages.setFileName(nodes[0].text);
            pages.showFileNameWithText(QStringLiteral("Bench"));
            pages.setIsMainTitle(true);
            pages.showNodeText(nodes[0].text, nodes[0].formulas, QImage(), 0, QSizeF(), false);
            pages.setIsMainTitle(false);
            addTree(pages, nodes, 0, 0);
        });
        const double built = residentMiB();
        // Declared outside the timed lambda so that the page images are still alive when the
        // resident memory is read again below.
        QList<QImage> images;
        renderMs = millisOf([&] { images = pages.getTextImageArr(); });
        pageCount = images.size();
        pagesMiB = residentMiB() - built;
        std::printf("%d nodes (%d pictures): add %.0f ms, render %.0f ms, total %.0f ms, %lld pages\n", n, pictures,
                    addMs, renderMs, addMs + renderMs, static_cast<long long>(pageCount));
        std::printf("  builder %.1f MiB; rendering added %.1f MiB = %.2f MiB per page "
                    "(one page image is %.2f MiB)\n",
                    built - before, pagesMiB, pageCount ? pagesMiB / double(pageCount) : 0.0,
                    894.0 * 1265.0 * 4.0 / (1024.0 * 1024.0));
    }
    std::printf("  peak resident %.1f MiB\n", peakResidentMiB());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The peak never falls within a process, so the small map has to run first for its peak to be
    // its own.
    run(1000, 0);
    run(5000, 200);
    return 0;
}
