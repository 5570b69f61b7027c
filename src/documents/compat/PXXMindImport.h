#pragma once

// Conversion of an XMind "content.xml", read into nested dictionaries, into
// maps and node trees: sheet titles, topic titles, attached child topics and
// the root's right-side child count are taken; everything else is ignored.
// These become operations of the storage manager.

#include "model/PXContentLimits.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"

#include <QVariant>
#include <QVariantMap>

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

// The content limit the last conversion on this thread was refused for;
// Limit::None when it was not refused for a limit.
PXContentLimits::Limit lastRefusal();

// Whether an unpacked "content.xml" is small enough to be read
// (PXContentLimits::kMaxXMindContentBytes); its size is checked before a
// byte of it is read.
bool contentWithinLimit(const QString &contentPath);

// The name of an imported file from a document's display name: its first
// ".xmind" removed.
QString nameFromDisplayName(const QString &displayName);

} // namespace PXXMindImport
