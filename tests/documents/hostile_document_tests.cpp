// Hostile documents: each is refused with the limit or failure it met, or
// imported within the limits; memory stays bounded, nothing is written
// outside the import's own staging folder, and nothing is left there after.

#include "document_fixture.h"

#include "documents/PXJsonMapper.h"
#include "documents/PXWorkSpaceDocument.h"
#include "documents/compat/PXXMindDocument.h"
#include "documents/compat/PXXMindImport.h"
#include "model/PXContentLimits.h"
#include "store/PXDatabase.h"

#include <QDirIterator>
#include <QElapsedTimer>

#include <algorithm>

#include <unistd.h>
#include <zlib.h>

namespace {

using PXContentLimits::Limit;

// The resident size of this process.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The second field of statm counts resident pages, so the page size turns it into bytes:
    // 25,600 pages of 4,096 bytes are 100 MB.
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// One entry of a hand-made archive: the stored bytes, the method they are
// stored with and the uncompressed size and CRC the archive declares.
struct RawEntry
{
    QByteArray name;
    QByteArray stored;
    quint16 method = 0; // 0 stored, 8 deflated
    // Goes into the headers as given and is not compared with the stored bytes, which is what lets
    // a test declare a false size.
    quint64 declaredSize = 0;
    // Taken over the uncompressed bytes where honest() fills it in; entries made by hand leave it
    // 0.
    quint32 crc = 0;
};

// ZIP numbers are little-endian, so the low byte goes first. The wider writers build on this one,
// low half first: 0x04034b50 comes out as the bytes 50 4b 03 04.
void put16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xff)).append(char(v >> 8));
}

void put32(QByteArray &out, quint32 v)
{
    put16(out, quint16(v & 0xffff));
    put16(out, quint16(v >> 16));
}

void put64(QByteArray &out, quint64 v)
{
    put32(out, quint32(v & 0xffffffffu));
    put32(out, quint32(v >> 32));
}

// A ZIP archive written byte by byte, so that it can declare sizes it does
// not hold (a Zip64 extra field carries sizes past 4 GB).
QByteArray rawZip(const QList<RawEntry> &entries)
{
    // The archive grows in two buffers: local headers with their data go straight to the output,
    // while the central directory is collected beside it and appended once all offsets are known.
    QByteArray out;
    QByteArray central;
    for (const RawEntry &e : entries) {
        // The value 0xffffffff itself means "look in the extra field", so a size equal to it
        // already needs Zip64. 5 GB is 5,368,709,120, above 4,294,967,295, and takes this path.
        const bool zip64 = e.declaredSize >= 0xffffffffu;
        QByteArray extra;
        if (zip64) {
            // Zip64 field: its identifier, a length of 16, then two 8-byte sizes. The uncompressed
            // size comes first here, the reverse of the order in the headers below.
            put16(extra, 0x0001);
            put16(extra, 16);
            put64(extra, e.declaredSize);
            put64(extra, quint64(e.stored.size()));
        }
        // Read before the local header is appended, because the central entry must point at that
        // header's first byte.
        const quint32 offset = quint32(out.size());
        // Local and central headers share this run of fields, from the version needed to the
        // length of the extra field. Only the central one has the "made by" version in front.
        auto header = [&](QByteArray &h, bool centralHeader) {
            if (centralHeader)
                put16(h, 45 | (3 << 8)); // made by: Unix
            // Zip64 needs version 4.5 of the format, plain deflate 2.0.
            put16(h, zip64 ? 45 : 20);
            put16(h, 0);
            put16(h, e.method);
            put16(h, 0);
            // The DOS date for month 1, day 1 of the format's first year; a date of 0 would have
            // no valid month or day.
            put16(h, 0x21);
            put32(h, e.crc);
            // Compressed size, then uncompressed size. With Zip64 both are set to the marker,
            // since the extra field supplies both.
            put32(h, zip64 ? 0xffffffffu : quint32(e.stored.size()));
            put32(h, zip64 ? 0xffffffffu : quint32(e.declaredSize));
            put16(h, quint16(e.name.size()));
            put16(h, quint16(extra.size()));
        };
        put32(out, 0x04034b50);
        header(out, false);
        out += e.name + extra + e.stored;
        put32(central, 0x02014b50);
        header(central, true);
        // Comment length, disk number and internal attributes, all unused here.
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        // The Unix mode sits in the upper 16 bits, here a regular file with 0644. It is read that
        // way because "made by" names Unix.
        put32(central, quint32(0100644) << 16);
        put32(central, offset);
        central += e.name + extra;
    }
    const quint32 centralOffset = quint32(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The entry count is written twice, for this disk and for the whole archive. Both are 16 bits
    // wide, so the helper can describe at most 65,535 entries.
    put16(out, quint16(entries.size()));
    put16(out, quint16(entries.size()));
    put32(out, quint32(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

// A raw deflate stream of `size` bytes: `head` followed by `fill` repeated,
// made in pieces so that the whole never sits in memory.
QByteArray deflated(const QByteArray &head, char fill, qint64 size, quint32 *crc = nullptr)
{
    z_stream z{};
    // Negative window bits give a raw deflate stream without the zlib header and trailer, the form
    // that ZIP method 8 stores.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray out;
    QByteArray piece(1 << 20, fill);
    uLong sum = crc32(0, nullptr, 0);
    char buffer[1 << 16];
    qint64 left = size;
    // Forces one pass even for a size of 0, so that the stream is still finished properly.
    bool first = true;
    while (left > 0 || first) {
        // The first piece is the head topped up with filler to 1 MB or to the whole size,
        // whichever is less. With a 1-byte head and a size of 10 it is 1 + 9 bytes. A head longer
        // than the size is written whole, without filler.
        QByteArray in = first ? head + piece.left(int(std::max<qint64>(0, std::min<qint64>(left, piece.size()) - head.size())))
                              : piece.left(int(std::min<qint64>(left, piece.size())));
        first = false;
        left -= in.size();
        sum = crc32(sum, reinterpret_cast<const Bytef *>(in.constData()), uInt(in.size()));
        z.next_in = reinterpret_cast<Bytef *>(in.data());
        z.avail_in = uInt(in.size());
        // Finishing is asked for only with the last piece; doing it earlier would end the stream
        // before all the input was in.
        const int flush = left > 0 ? Z_NO_FLUSH : Z_FINISH;
        // A full output buffer may mean that more output is waiting, so deflate is called again
        // until it leaves room.
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, int(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    if (crc)
        *crc = quint32(sum);
    return out;
}

// A deflated entry that declares what it holds.
RawEntry honest(const QByteArray &name, const QByteArray &head, char fill, qint64 size)
{
    // The declared size is the one asked for, so it is true only while the head is no longer than
    // that size.
    RawEntry e{name, {}, 8, quint64(size), 0};
    e.stored = deflated(head, fill, size, &e.crc);
    return e;
}

// A ".plexora" JSON map: a root with one child whose text and formula
// are given.
QByteArray mapJson(const QByteArray &childText, const QByteArray &latex = "x")
{
    // The text and formula are pasted in unescaped. A caller can therefore pass invalid UTF-8
    // through, but a quote or backslash would change the JSON itself. The hostile test also splits
    // this string at the "formulaString" key, so the order of the child's fields matters.
    return R"({"identifier":"M","type":1,"name":"Map","rootNodeIdentifier":"R","rootNodeModel":)"
           R"({"identifier":"R","nodeType":0,"nodeString":"root","subNodeIdentifiers":["C"],"subNodeModels":[)"
           R"({"identifier":"C","nodeType":1,"nodeString":")" +
           childText + R"(","formulaString":[{"formulaLatex":")" + latex + R"(","formulaLocation":"0"}]}]}})";
}

// A node chain `levels` deep.
QByteArray chainJson(int levels)
{
    // Built with loops so that 100,000 levels need no recursion here. Each level but the last
    // opens a child list. For two levels the closing part is "}" for N1, "]}" for N0 and a final
    // "}" for the map.
    QByteArray json = R"({"identifier":"MAP","type":1,"name":"Deep","rootNodeModel":)";
    for (int i = 0; i < levels; ++i) {
        json += R"({"identifier":"N)" + QByteArray::number(i) + R"(","nodeType":)" + (i == 0 ? "0" : "2");
        if (i + 1 < levels)
            json += R"(,"subNodeIdentifiers":["N)" + QByteArray::number(i + 1) + R"("],"subNodeModels":[)";
    }
    for (int i = 0; i < levels; ++i)
        json += i == 0 ? "}" : "]}";
    return json + "}";
}

// A map of `formulas` formulas of `length` characters, as many to a node as
// a node may carry; the formula lists as arrays, or as their stored JSON
// text.
QByteArray formulaMapJson(qsizetype formulas, qsizetype length, bool asText = false)
{
    const QByteArray latex(length, 'x');
    QByteArray nodes;
    int node = 0;
    for (qsizetype left = formulas; left > 0; ++node) {
        // Nodes are filled to the per-node limit and the last takes the rest, so that only the
        // limits for the whole map can be exceeded. Were the node limit 100, 250 formulas would
        // make nodes of 100, 100 and 50.
        const qsizetype here = std::min(left, PXContentLimits::kMaxFormulasPerNode);
        left -= here;
        QByteArray list = "[";
        for (qsizetype f = 0; f < here; ++f)
            list += (f ? "," : "") + QByteArray(R"({"formulaLatex":")") + latex + R"(","formulaLocation":")" +
                    QByteArray::number(f) + R"("})";
        list += "]";
        // Escaping the quotes is enough to make the list a JSON string, because it holds no
        // backslashes or control characters.
        if (asText)
            list = '"' + list.replace('"', "\\\"") + '"';
        if (node > 0)
            nodes += ",";
        // The text has one space for each formula, so the locations 0 to here - 1 all fall inside
        // it.
        nodes += R"({"identifier":"F)" + QByteArray::number(node) + R"(","nodeType":1,"nodeString":")" +
                 QByteArray(here, ' ') + R"(","formulaString":)" + list + "}";
    }
    return R"({"identifier":"M","type":1,"name":"Formulas","rootNodeModel":)"
           R"({"identifier":"R","nodeType":0,"nodeString":"root","subNodeModels":[)" +
           nodes + "]}}";
}

// The title is pasted in unescaped. Padding goes between the sheet and the closing root tag, and
// that tag has to stay last because the oversized case chops it off by length.
QByteArray xmindContent(const QByteArray &topicTitle, const QByteArray &padding = {})
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>)"
           R"(<xmap-content xmlns="urn:xmind:xmap:xmlns:content:2.0" version="2.0">)"
           "<sheet><title>S</title><topic><title>" +
           topicTitle + "</title></topic></sheet>" + padding + "</xmap-content>";
}

} // namespace

class HostileDocumentTest : public DocumentTest
{
protected:
    // Same convention as any count query here: the column is called "v", and -1 stands for a query
    // that gave no row.
    int rows(const QString &sql)
    {
        PXResultSetPtr rs = PXSqliteModelManager::shareManager()->db()->executeQuery(sql);
        return rs && rs->next() ? rs->intForColumn(QStringLiteral("v")) : -1;
    }

    // Every file below the home folder except the databases and the
    // pictures an import stores.
    QStringList filesOutsideTheStore() const
    {
        // Hidden and system files are listed too, so a leftover with a dotted name is not missed.
        QStringList out;
        QDirIterator it(home(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = QDir(home()).relativeFilePath(it.next());
            // Matching ".sqlite" anywhere in the name also covers the side files SQLite keeps next
            // to a database, such as its journal.
            if (file.startsWith(QLatin1String("image/")) ||
                file.contains(QLatin1String(".sqlite")))
                continue;
            out.append(file);
        }
        // Directory order is not defined, so the list is sorted before it can be compared.
        out.sort();
        return out;
    }
};

// Runs a table of documents through one store, one after the other. Each case gives its file's
// bytes, the expected reason or none, and the node rows it should add. As successful imports stay
// in the store, the checks compare counts before and after a case, not totals.
TEST_F(HostileDocumentTest, EachIsRefusedForItsLimitOrImportedWithinThem)
{
    // The words the user reads for the import's short error texts.
    const QString unzipFail = PXWorkSpaceDocument::userTextForError(QStringLiteral("unzip fail"));
    const QString modelNull = PXWorkSpaceDocument::userTextForError(QStringLiteral("model is null"));
    auto limit = [](Limit l) { return PXContentLimits::limitMessage(l); };

    QByteArray truncated;
    {
        ASSERT_TRUE(makeZip(path("whole.plexora"), {{"json", mapJson("whole")}, {"image/C", QByteArray(4000, 'p')}}));
        // A ZIP ends with the record that locates its directory, so keeping the first half is
        // certain to lose it.
        truncated = readFile(path("whole.plexora"));
        truncated.truncate(truncated.size() / 2);
        QFile::remove(path("whole.plexora"));
    }
    // 5 MB of stored bytes that declare 5 GB.
    RawEntry fiveGigabytes{"json", QByteArray(5 << 20, 'z'), 8, quint64(5) << 30, 0};
    // Declares a few bytes, inflates past the entry limit.
    RawEntry lying = honest("json", "{", ' ', PXContentLimits::kMaxUnpackedEntryBytes + (1 << 20));
    // The headers now say 1,000 bytes while the stream holds more than the entry limit, so a check
    // of declared sizes lets it pass and the excess shows only while inflating.
    lying.declaredSize = 1000;
    // Entries each under the entry limit, together over the total.
    QList<RawEntry> many;
    // Each entry declares half the entry limit, and the loop runs until their sum is over the
    // total. With an entry limit of 100 and a total of 200 that is i = 0 to 4, five entries
    // declaring 250.
    for (int i = 0; i * (PXContentLimits::kMaxUnpackedEntryBytes / 2) <= PXContentLimits::kMaxUnpackedBytes; ++i)
        many.append({"image/P" + QByteArray::number(i), QByteArray(16, 'z'), 8,
                     quint64(PXContentLimits::kMaxUnpackedEntryBytes / 2), 0});
    // The first entry is a valid map, so the refusal has to come from the declared sizes and not
    // from a missing document.
    many.prepend(honest("json", mapJson("many"), ' ', mapJson("many").size()));

    const QByteArray longText(PXContentLimits::kMaxNodeTextLength, 'w');
    const QByteArray longFormula(PXContentLimits::kMaxFormulaLength, 'x');
    const qint64 fiftyMegabytes = qint64(50) << 20;
    // The sample is cut just before the quote that closes the child's text. Anything put between
    // head and tail becomes part of that text, and the whole stays valid JSON.
    const QByteArray textHead = mapJson("").left(mapJson("").indexOf(R"(","formulaString")"));
    const QByteArray textTail = mapJson("").mid(mapJson("").indexOf(R"(","formulaString")"));
    // The XMind content a little past its limit, made of padding that
    // deflates to almost nothing.
    const QByteArray xmlHead = xmindContent("big").chopped(QByteArray("</xmap-content>").size()) + "<!--";
    // The filler lies in an XML comment that is never closed, so the content is malformed as well
    // as too long. The expected reason is the limit, which means the size has to be judged before
    // a parse error is reported.
    const qint64 xmlSize = PXContentLimits::kMaxXMindContentBytes + (1 << 20);

    struct Case
    {
        const char *name;
        bool xmind;
        QByteArray archive;   // the file as it stands
        // The word "refused" is a special value: the import must fail, but its wording is not
        // compared.
        QString reason;       // empty: imported
        int nodes = 0;        // node rows an import adds
    };
    // Goes through a scratch file because makeZip writes to a path. The file is removed again, so
    // the archive lives on only as bytes in the table.
    auto zip = [&](const QList<QPair<QString, QByteArray>> &entries) {
        const QString file = path("scratch.zip");
        EXPECT_TRUE(makeZip(file, entries));
        const QByteArray bytes = readFile(file);
        QFile::remove(file);
        return bytes;
    };
    // A chain-shaped document with its text entry streamed in: 50 MB of node
    // text.
    RawEntry hugeText;
    {
        // The tail closes the JSON: deflate head, filler and tail as one.
        hugeText = RawEntry{"json", {}, 8, quint64(textHead.size() + fiftyMegabytes + textTail.size()), 0};
        z_stream z{};
        deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        uLong sum = crc32(0, nullptr, 0);
        char buffer[1 << 16];
        // Takes its input by value: zlib wants a non-const pointer, and data() on the copy
        // detaches it and leaves the shared filler piece untouched. The checksum and the stream
        // carry on from call to call, so the order of calls is the order of the bytes.
        auto feed = [&](QByteArray in, int flush) {
            sum = crc32(sum, reinterpret_cast<const Bytef *>(in.constData()), uInt(in.size()));
            z.next_in = reinterpret_cast<Bytef *>(in.data());
            z.avail_in = uInt(in.size());
            do {
                z.next_out = reinterpret_cast<Bytef *>(buffer);
                z.avail_out = sizeof buffer;
                deflate(&z, flush);
                hugeText.stored.append(buffer, int(sizeof buffer - z.avail_out));
            } while (z.avail_out == 0);
        };
        feed(textHead, Z_NO_FLUSH);
        const QByteArray piece(1 << 20, 'w');
        // Fifty pieces of 1 MB, deflated one at a time, so the 50 MB text is never held whole
        // while the archive is made.
        for (qint64 done = 0; done < fiftyMegabytes; done += piece.size())
            feed(piece, Z_NO_FLUSH);
        feed(textTail, Z_FINISH);
        deflateEnd(&z);
        hugeText.crc = quint32(sum);
    }

    // Most limits come in pairs, at the limit and one past it, to pin down the exact boundary.
    // Several imported cases reuse the identifiers "M", "R" and "C", yet each must add its full
    // number of node rows. The formula cases expect one row for each filled node plus the root,
    // which is right while the formula count divides evenly by the per-node limit.
    const Case cases[] = {
        {"truncated", false, truncated, unzipFail},
        {"zip-slip ../", false, zip({{"json", mapJson("a")}, {"../evil", "x"}}), unzipFail},
        {"zip-slip absolute", false, zip({{"json", mapJson("a")}, {"/tmp/evil", "x"}}), unzipFail},
        {"zip-slip inner ..", false, zip({{"json", mapJson("a")}, {"image/../../evil", "x"}}), unzipFail},
        {"zip-slip backslash", false, zip({{"json", mapJson("a")}, {"image\\..\\..\\evil", "x"}}), unzipFail},
        {"zip-slip drive", false, zip({{"json", mapJson("a")}, {"C:evil", "x"}}), unzipFail},
        {"5 MB declaring 5 GB", false, rawZip({fiveGigabytes}), limit(Limit::UnpackedEntry)},
        {"entries over the total", false, rawZip(many), limit(Limit::UnpackedTotal)},
        {"declares less than it holds", false, rawZip({lying}), QStringLiteral("refused")},
        {"xmind content.xml declaring 1 GB", true,
         rawZip({{"content.xml", QByteArray(1 << 20, 'z'), 8, quint64(1) << 30, 0}}), limit(Limit::UnpackedEntry)},
        {"xmind content.xml over its limit", true, rawZip({honest("content.xml", xmlHead, ' ', xmlSize)}),
         limit(Limit::XMindContent)},
        {"chain at the depth limit", false, zip({{"json", chainJson(PXContentLimits::kMaxNodeDepth)}}), {},
         PXContentLimits::kMaxNodeDepth},
        {"chain one past the depth limit", false, zip({{"json", chainJson(PXContentLimits::kMaxNodeDepth + 1)}}),
         limit(Limit::NodeDepth)},
        {"chain 100,000 levels", false, zip({{"json", chainJson(100000)}}), limit(Limit::NodeDepth)},
        {"text at its limit", false, zip({{"json", mapJson(longText)}}), {}, 2},
        {"text one past its limit", false, zip({{"json", mapJson(longText + "w")}}), limit(Limit::NodeText)},
        {"50 MB of text", false, rawZip({hugeText}), limit(Limit::NodeText)},
        {"formula at its limit", false, zip({{"json", mapJson("f", longFormula)}}), {}, 2},
        {"formula one past its limit", false, zip({{"json", mapJson("f", longFormula + "x")}}), limit(Limit::Formula)},
        {"formulas at the map's count limit", false,
         zip({{"json", formulaMapJson(PXContentLimits::kMaxMapFormulas, 1)}}), {},
         int(PXContentLimits::kMaxMapFormulas / PXContentLimits::kMaxFormulasPerNode) + 1},
        {"one formula past the map's count limit", false,
         zip({{"json", formulaMapJson(PXContentLimits::kMaxMapFormulas + 1, 1)}}), limit(Limit::MapFormulaCount)},
        {"formula texts past the map's count limit", false,
         zip({{"json", formulaMapJson(PXContentLimits::kMaxMapFormulas + 1, 1, true)}}),
         limit(Limit::MapFormulaCount)},
        {"formulas at the map's length limit", false,
         zip({{"json", formulaMapJson(PXContentLimits::kMaxMapFormulaLength / 200, 200)}}), {},
         int(PXContentLimits::kMaxMapFormulaLength / 200 / PXContentLimits::kMaxFormulasPerNode) + 1},
        {"formulas past the map's length limit", false,
         zip({{"json", formulaMapJson(PXContentLimits::kMaxMapFormulaLength / 200 + 1, 200)}}),
         limit(Limit::MapFormulaLength)},
        {"xmind topic text past its limit", true, zip({{"content.xml", xmindContent(longText + "w")}}),
         limit(Limit::NodeText)},
        {"top level an array", false, zip({{"json", "[" + mapJson("a") + "]"}}), modelNull},
        {"map type a text", false, zip({{"json", QByteArray(mapJson("a")).replace(R"("type":1)", R"("type":"map")")}}),
         modelNull},
        {"map type 7", false, zip({{"json", QByteArray(mapJson("a")).replace(R"("type":1)", R"("type":7)")}}),
         modelNull},
        {"folder holding a root node", false,
         zip({{"json", QByteArray(mapJson("a")).replace(R"("type":1)", R"("type":0)")}}), modelNull},
        {"name a number", false, zip({{"json", QByteArray(mapJson("a")).replace(R"("name":"Map")", R"("name":5)")}}),
         modelNull},
        {"root node a text", false,
         zip({{"json", R"({"identifier":"M","type":1,"name":"Map","rootNodeModel":"R"})"}}), modelNull},
        // A map without a root node would be a blank map that takes no input.
        {"map without a root node", false, zip({{"json", R"({"identifier":"M","type":1,"name":"Map"})"}}),
         limit(Limit::MapRoot)},
        {"root node null", false, zip({{"json", R"({"identifier":"M","type":1,"name":"Map","rootNodeModel":null})"}}),
         limit(Limit::MapRoot)},
        {"a folder's map without a root node", false,
         zip({{"json", R"({"identifier":"F","type":0,"name":"F","childFileModels":[)" + mapJson("a") +
                           R"(,{"identifier":"B","type":1,"name":"Bare"}]})"}}),
         limit(Limit::MapRoot)},
        {"children an object and text a number", false,
         zip({{"json", R"({"identifier":"M","type":1,"name":"Map","rootNodeModel":)"
                       R"({"identifier":"R","nodeString":5,"subNodeModels":{"identifier":"C"}}})"}}),
         {}, 1},
        {"invalid UTF-8 in JSON", false, zip({{"json", mapJson("bad \xff\xfe text")}}), modelNull},
        {"invalid UTF-8 in XML", true, zip({{"content.xml", xmindContent("bad \xff\xfe title")}}), modelNull},
    };

    projects->addProject(QStringLiteral("Course"), 3);
    // Measured once, after all the archives are built, so they do not count as growth. Each case
    // is held against this same figure, so memory that piles up from case to case is noticed too.
    const qint64 residentBefore = residentBytes();
    const QStringList filesBefore = filesOutsideTheStore();
    for (const Case &c : cases) {
        // Cases of one kind share a file name, which is why the file is removed at the end of each
        // round.
        const QString file = path(QStringLiteral("docs/case") + (c.xmind ? ".xmind" : ".plexora"));
        ASSERT_TRUE(writeFile(file, c.archive)) << c.name;
        const bool imported = c.reason.isEmpty();
        const int nodesBefore = rows(QStringLiteral("select count(*) as v from t1_node"));
        const int mapsBefore = rows(QStringLiteral("select count(*) as v from t1_file"));
        // A fresh log for each case, so that the count of finish notifications below is for this
        // import alone.
        NotificationLog log;
        QElapsedTimer clock;
        clock.start();
        bool ok = false;
        QString reason;
        if (c.xmind) {
            // The document lives only inside this branch, so it is already destroyed when the
            // folders are checked for leftovers.
            PXXMindDocument document;
            ok = document.readFromURL(file, QStringLiteral("xmind"));
            reason = document.failureReason();
        } else {
            PXWorkSpaceDocument document;
            ok = document.readFromURL(file, QStringLiteral("plexora"));
            reason = document.failureReason();
            // The import's end is posted once, with the reason on failure.
            EXPECT_EQ(log.names().count(QStringLiteral("PXImportFinish")), 1) << c.name;
            // The two general failures have a short form besides the words shown to the user, so
            // the posted reason is compared only for the others.
            if (!imported && reason != modelNull && reason != unzipFail) {
                // Compared as std::string so that a mismatch is printed as readable text.
                EXPECT_EQ(log.finish().value(PXWorkSpaceDocument::kReasonKey).toString().toStdString(),
                          reason.toStdString())
                    << c.name;
            }
        }
        EXPECT_EQ(ok, imported) << c.name << ": " << qPrintable(reason);
        if (imported) {
            EXPECT_EQ(rows(QStringLiteral("select count(*) as v from t1_node")) - nodesBefore, c.nodes) << c.name;
        } else if (c.reason != QLatin1String("refused")) {
            EXPECT_EQ(reason.toStdString(), c.reason.toStdString()) << c.name;
        }
        if (!imported) {
            // A refused document must leave no partial rows, even when the fault lies deep in the
            // map or in a folder's second file.
            EXPECT_EQ(rows(QStringLiteral("select count(*) as v from t1_node")), nodesBefore) << c.name;
            EXPECT_EQ(rows(QStringLiteral("select count(*) as v from t1_file")), mapsBefore) << c.name;
        }
        // Bounded: neither the document's declared nor its real size is
        // taken into memory or onto the disk.
        EXPECT_LT(residentBytes() - residentBefore, qint64(400) << 20) << c.name;
        // A generous ceiling of 20 seconds, there to catch work that grows out of proportion to
        // the input, as with the 100,000-level chain.
        EXPECT_LT(clock.elapsed(), 20000) << c.name;
        // The case's own file is the only addition allowed. It is appended to a sorted list, so
        // the comparison relies on its name sorting after all the files that were there before.
        EXPECT_EQ(filesOutsideTheStore(), filesBefore + QStringList{QStringLiteral("docs/case") +
                                                                    (c.xmind ? ".xmind" : ".plexora")})
            << c.name;
        // Checked after success as well as after refusal, since staging has to be cleared in both
        // outcomes.
        EXPECT_TRUE(QDir(home() + QStringLiteral("/temp")).isEmpty()) << c.name;
        // Brings the folder back to the starting list, on which the next round's comparison
        // depends.
        QFile::remove(file);
    }
    // No import left a nameless item or a node row without its map.
    EXPECT_EQ(rows(QStringLiteral("select count(*) as v from t1_file where name is null or name = ''")), 0);
    // Looks over the rows of all the cases together: each node must belong to a stored item of
    // type 1, so nodes attached to a folder would be found as well.
    EXPECT_EQ(rows(QStringLiteral("select count(*) as v from t1_node where mapIdentifier not in "
                                  "(select identifier from t1_file where type = 1)")),
              0);
}
