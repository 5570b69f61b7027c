// The document JSON reader and writer: the same values as Qt's reader for
// ordinary documents, clear errors for bad ones, and any depth of nesting
// both ways.

#include "documents/PXJsonReader.h"
#include "documents/PXJsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>

TEST(JsonReader, ReadsOrdinaryDocumentsAsQtDoes)
{
    // Covers the edges where two readers could part: integers at and just past the signed 64-bit
    // range, a negative zero, numbers with a bare point, raw line breaks inside strings, unknown
    // escapes, and keys that repeat either plainly or through an escape.
    const char *documents[] = {
        R"({})",
        R"([])",
        R"( { "a" : 1 , "b" : [ true , false , null ] } )",
        R"({"s":"plain","e":"q\" b\\ s\/ \b\f\n\r\t","u":"\u00e9\u4e2d\ud835\udd38","raw":"é中𝔸"})",
        R"({"i":0,"n":-12,"big":9223372036854775807,"beyond":9223372036854775808,"neg":-9223372036854775808})",
        R"({"d":1.5,"e":-2.5e-3,"E":1E+2,"z":-0.0,"f":127.5,"bare":[1.,2.e1]})",
        "[\"a\nb\", \"tab\there\", \"\\x\\'\"]",
        R"({"k":1,"k":2,"a":{"k":"x","k":"y"}})",
        R"({"a":1,"\u0061":2,"b":{"\u0062":1,"c":0,"b":[2]},"c":{"c":3,"\u0063":4,"c":5}})",
        R"([[[[1]],{"x":[{}]}],"tail"])",
        R"({"zeta":1,"Alpha":2,"alpha":3,"é":4,"":5})",
        "{\"tab\\u0009\":\"\\u0000\"}",
        "\n\t\r [1]\n",
    };
    for (const char *text : documents) {
        QJsonParseError qtError{};
        const QJsonDocument qt = QJsonDocument::fromJson(text, &qtError);
        // Makes sure Qt accepts the text, otherwise the comparison would be against an empty
        // document.
        ASSERT_EQ(qtError.error, QJsonParseError::NoError) << text;
        PXJsonParseError error;
        const PXJsonDocument ours = PXJsonDocument::fromJson(text, &error);
        ASSERT_EQ(error.error, PXJsonParseError::NoError) << text << " " << error.errorString().toStdString();
        // The expected value is Qt's own reading, so no results are typed in by hand and a new row
        // needs only its text.
        const QVariant expected = qt.isObject() ? QVariant(qt.object().toVariantMap()) : QVariant(qt.array().toVariantList());
        EXPECT_EQ(ours.root().toVariant(), expected) << text;
    }

    const PXJsonDocument doc = PXJsonDocument::fromJson(R"({"b":[1,"x"],"a":{"c":2.5},"t":true})");
    const PXJsonValue root = doc.root();
    EXPECT_TRUE(root.isObject());
    EXPECT_EQ(root.size(), 3);
    // Members are ordered by key and not by their place in the text: "a" comes first although "b"
    // is written before it.
    EXPECT_EQ(root.keyAt(0), QStringLiteral("a"));
    EXPECT_EQ(root.value(QLatin1String("a")).value(QStringLiteral("c")).toDouble(), 2.5);
    EXPECT_TRUE(root.value(u"b").at(0).isDouble());
    EXPECT_EQ(root.value(u"b").at(1).toString(), QStringLiteral("x"));
    // An index past the end gives undefined, just as a missing key does, so lookups can be chained
    // without checking each step.
    EXPECT_TRUE(root.value(u"b").at(2).isUndefined());
    EXPECT_TRUE(root.value(u"missing").isUndefined());
    EXPECT_TRUE(root.value(u"t").toBool());
    // The root object counts as 1 and the array or object inside it as 2. Siblings do not add up.
    EXPECT_EQ(doc.depth(), 2);

    // Keys looked up once find the same members as their texts, in every
    // object of their own document only.
    const PXJsonDocument list = PXJsonDocument::fromJson(R"([{"n":1,"m":"x"},{"m":"y","\u006e":2,"n":3},{"o":[]}])");
    const PXJsonValue items = list.root();
    // A key is made once from any value of a document, here from the root array, and then serves
    // each object in it.
    const PXJsonKey n = items.key(u"n");
    const PXJsonKey m = items.key(QLatin1String("m"));
    EXPECT_EQ(items.at(0).value(n).toDouble(), 1);
    EXPECT_EQ(items.at(1).value(n).toDouble(), 3);
    EXPECT_EQ(items.at(1).value(m).toString(), QStringLiteral("y"));
    EXPECT_TRUE(items.at(2).value(n).isUndefined());
    // A text that occurs nowhere in the document still gives a usable key, one that finds nothing.
    EXPECT_TRUE(items.at(0).value(items.key(u"absent")).isUndefined());
    EXPECT_TRUE(root.value(root.key(u"t")).toBool());
    EXPECT_TRUE(root.value(n).isUndefined()) << "a key of another document";
    EXPECT_TRUE(items.at(0).value(PXJsonKey{}).isUndefined());
}

TEST(JsonReader, RefusesBadDocumentsWithAnError)
{
    struct Case
    {
        const char *text;
        PXJsonParseError::Code error;
    };
    // The top level must be an object or an array, so 42 and a plain text are refused. 1e999 and
    // 1e-400 fall outside what a double can hold, and the bytes ed a0 80 encode a lone surrogate,
    // which UTF-8 forbids. A trailing comma gives MissingObject in arrays as well as in objects.
    const Case cases[] = {
        {"", PXJsonParseError::IllegalValue},
        {"   ", PXJsonParseError::IllegalValue},
        {"42", PXJsonParseError::IllegalValue},
        {R"("text")", PXJsonParseError::IllegalValue},
        {"{", PXJsonParseError::UnterminatedObject},
        {"[1,2", PXJsonParseError::UnterminatedArray},
        {R"({"a" 1})", PXJsonParseError::MissingNameSeparator},
        {R"({"a":1 "b":2})", PXJsonParseError::MissingValueSeparator},
        {"[1 2]", PXJsonParseError::MissingValueSeparator},
        {"[1,]", PXJsonParseError::MissingObject},
        {R"({"a":1,})", PXJsonParseError::MissingObject},
        {"{a:1}", PXJsonParseError::IllegalValue},
        {"[tru]", PXJsonParseError::IllegalValue},
        {"[nul]", PXJsonParseError::IllegalValue},
        {"[01]", PXJsonParseError::IllegalNumber},
        {"[-]", PXJsonParseError::IllegalNumber},
        {"[1e]", PXJsonParseError::IllegalNumber},
        {"[1e999]", PXJsonParseError::IllegalNumber},
        {"[1e-400]", PXJsonParseError::IllegalNumber},
        {R"(["\u12G4"])", PXJsonParseError::IllegalEscapeSequence},
        {"[\"\xc3\x28\"]", PXJsonParseError::IllegalUTF8String},
        {"[\"\xed\xa0\x80\"]", PXJsonParseError::IllegalUTF8String},
        {R"(["open)", PXJsonParseError::UnterminatedString},
        {"[1] x", PXJsonParseError::GarbageAtEnd},
        {"{}{}", PXJsonParseError::GarbageAtEnd},
    };
    for (const Case &c : cases) {
        PXJsonParseError error;
        const PXJsonDocument doc = PXJsonDocument::fromJson(QByteArray(c.text), &error);
        EXPECT_EQ(error.error, c.error) << c.text;
        // A failed read leaves nothing half built: the document is null and its root undefined,
        // even where valid values came before the error.
        EXPECT_TRUE(doc.isNull()) << c.text;
        EXPECT_TRUE(doc.root().isUndefined()) << c.text;
        EXPECT_FALSE(error.errorString().isEmpty());
        // Qt's reader refuses them too.
        QJsonParseError qtError{};
        QJsonDocument::fromJson(QByteArray(c.text), &qtError);
        // Qt only has to refuse the text too. Its error code is not compared, so the two readers
        // may name the cause differently.
        EXPECT_NE(qtError.error, QJsonParseError::NoError) << c.text;
    }
}

TEST(JsonReader, ReadsAndWritesNestingFarBeyondQtsLimit)
{
    // Each level opens one object and one array, so the text nests 2 × 200000 = 400000 deep.
    constexpr int kLevels = 200000;
    QByteArray text;
    for (int i = 0; i < kLevels; ++i)
        text += "{\"k\":[";
    text += "\"bottom\"";
    for (int i = 0; i < kLevels; ++i)
        text += "]}";

    PXJsonParseError error;
    const PXJsonDocument doc = PXJsonDocument::fromJson(text, &error);
    ASSERT_EQ(error.error, PXJsonParseError::NoError);
    EXPECT_EQ(doc.depth(), 2 * kLevels);
    PXJsonValue v = doc.root();
    // One step peels off an object and its array. The loop keeps the test itself from recursing.
    for (int i = 0; i < kLevels; ++i)
        v = v.value(u"k").at(0);
    EXPECT_EQ(v.toString(), QStringLiteral("bottom"));
    // A deep value is not turned into a (recursively freed) QVariant.
    EXPECT_FALSE(doc.root().toVariant().isValid());
    // The limit concerns the depth below a value, not its place in the document: the text at the
    // very bottom still converts.
    EXPECT_EQ(v.toVariant(), QVariant(QStringLiteral("bottom")));

    // Truncated anywhere deep, it is an error, not a crash.
    EXPECT_EQ(PXJsonDocument::fromJson(text.left(text.size() - 1), &error).isNull(), true);
    // The cut takes away the last brace, which belongs to the outermost object, so that object is
    // the one reported as open.
    EXPECT_EQ(error.error, PXJsonParseError::UnterminatedObject);

    // The writer takes the same depth, made level by level.
    std::function<QVariant(int)> level = [&level](int i) -> QVariant {
        if (i == kLevels)
            return QStringLiteral("bottom");
        // The child is wrapped instead of built here. A direct call would recurse 200000 times
        // before the writer received anything.
        return QVariantMap{{QStringLiteral("k"), QVariantList{PXJsonWriter::deferred([&level, i]() { return level(i + 1); })}}};
    };
    // Each object has one key and the test text has no spaces, so the compact output must equal it
    // byte for byte.
    EXPECT_EQ(PXJsonWriter::write(level(0)), text);
}
