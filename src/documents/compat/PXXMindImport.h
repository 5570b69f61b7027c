#pragma once

// Conversion of an XMind "content.xml", read into nested dictionaries, into
// maps and node trees: sheet titles, topic titles, attached child topics and
// the root's right-side child count are taken; everything else is ignored.
// These become operations of the storage manager.

#include "model/PXContentLimits.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"

#include <QByteArray>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace PXXMindImport {

// The deepest topic tree a file may hold (the root topic is level 0, so a
// tree holds at most PXContentLimits::kMaxNodeDepth levels); a file with a
// deeper tree, or with a topic text longer than a node's text may be, is
// refused as a whole and nothing of it is stored.
constexpr int kMaxTopicDepth = PXContentLimits::kMaxNodeDepth - 1;

// A new saved project holding the converted map (one sheet) or folder
// (several sheets), named `name`; invalid when nothing converts. Uses the
// installed project operations.
QVariant getSpaceModelFromXMindDic(const QVariantMap &dictionary, const QString &name);
// The converted map or folder, saved (save type 0) but attached to no
// project or parent folder; none when nothing converts.
PXMapModelPtr getMapModelFromXMindDic(const QVariantMap &dictionary, const QString &name);
// One sheet as a map, or none.
PXMapModelPtr getMapModelFromDic(const QVariantMap &sheet);
// One topic with its attached subtopics, or none when it has no title text
// or its tree is deeper than kMaxTopicDepth.
PXNodeModelPtr getNodeModelFromDic(const QVariantMap &topic, quint64 nodeType);

// The conversion of a document's dictionary into its map (one sheet) or
// folder (several sheets), done a part at a time so that a large file can
// be converted between the events of a window; one topic is one unit of
// work. Nothing is saved: the caller saves the result. Records are new and
// their fields are set without writing; their write-through flags are on.
class Conversion
{
public:
    Conversion(const QVariantMap &dictionary, const QString &name);
    ~Conversion();
    Conversion(const Conversion &) = delete;
    Conversion &operator=(const Conversion &) = delete;

    // Converts about `topics` more topics; true once the conversion ended.
    bool step(qsizetype topics);
    bool ended() const;
    qsizetype convertedTopics() const;
    // The map or folder once ended; none when nothing converts or a limit
    // was passed (refusal()).
    PXMapModelPtr result() const;
    PXContentLimits::Limit refusal() const;

private:
    void finish();
    struct Data;
    std::unique_ptr<Data> d;
};

// The content limit the last conversion on this thread was refused for;
// Limit::None when it was not refused for a limit.
PXContentLimits::Limit lastRefusal();

// Whether an unpacked "content.xml" is small enough to be read
// (PXContentLimits::kMaxXMindContentBytes); its size is checked before a
// byte of it is read.
bool contentWithinLimit(const QString &contentPath);

// The content of an unpacked XMind file as the dictionaries above. Files of
// the newer format hold their sheets in "content.json" and only a placeholder
// map in "content.xml": when "content.json" is there, it alone is read.
// Otherwise "content.xml" is read. None when the file holds neither or the
// one it holds cannot be read.
// A file larger than kMaxXMindContentBytes is not read: `refusal` is set
// to Limit::XMindContent; a folder with neither file sets `reason`.
std::optional<QVariantMap> contentDictionaryOfFolder(const QString &folder,
                                                     PXContentLimits::Limit *refusal = nullptr,
                                                     QString *reason = nullptr);
// "content.json" (an array of sheets, each with a "title" and a
// "rootTopic") as the dictionaries "content.xml" gives: sheet and topic
// titles, the attached child topics and the root's right-hand count, so
// that both formats convert by the same rules. Empty titles count as no
// title, as in "content.xml". None for text that is not a JSON array, or a
// topic tree deeper than kMaxTopicDepth.
std::optional<QVariantMap> dictionaryForContentJson(const QByteArray &json);

// The name of an imported file from a document's display name: its first
// ".xmind" removed.
QString nameFromDisplayName(const QString &displayName);

} // namespace PXXMindImport
