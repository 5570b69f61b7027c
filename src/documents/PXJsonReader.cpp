/*
 * Parses JSON text into flat tables of entries, members and decoded keys, and answers lookups
 * through small values that hold only a document pointer and an entry index.
 * PXJsonDocument::fromJson keeps the source bytes and runs the parser over them once. The parser
 * uses its own stack instead of recursion, so nesting depth costs heap memory, not call stack.
 * When the text has been read, keys are renumbered in text order and each object's members are
 * sorted by key number, which the binary searches in the value lookups depend on. String values
 * stay as byte ranges of the source and are decoded on each request, so the document must outlive
 * the values taken from it.
 */
#include "documents/PXJsonReader.h"

#include <QHash>
#include <QUtf8StringView>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <string>

namespace {

// One parsed value. Scalars use the union or a byte range of the source; containers use a range of
// the members table.
struct Entry
{
    PXJsonValue::Type type = PXJsonValue::Undefined;
    bool escaped = false;  // strings: holds a backslash escape
    quint32 first = 0;     // strings: byte offset; containers: first member
    quint32 count = 0;     // strings: byte length; containers: member count
    // Only the field that matches `type` may be read: `integer` for Integer, `number` for Double,
    // `flag` for Bool.
    union {
        qint64 integer;
        double number;
        bool flag;
    };
    Entry() : integer(0) {}
};

// Links a container to one of its values by index. In an object the key is a number into the keys
// table, not text, so that sorting and searching compare integers.
struct Member
{
    qint32 key; // -1 in arrays
    qint32 value;
};

// Entry, member and key indexes are qint32 and offsets quint32. Each value and each key takes at
// least one source byte, so bounding the text by this size keeps them all in range.
constexpr qsizetype kMaxSize = std::numeric_limits<qint32>::max();

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes the JSON string body [begin, end) that holds escapes already
// checked by the parser.
QString decodeEscaped(const char *begin, const char *end)
{
    QString out;
    out.reserve(end - begin);
    // `run` marks the start of the plain bytes not yet copied. For a\nb the first run is "a", the
    // escape adds a line feed, and the last run is "b".
    const char *run = begin;
    const char *p = begin;
    while (p < end) {
        if (*p != '\\') {
            ++p;
            continue;
        }
        // Plain bytes are converted a whole run at a time, so a multi-byte UTF-8 character is not
        // cut apart.
        out += QString::fromUtf8(run, p - run);
        ++p;
        switch (*p) {
        case 'b': out += QChar(0x08); break;
        case 'f': out += QChar(0x0c); break;
        case 'n': out += QChar(0x0a); break;
        case 'r': out += QChar(0x0d); break;
        case 't': out += QChar(0x09); break;
        case 'u': {
            char16_t unit = 0;
            // Four hex digits build one UTF-16 unit: for 00e9 it goes 0, 0, 14, then 14 * 16 + 9 =
            // 233.
            for (int i = 1; i <= 4; ++i)
                unit = char16_t(unit * 16 + hexDigit(p[i]));
            // A surrogate pair comes as two escapes; the two code units
            // side by side make the character.
            out += QChar(unit);
            // Skips the four digits; the increment after the switch then passes the 'u' itself.
            p += 4;
            break;
        }
        default: out += QLatin1Char(*p); break; // '"', '\\', '/', or any other
        }
        ++p;
        run = p;
    }
    out += QString::fromUtf8(run, p - run);
    return out;
}

} // namespace

// The tables behind a document. Entries refer to members, members refer to keys and entries, all
// by index, so the vectors may grow while parsing.
struct PXJsonDocument::Data
{
    // String entries are offsets into these bytes, so they must stay unchanged as long as the
    // document is read.
    QByteArray source;
    std::vector<Entry> entries;
    std::vector<Member> members;
    std::vector<QString> keys; // decoded keys, by key number
    // Stays -1 until a whole text has been accepted; isNull() tests it.
    qint32 root = -1;
    int depth = 0;

    // Decodes anew on every call. The `escaped` flag spares strings without a backslash the slower
    // path.
    QString string(const Entry &e) const
    {
        const char *begin = source.constData() + e.first;
        if (!e.escaped)
            return QString::fromUtf8(begin, e.count);
        return decodeEscaped(begin, begin + e.count);
    }
};

QString PXJsonParseError::errorString() const
{
    switch (error) {
    case NoError: return QStringLiteral("no error occurred");
    case UnterminatedObject: return QStringLiteral("unterminated object");
    case MissingNameSeparator: return QStringLiteral("missing name separator");
    case UnterminatedArray: return QStringLiteral("unterminated array");
    case MissingValueSeparator: return QStringLiteral("missing value separator");
    case IllegalValue: return QStringLiteral("illegal value");
    case IllegalNumber: return QStringLiteral("illegal number");
    case IllegalEscapeSequence: return QStringLiteral("invalid escape sequence");
    case IllegalUTF8String: return QStringLiteral("invalid UTF8 string");
    case UnterminatedString: return QStringLiteral("unterminated string");
    case MissingObject: return QStringLiteral("object is missing after a comma");
    case GarbageAtEnd: return QStringLiteral("garbage at the end of the document");
    case DocumentTooLarge: return QStringLiteral("too large document");
    }
    return QStringLiteral("unknown error");
}

// ---------------------------------------------------------------------------
// Parsing

namespace {

// A single-use parser that fills the Data it is given. Reading functions return false through
// stop(), which records the code and leaves `p` where the error is reported; parse() turns that
// into the caller's error.
class Parser
{
public:
    Parser(PXJsonDocument::Data &d) : d(d), p(d.source.constData()), end(p + d.source.size()) {}

    bool parse(PXJsonParseError &error)
    {
        if (d.source.size() > kMaxSize)
            return fail(error, PXJsonParseError::DocumentTooLarge);
        skipSpace();
        // Only an object or array may stand at the top level; a bare number or string is an
        // IllegalValue.
        if (p == end || (*p != '{' && *p != '['))
            return fail(error, PXJsonParseError::IllegalValue);
        if (!run())
            return fail(error, code);
        skipSpace();
        if (p != end)
            return fail(error, PXJsonParseError::GarbageAtEnd);
        // Must come last: until here the members hold provisional key numbers in order of first
        // appearance, and lookups would miss.
        sortObjects();
        error = {PXJsonParseError::NoError, p - d.source.constData()};
        return true;
    }

private:
    // An open container. `key` holds the name read last, waiting for its value, and stays -1 in
    // arrays.
    struct Frame
    {
        qint32 entry;
        bool object;
        size_t firstPending; // in `pending`
        qint32 key;
    };

    PXJsonDocument::Data &d;
    const char *p;
    const char *end;
    PXJsonParseError::Code code = PXJsonParseError::NoError;
    std::vector<Frame> stack;
    // Members of all open containers, innermost at the end. They wait here because a nested
    // container would otherwise put its own members in the middle of its parent's range.
    std::vector<Member> pending;
    std::vector<qint32> objects; // objects of more than one member
    QHash<QByteArray, qint32> keyNumbers;

    // Empties the tables, so a failed parse leaves a null document and no partial content. The
    // offset is taken from `p`, which is why some callers move it back before they stop.
    bool fail(PXJsonParseError &error, PXJsonParseError::Code c)
    {
        error = {c, p - d.source.constData()};
        d.entries.clear();
        d.members.clear();
        d.keys.clear();
        d.root = -1;
        return false;
    }

    bool stop(PXJsonParseError::Code c)
    {
        code = c;
        return false;
    }

    void skipSpace()
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }

    // Returns an index because a reference into `entries` may dangle once the next entry is added.
    qint32 newEntry(PXJsonValue::Type type)
    {
        d.entries.emplace_back();
        d.entries.back().type = type;
        return qint32(d.entries.size() - 1);
    }

    // The loop of the parser: values are read one after another; an object
    // or array opens a frame and is closed by its bracket.
    bool run()
    {
        // What the grammar allows at `p`: a value, a quoted key with its colon, or a comma or
        // closing bracket after a finished value.
        enum class Next { Value, Key, AfterValue };
        Next next = Next::Value;
        for (;;) {
            skipSpace();
            if (next == Next::Key) {
                if (p == end)
                    return stop(PXJsonParseError::UnterminatedObject);
                if (*p != '"')
                    return stop(PXJsonParseError::IllegalValue);
                qint32 key = -1;
                if (!readKey(key))
                    return false;
                skipSpace();
                if (p == end || *p != ':')
                    return stop(PXJsonParseError::MissingNameSeparator);
                ++p;
                stack.back().key = key;
                next = Next::Value;
                continue;
            }

            qint32 done = -1;
            if (next == Next::Value) {
                if (p == end)
                    return stop(stack.empty() ? PXJsonParseError::IllegalValue
                                              : (stack.back().object ? PXJsonParseError::UnterminatedObject
                                                                     : PXJsonParseError::UnterminatedArray));
                const char c = *p;
                if (c == '{' || c == '[') {
                    ++p;
                    const bool object = c == '{';
                    // The container's entry is made before its contents, with an empty range that
                    // close() fills in.
                    const qint32 entry = newEntry(object ? PXJsonValue::Object : PXJsonValue::Array);
                    stack.push_back({entry, object, pending.size(), -1});
                    // Counts containers only: [] has depth 1 and [[1]] has depth 2.
                    d.depth = std::max(d.depth, int(stack.size()));
                    skipSpace();
                    // An empty container must be closed here, since both the Key and the Value
                    // state demand something other than a closing bracket.
                    if (p < end && *p == (object ? '}' : ']')) {
                        ++p;
                        done = close();
                    } else {
                        next = object ? Next::Key : Next::Value;
                        continue;
                    }
                } else if (!readScalar(done)) {
                    return false;
                }
            } else { // AfterValue
                if (p == end)
                    return stop(stack.back().object ? PXJsonParseError::UnterminatedObject
                                                    : PXJsonParseError::UnterminatedArray);
                const bool object = stack.back().object;
                if (*p == ',') {
                    ++p;
                    skipSpace();
                    // Refuses a trailing comma, as in [1,], with its own code instead of the
                    // IllegalValue the next state would give.
                    if (p < end && (*p == '}' || *p == ']'))
                        return stop(PXJsonParseError::MissingObject);
                    next = object ? Next::Key : Next::Value;
                    continue;
                }
                if (*p != (object ? '}' : ']'))
                    return stop(PXJsonParseError::MissingValueSeparator);
                ++p;
                done = close();
            }

            // A value is complete: it is the root, or a member of the open
            // container.
            if (stack.empty()) {
                d.root = done;
                return true;
            }
            // The container just closed has left the stack, so back() is its parent and holds the
            // key this value belongs to.
            pending.push_back({stack.back().key, done});
            next = Next::AfterValue;
        }
    }

    // Closes the innermost container: its members move from the pending
    // list to the document, in document order. Objects are put in key
    // order once the whole text is read (sortObjects).
    qint32 close()
    {
        // Copied, because pop_back destroys the frame. For [1,[2,3]] the inner array moves its two
        // members to slots 0 and 1; the outer one then takes slots 2 and 3, so each range is
        // contiguous.
        const Frame frame = stack.back();
        stack.pop_back();
        auto begin = pending.begin() + qsizetype(frame.firstPending);
        Entry &e = d.entries[size_t(frame.entry)];
        e.first = quint32(d.members.size());
        e.count = quint32(pending.end() - begin);
        d.members.insert(d.members.end(), begin, pending.end());
        pending.erase(begin, pending.end());
        // Objects with no member or one are already in order and hold no duplicates.
        if (frame.object && e.count > 1)
            objects.push_back(frame.entry);
        return frame.entry;
    }

    // Numbers the keys in key order (equal texts, however escaped, share a
    // number), then sorts each object's members by key number and keeps the
    // last of equal keys: keys are compared as texts once per distinct key,
    // not once per member.
    void sortObjects()
    {
        const size_t count = d.keys.size();
        std::vector<qint32> order(count);
        for (size_t i = 0; i < count; ++i)
            order[i] = qint32(i);
        std::sort(order.begin(), order.end(),
                  [this](qint32 a, qint32 b) { return d.keys[size_t(a)] < d.keys[size_t(b)]; });
        std::vector<qint32> rank(count);
        std::vector<QString> sorted;
        sorted.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const QString &key = d.keys[size_t(order[i])];
            if (sorted.empty() || sorted.back() != key)
                sorted.push_back(key);
            // Maps a provisional number to the place of its text among the distinct sorted keys.
            rank[size_t(order[i])] = qint32(sorted.size() - 1);
        }
        d.keys = std::move(sorted);
        // Array members keep their -1. Every object member has to be renumbered, including those
        // of single-member objects that are not sorted below.
        for (Member &m : d.members)
            if (m.key >= 0)
                m.key = rank[size_t(m.key)];
        for (const qint32 object : objects) {
            Entry &e = d.entries[size_t(object)];
            auto begin = d.members.begin() + e.first;
            auto end = begin + e.count;
            // Stability keeps equal keys in document order, so the last of a run is the last one
            // written in the text.
            std::stable_sort(begin, end, [](const Member &a, const Member &b) { return a.key < b.key; });
            // Keep the last of each run of equal keys.
            auto out = begin;
            for (auto it = begin; it != end; ++it) {
                if (it + 1 != end && (it + 1)->key == it->key)
                    continue;
                *out++ = *it;
            }
            // Only the count shrinks. The slots left over stay in the table unused, so the `first`
            // of other containers remains valid.
            e.count = quint32(out - begin);
        }
    }

    // Scans a string at p (on its opening quote); leaves p after it.
    bool scanString(const char *&bodyBegin, const char *&bodyEnd, bool &escaped)
    {
        ++p;
        bodyBegin = p;
        escaped = false;
        bool ascii = true;
        while (p < end && *p != '"') {
            const auto c = static_cast<unsigned char>(*p);
            if (c == '\\') {
                escaped = true;
                ++p;
                if (p == end)
                    return stop(PXJsonParseError::UnterminatedString);
                switch (*p) {
                case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                    ++p;
                    break;
                case 'u':
                    // The bounds test comes before the digit test, so a text that ends inside the
                    // escape is not read past its end.
                    for (int i = 1; i <= 4; ++i)
                        if (p + i >= end || hexDigit(p[i]) < 0)
                            return stop(PXJsonParseError::IllegalEscapeSequence);
                    // Passes the 'u' and its four digits.
                    p += 5;
                    break;
                default:
                    // Read as the character itself, as Qt's reader does.
                    ++p;
                    break;
                }
                continue;
            }
            // Control characters are taken as they stand, as Qt's reader
            // takes them.
            if (c >= 0x80)
                ascii = false;
            ++p;
        }
        if (p == end)
            return stop(PXJsonParseError::UnterminatedString);
        bodyEnd = p;
        ++p;
        // Pure ASCII is valid UTF-8 already, so the check runs only when a byte of 0x80 or above
        // was seen.
        if (!ascii && !QUtf8StringView(bodyBegin, bodyEnd - bodyBegin).isValidUtf8()) {
            // Reports the start of the string body instead of the position after the closing
            // quote.
            p = bodyBegin;
            return stop(PXJsonParseError::IllegalUTF8String);
        }
        return true;
    }

    // Gives each distinct spelling of a key one number, so a name repeated over thousands of
    // objects is decoded and stored once.
    bool readKey(qint32 &key)
    {
        const char *begin = nullptr;
        const char *bodyEnd = nullptr;
        bool escaped = false;
        if (!scanString(begin, bodyEnd, escaped))
            return false;
        // A view without a copy, used for the lookup only; the key put in the hash below owns its
        // bytes.
        const QByteArray raw = QByteArray::fromRawData(begin, bodyEnd - begin);
        auto it = keyNumbers.constFind(raw);
        if (it != keyNumbers.constEnd()) {
            key = it.value();
            return true;
        }
        key = qint32(d.keys.size());
        d.keys.push_back(escaped ? decodeEscaped(begin, bodyEnd) : QString::fromUtf8(begin, bodyEnd - begin));
        keyNumbers.insert(QByteArray(begin, bodyEnd - begin), key);
        return true;
    }

    // Doesn't look at what follows the word: [truex] passes here and then fails in run() for want
    // of a separator.
    bool literal(const char *word, qsizetype length)
    {
        if (end - p < length || std::memcmp(p, word, size_t(length)) != 0)
            return false;
        p += length;
        return true;
    }

    // Reads a string, literal or number at `p`. On success `entry` is the new index; on failure
    // the code is already set by stop().
    bool readScalar(qint32 &entry)
    {
        const char c = *p;
        if (c == '"') {
            const char *begin = nullptr;
            const char *bodyEnd = nullptr;
            bool escaped = false;
            if (!scanString(begin, bodyEnd, escaped))
                return false;
            entry = newEntry(PXJsonValue::String);
            Entry &e = d.entries.back();
            e.escaped = escaped;
            e.first = quint32(begin - d.source.constData());
            e.count = quint32(bodyEnd - begin);
            return true;
        }
        if (c == 't' || c == 'f') {
            const bool on = c == 't';
            if (!literal(on ? "true" : "false", on ? 4 : 5))
                return stop(PXJsonParseError::IllegalValue);
            entry = newEntry(PXJsonValue::Bool);
            d.entries.back().flag = on;
            return true;
        }
        if (c == 'n') {
            if (!literal("null", 4))
                return stop(PXJsonParseError::IllegalValue);
            entry = newEntry(PXJsonValue::Null);
            return true;
        }
        if (c == '-' || (c >= '0' && c <= '9'))
            return readNumber(entry);
        return stop(PXJsonParseError::IllegalValue);
    }

    // Walks the number by the JSON grammar first and converts afterwards, so the conversion sees
    // only text of an accepted form.
    bool readNumber(qint32 &entry)
    {
        const char *begin = p;
        auto digits = [this]() {
            const char *start = p;
            while (p < end && *p >= '0' && *p <= '9')
                ++p;
            return p - start;
        };
        if (*p == '-')
            ++p;
        const char *intStart = p;
        const qsizetype intDigits = digits();
        // At least one digit is needed, and a leading zero must stand alone: 0 and -0 pass, 01 and
        // -01 don't.
        if (intDigits == 0 || (intDigits > 1 && *intStart == '0'))
            return stop(PXJsonParseError::IllegalNumber);
        bool integer = true;
        // A point with no digits after it counts as ".0", as in Qt's reader.
        bool bareFraction = false;
        if (p < end && *p == '.') {
            ++p;
            integer = false;
            bareFraction = digits() == 0;
        }
        if (p < end && (*p == 'e' || *p == 'E')) {
            ++p;
            integer = false;
            if (p < end && (*p == '+' || *p == '-'))
                ++p;
            if (digits() == 0)
                return stop(PXJsonParseError::IllegalNumber);
        }
        // Whole numbers stay exact as qint64. One that doesn't fit, such as 9223372036854775808,
        // falls through and becomes a double.
        if (integer) {
            qint64 value = 0;
            const auto result = std::from_chars(begin, p, value);
            if (result.ec == std::errc() && result.ptr == p) {
                entry = newEntry(PXJsonValue::Integer);
                d.entries.back().integer = value;
                return true;
            }
        }
        std::string digitsText(begin, size_t(p - begin));
        // from_chars gets digits after the point: "1.e5" becomes "1.0e5".
        if (bareFraction)
            digitsText.insert(digitsText.find('.') + 1, 1, '0');
        double value = 0;
        const char *textEnd = digitsText.data() + digitsText.size();
        const auto result = std::from_chars(digitsText.data(), textEnd, value);
        // Numbers too large or too small for a double are refused, as Qt's
        // reader refuses them.
        if (result.ec != std::errc() || result.ptr != textEnd || !std::isfinite(value)) {
            // Points the error offset at the start of the number.
            p = begin;
            return stop(PXJsonParseError::IllegalNumber);
        }
        entry = newEntry(PXJsonValue::Double);
        d.entries.back().number = value;
        return true;
    }
};

} // namespace

PXJsonDocument::PXJsonDocument() : d(std::make_unique<Data>()) {}
PXJsonDocument::~PXJsonDocument() = default;
PXJsonDocument::PXJsonDocument(PXJsonDocument &&) noexcept = default;
PXJsonDocument &PXJsonDocument::operator=(PXJsonDocument &&) noexcept = default;

// On failure the result is a null document. `error` is also written on success, with NoError and
// the offset where reading ended.
PXJsonDocument PXJsonDocument::fromJson(const QByteArray &json, PXJsonParseError *error)
{
    PXJsonDocument doc;
    doc.d->source = json;
    PXJsonParseError local;
    Parser parser(*doc.d);
    // parse() clears the tables but not the depth reached before the error, so it is reset here.
    if (!parser.parse(local))
        doc.d->depth = 0;
    if (error)
        *error = local;
    return doc;
}

// The test of `d` covers a document that has been moved from.
bool PXJsonDocument::isNull() const
{
    return !d || d->root < 0;
}

// The value keeps the address of this document, so moving the document afterwards doesn't carry
// the value along.
PXJsonValue PXJsonDocument::root() const
{
    return isNull() ? PXJsonValue() : PXJsonValue(this, d->root);
}

int PXJsonDocument::depth() const
{
    return d ? d->depth : 0;
}

// ---------------------------------------------------------------------------
// Values

PXJsonValue::Type PXJsonValue::type() const
{
    // The typed getters, size() and the lookups go through this test, so a value without a
    // document or entry yields defaults instead of reading the tables.
    if (!m_doc || m_index < 0)
        return Undefined;
    return m_doc->d->entries[size_t(m_index)].type;
}

bool PXJsonValue::toBool(bool defaultValue) const
{
    return type() == Bool ? m_doc->d->entries[size_t(m_index)].flag : defaultValue;
}

double PXJsonValue::toDouble(double defaultValue) const
{
    // Integers beyond 2^53 may be rounded: 9007199254740993 gives 9007199254740992.
    switch (type()) {
    case Integer: return double(m_doc->d->entries[size_t(m_index)].integer);
    case Double: return m_doc->d->entries[size_t(m_index)].number;
    default: return defaultValue;
    }
}

QString PXJsonValue::toString() const
{
    if (type() != String)
        return QString();
    return m_doc->d->string(m_doc->d->entries[size_t(m_index)]);
}

qsizetype PXJsonValue::size() const
{
    const Type t = type();
    if (t != Array && t != Object)
        return 0;
    return m_doc->d->entries[size_t(m_index)].count;
}

// Arrays are indexed in document order, but objects in key order with duplicates removed.
PXJsonValue PXJsonValue::at(qsizetype i) const
{
    if (i < 0 || i >= size())
        return {};
    const Entry &e = m_doc->d->entries[size_t(m_index)];
    return PXJsonValue(m_doc, m_doc->d->members[e.first + size_t(i)].value);
}

QString PXJsonValue::keyAt(qsizetype i) const
{
    if (type() != Object || i < 0 || i >= size())
        return QString();
    const Entry &e = m_doc->d->entries[size_t(m_index)];
    return m_doc->d->keys[size_t(m_doc->d->members[e.first + size_t(i)].key)];
}

// Binary search by text. It has to compare keys in the order sortObjects put them in, by code unit
// and case-sensitively.
PXJsonValue PXJsonValue::value(QAnyStringView key) const
{
    if (type() != Object)
        return {};
    const PXJsonDocument::Data &data = *m_doc->d;
    const Entry &e = data.entries[size_t(m_index)];
    auto begin = data.members.begin() + e.first;
    auto end = begin + e.count;
    auto it = std::lower_bound(begin, end, key, [&data](const Member &m, QAnyStringView k) {
        return QAnyStringView::compare(data.keys[size_t(m.key)], k) < 0;
    });
    if (it == end || QAnyStringView::compare(data.keys[size_t(it->key)], key) != 0)
        return {};
    return PXJsonValue(m_doc, it->value);
}

// Looks a name up in the key table of the whole document, whatever this value is. Resolving a name
// once and passing the key to value() saves comparing texts for each object.
PXJsonKey PXJsonValue::key(QAnyStringView key) const
{
    if (!m_doc || !m_doc->d)
        return {};
    const std::vector<QString> &keys = m_doc->d->keys;
    auto it = std::lower_bound(keys.begin(), keys.end(), key,
                               [](const QString &k, QAnyStringView text) { return QAnyStringView::compare(k, text) < 0; });
    if (it == keys.end() || QAnyStringView::compare(*it, key) != 0)
        return {};
    return PXJsonKey{m_doc, qint32(it - keys.begin())};
}

// Key numbers mean something only in their own document, so a key from another one finds nothing.
PXJsonValue PXJsonValue::value(PXJsonKey key) const
{
    if (key.number < 0 || key.doc != m_doc || type() != Object)
        return {};
    const PXJsonDocument::Data &data = *m_doc->d;
    const Entry &e = data.entries[size_t(m_index)];
    auto begin = data.members.begin() + e.first;
    auto end = begin + e.count;
    auto it = std::lower_bound(begin, end, key.number, [](const Member &m, qint32 k) { return m.key < k; });
    if (it == end || it->key != key.number)
        return {};
    return PXJsonValue(m_doc, it->value);
}

// Converts the value and everything below it. `maxDepth` counts nested containers including this
// one; with 1, [[1]] gives an invalid QVariant for the whole, not a shortened list.
QVariant PXJsonValue::toVariant(int maxDepth) const
{
    auto scalar = [](const PXJsonValue &v) -> QVariant {
        switch (v.type()) {
        // A JSON null becomes a null-pointer variant, which stays distinct from the invalid
        // QVariant of an undefined value.
        case Null: return QVariant::fromValue(nullptr);
        case Bool: return v.toBool();
        case Integer: return QVariant::fromValue<qlonglong>(v.m_doc->d->entries[size_t(v.m_index)].integer);
        case Double: return v.toDouble();
        case String: return v.toString();
        default: return QVariant();
        }
    };
    if (!isArray() && !isObject())
        return scalar(*this);

    // Containers are filled on a stack; a finished one is handed to its
    // parent.
    struct Frame
    {
        PXJsonValue value;
        qsizetype next = 0;
        QVariantList list;
        QVariantMap map;
    };
    std::vector<Frame> stack;
    stack.push_back({*this, 0, {}, {}});
    QVariant result;
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.next < top.value.size()) {
            // Advanced before descending, so the parent resumes at the next member once the child
            // is finished.
            const qsizetype i = top.next++;
            const PXJsonValue child = top.value.at(i);
            if (child.isArray() || child.isObject()) {
                if (int(stack.size()) >= maxDepth)
                    return QVariant();
                // May move the frames, so `top` must not be used after this.
                stack.push_back({child, 0, {}, {}});
                continue;
            }
            if (top.value.isObject())
                top.map.insert(top.value.keyAt(i), scalar(child));
            else
                top.list.append(scalar(child));
            continue;
        }
        // Must be built before pop_back, which destroys `top`.
        QVariant finished = top.value.isObject() ? QVariant(top.map) : QVariant(top.list);
        stack.pop_back();
        if (stack.empty()) {
            result = std::move(finished);
            break;
        }
        Frame &parent = stack.back();
        // `next` already points past the finished child, so its key is at next - 1.
        if (parent.value.isObject())
            parent.map.insert(parent.value.keyAt(parent.next - 1), std::move(finished));
        else
            parent.list.append(std::move(finished));
    }
    return result;
}
