/*
 * Turns XML bytes into nested maps without recursion, keeping one Frame for each open element on
 * an explicit stack. step() pulls tokens from the stream reader: a start tag pushes a frame, text
 * gathers in the top frame, and an end tag pops its frame and stores the finished map in the
 * parent or, for the outermost element, in the result. The state leaves Reading once, for Done or
 * Failed, and later step() calls change nothing. The two static functions run a Stepper to its end
 * in one go.
 */
#include "documents/compat/PXXmlDictionaryReader.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>
#include <QVariantList>
#include <QXmlStreamReader>

namespace {

struct Frame
{
    QString name;
    QVariantMap dict;
    QString text;
    // Children whose name repeated, gathered here and put into `dict` when
    // the element ends: appending to a list held in the map would copy it
    // for every sibling.
    QHash<QString, QVariantList> lists;
};

} // namespace

struct PXXmlDictionaryReader::Stepper::Data
{
    explicit Data(const QByteArray &bytes)
        : data(bytes)
        , reader(data)
    {
    }
    // Must stay declared before `reader`, which is built from this member: members are initialised
    // in declaration order.
    QByteArray data;
    QXmlStreamReader reader; // over the whole data: its end is the document's
    QList<Frame> stack;
    // Child element names that already hold a list because they repeated:
    // kept per open element so that a single child that is itself a list of
    // values is never confused with repetition.
    QList<QSet<QString>> repeated;
    QVariantMap result;
    bool sawRoot = false;
    qsizetype elements = 0;
    State state = State::Reading;
};

PXXmlDictionaryReader::Stepper::Stepper(const QByteArray &data)
    : d(std::make_unique<Data>(data))
{
    d->reader.setNamespaceProcessing(true);
}

// Defined here, where Data is a complete type, because the unique_ptr needs that to delete it.
PXXmlDictionaryReader::Stepper::~Stepper() = default;

PXXmlDictionaryReader::Stepper::State PXXmlDictionaryReader::Stepper::state() const
{
    return d->state;
}

double PXXmlDictionaryReader::Stepper::progress() const
{
    if (d->state != State::Reading || d->data.isEmpty())
        return 1.0;
    // An estimate, since it sets characters against bytes: text with multi-byte characters stays
    // below 1 until the state leaves Reading.
    return double(d->reader.characterOffset()) / double(d->data.size());
}

qsizetype PXXmlDictionaryReader::Stepper::elementCount() const
{
    return d->elements;
}

std::optional<QVariantMap> PXXmlDictionaryReader::Stepper::result() const
{
    if (d->state != State::Done)
        return std::nullopt;
    return d->result;
}

PXXmlDictionaryReader::Stepper::State PXXmlDictionaryReader::Stepper::step(int tokens)
{
    if (d->state != State::Reading)
        return d->state;
    QXmlStreamReader &reader = d->reader;
    QList<Frame> &stack = d->stack;
    QList<QSet<QString>> &repeated = d->repeated;
    // Drops the partly built maps at once; the Failed state makes later step() calls return early
    // and result() give nothing.
    auto fail = [this] {
        d->state = State::Failed;
        d->stack.clear();
        d->result.clear();
        return d->state;
    };
    for (int n = 0; n < tokens && !reader.atEnd(); ++n) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (stack.isEmpty() && d->sawRoot)
                return fail();
            // Checked before the push, so 32768 open elements are accepted and the next nested one
            // fails.
            if (stack.size() >= kMaxElementDepth)
                return fail();
            Frame frame;
            frame.name = reader.name().toString();
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                frame.dict.insert(attribute.name().toString(), attribute.value().toString());
            stack.append(frame);
            // Pushed and popped together with `stack`, so that repeated.last() belongs to the
            // element in stack.last().
            repeated.append(QSet<QString>());
            ++d->elements;
            break;
        }
        case QXmlStreamReader::Characters:
            // Text can arrive in several pieces, around child elements for instance, so it is
            // appended: <a>x<b/>y</a> gives "xy".
            if (!stack.isEmpty())
                stack.last().text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            Frame frame = stack.takeLast();
            repeated.removeLast();
            for (auto list = frame.lists.begin(); list != frame.lists.end(); ++list)
                frame.dict.insert(list.key(), std::move(list.value()));
            const QString text = frame.text.trimmed();
            // Inserted after attributes and children, so non-empty text replaces an entry of
            // theirs that is also called "text".
            if (!text.isEmpty())
                frame.dict.insert(QStringLiteral("text"), text);
            if (stack.isEmpty()) {
                d->result.insert(frame.name, frame.dict);
                d->sawRoot = true;
            } else {
                Frame &parentFrame = stack.last();
                QVariantMap &parent = parentFrame.dict;
                QSet<QString> &names = repeated.last();
                auto it = parent.find(frame.name);
                // For three <b> children, the first goes into the map, the second finds it and
                // starts a list of both, and the third is appended to that list. The map keeps the
                // first value until the parent's end tag puts the list over it.
                if (names.contains(frame.name)) {
                    parentFrame.lists[frame.name].append(std::move(frame.dict));
                } else if (it == parent.end()) {
                    parent.insert(frame.name, std::move(frame.dict));
                } else {
                    // The first repetition turns the entry into a list; an
                    // attribute of the same name is replaced.
                    parentFrame.lists.insert(frame.name, QVariantList{*it, std::move(frame.dict)});
                    names.insert(frame.name);
                }
            }
            break;
        }
        default:
            break;
        }
    }
    if (!reader.atEnd())
        return d->state;
    // The reader also counts as at its end after an error, so malformed or truncated input has to
    // be told apart from a finished document here.
    if (reader.hasError() || !d->sawRoot)
        return fail();
    d->state = State::Done;
    return d->state;
}

std::optional<QVariantMap> PXXmlDictionaryReader::dictionaryForXMLData(const QByteArray &data)
{
    Stepper stepper(data);
    // Each call either reaches a final state or uses up its 1,048,576 tokens, so the loop ends
    // with the data.
    while (stepper.step(1 << 20) == Stepper::State::Reading) {
    }
    return stepper.result();
}

std::optional<QVariantMap> PXXmlDictionaryReader::dictionaryForXMLFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return dictionaryForXMLData(file.readAll());
}
