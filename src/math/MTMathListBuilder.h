#pragma once

#include "math/MTMathAtom.h"
#include "math/MTParseError.h"

#include <QHash>
#include <QString>

#include <optional>

// State of one environment or implicit table being read.
class MTEnvProperties {
public:
    explicit MTEnvProperties(const std::optional<QString>& name) : m_envName(name) {}
    static std::shared_ptr<MTEnvProperties> initWithName(const std::optional<QString>& name)
    {
        return std::make_shared<MTEnvProperties>(name);
    }
    const std::optional<QString>& envName() const { return m_envName; }
    bool ended() const { return m_ended; }
    void setEnded(bool ended) { m_ended = ended; }
    qint64 numRows() const { return m_numRows; }
    void setNumRows(qint64 n) { m_numRows = n; }

private:
    bool m_ended = false;
    std::optional<QString> m_envName;
    qint64 m_numRows = 0;
};

// Reads the LaTeX text of one formula into a math list whose atoms and lists
// carry the spans of the text they came from. The class-level side holds the
// editor entry points, the clean-up passes and the LaTeX writer.
class MTMathListBuilder {
public:
    // Nested main loops (groups, arguments, scripts, denominators, cells,
    // \left) deeper than this fail with code 13, "Formula nested too deeply".
    static constexpr int kMaxNesting = 256;

    explicit MTMathListBuilder(const QString& string);
    static std::unique_ptr<MTMathListBuilder> initWithString(const QString& string)
    {
        return std::make_unique<MTMathListBuilder>(string);
    }

    // Parses the whole text; null when an error was recorded.
    MTMathListPtr build();
    const std::optional<MTParseError>& error() const { return m_error; }

    // Class-level tables used by the writer.
    static const QHash<double, QString>& spaceToCommands();
    static const QHash<quint32, QString>& styleToCommands();

    // Editor entry points: clean the text (moving the insert location along),
    // keep it as the building string and parse it.
    static MTMathListPtr buildFromString(const QString& string, qint64& currentInsertLocation);
    static MTMathListPtr buildFromString(const QString& string, qint64& currentInsertLocation, MTParseError* error);
    static QString buildRemoveSpace(const QString& string, qint64& currentInsertLocation);
    static QString AddBracketForLatexIfNecessary(const QString& string, qint64& currentInsertLocation);

    // The text of the parse in progress; spans take it when their range is set.
    static const std::optional<QString>& buildingString();
    static void setBuildingString(const std::optional<QString>& string);
    static void buildingStringClear();

    static QString mathListToString(const MTMathListPtr& list);
    static QString delimToString(const MTMathAtomPtr& boundary);

private:
    bool hasCharacters() const { return m_currentChar < m_length; }
    QChar getNextCharacter();
    void unlookCharacter();
    void skipSpaces();
    bool expectCharacter(QChar c);
    QString readString();
    QString readCommand();
    std::optional<QString> readDelimiter();
    std::optional<QString> readEnvironment();

    MTMathListPtr buildInternal(bool oneCharOnly, QChar stopChar = QChar());
    MTMathListPtr buildInternalBody(bool oneCharOnly, QChar stopChar);
    MTMathAtomPtr atomForCommand(const QString& command, qint64 backslashAt);
    MTMathListPtr stopCommand(const QString& command, const MTMathListPtr& list, QChar stopChar, qint64 lastCurrentChar);
    bool applyModifier(const QString& modifier, const MTMathAtomPtr& atom);
    MTMathAtomPtr getBoundaryAtom(const QString& delimiterType);
    MTMathAtomPtr buildTable(const std::optional<QString>& env, const MTMathListPtr& firstList, bool isRow,
                             qint64 lastCurrentChar);
    void setError(qint64 code, const QString& message);

    QString m_chars;
    qint64 m_currentChar = 0;
    qint64 m_length = 0;
    std::shared_ptr<MTInner> m_currentInnerAtom;
    std::shared_ptr<MTEnvProperties> m_currentEnv;
    quint64 m_currentFontStyle = 0;
    bool m_spacesAllowed = false;
    std::optional<MTParseError> m_error;
    int m_depth = 0;
    // Nesting depth of the main loop whose "&" and row breaks belong to the
    // table being read (the loop reading a cell, or the denominator of an
    // infix fraction read in it); 1, the top level, outside any table, where
    // they start an implicit table. Anywhere else (a group, an argument, a
    // script, a degree, a \left ... \right) they would end that list in the
    // middle, and the written text could not be read back, so they are refused.
    int m_separatorDepth = 1;
};
