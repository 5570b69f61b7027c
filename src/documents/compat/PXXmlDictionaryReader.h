#pragma once

// Reads an XML document into nested dictionaries: every element is a map of
// its attributes (by local name), its child elements (by local name; a name
// repeated under one parent gives a list in document order) and its trimmed
// text under "text" when that is not empty. Namespaces are processed, so
// keys are local names. The result is one map holding the document element
// under its local name.

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class PXXmlDictionaryReader
{
public:
    // Reads a document a part at a time, so that a large one can be read
    // between the events of a window.
    class Stepper
    {
    public:
        explicit Stepper(const QByteArray &data);
        ~Stepper();
        Stepper(const Stepper &) = delete;
        Stepper &operator=(const Stepper &) = delete;

        enum class State { Reading, Done, Failed };
        // Reads up to `tokens` more tokens; Done once the document is read
        // whole, Failed when it is not well-formed or nests too deep.
        State step(int tokens);
        State state() const;
        // The part of the data read so far, 0 to 1.
        double progress() const;
        // How many elements were read so far.
        qsizetype elementCount() const;
        // The document's dictionary once Done.
        std::optional<QVariantMap> result() const;

    private:
        struct Data;
        std::unique_ptr<Data> d;
    };

    // Elements may nest this deep at most (an XMind topic tree of 10,000
    // levels needs about three times that many); a deeper document is
    // refused, before its dictionaries are built.
    static constexpr int kMaxElementDepth = 32768;

    // None for text that is not well-formed XML or nests deeper than
    // kMaxElementDepth.
    static std::optional<QVariantMap> dictionaryForXMLData(const QByteArray &data);
    static std::optional<QVariantMap> dictionaryForXMLFile(const QString &path);
};
