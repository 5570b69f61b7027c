#pragma once

// What a map may hold when it comes from outside (a document, an XMind
// file, a paste). Each limit is checked before the work it guards is done,
// and a refusal names the limit (limitMessage) so the user learns which one
// it was.
//
// The values sit far above what real students' maps hold: the largest real
// XMind file we test with ("content.xml" of 9 kB) is 4 levels deep, its
// longest topic text is 33 characters, and formulas typed in class are a few
// hundred characters at most. Each limit leaves a margin of orders of
// magnitude over that and stops only what no person writes by hand.

#include <QString>
#include <QtGlobal>

namespace PXContentLimits {

// ---- node trees ------------------------------------------------------------
// The deepest node tree a map may hold (the root is level 1). Building,
// laying out and drawing a chain costs more than linearly in its depth
// (each level nests its views and connectors in its parent's). Measured in
// a debug build on a busy machine (canvas_bench --open --chain, and the
// window's longest wait while a handed-over chain is imported and opened):
// 500 levels hold the window up about 0.16 s, 1,000 levels 0.8 s, and
// 10,000 levels took seconds and 100,000 minutes and gigabytes. Real maps
// are a few to a few dozen levels deep.
constexpr int kMaxNodeDepth = 500;

// ---- node text -------------------------------------------------------------
// The longest text one node may hold, in UTF-16 units. A node's text is laid
// out as one label; 300 kB of text took 21 s to lay out. 20,000 characters
// are several printed pages in one node, far beyond any note a map holds.
constexpr qsizetype kMaxNodeTextLength = 20000;

// The longest LaTeX text of one formula. Typesetting and the structural
// editor re-parse the whole formula on each edit; 2,000 characters are a
// page of dense mathematics, and a formula typed in class is a few dozen to
// a few hundred.
constexpr qsizetype kMaxFormulaLength = 4000;

// What one node may carry in formulas: how many, and how much LaTeX in all.
// Each formula of a node is parsed, typeset and given an editor of its own
// when the node is shown, so a node's cost grows with both. A node of
// classroom notes carries a handful of formulas of a few hundred characters;
// 200 formulas and 40,000 characters (ten formulas of the longest kind) are
// far above that. A node of 5,000 formulas of 3,899 characters each (a 44 kB
// document once zipped) held the window for half a minute.
constexpr qsizetype kMaxFormulasPerNode = 200;
constexpr qsizetype kMaxNodeFormulaLength = 40000;

// What one map may carry in formulas, over all its nodes: how many, and how
// much LaTeX in all. Every formula of a map is typeset when the map opens
// (a node's size is its text's and formulas' size), so a map's open costs
// what its formulas cost together: a formula of 200 characters about 50 us
// of processor time and 7 kB, and 7 kB more once it is painted
// (formula_memory_bench, optimised build). A map of 100 nodes each at the
// node limits above (20,000 formulas, 4 million characters) opens in about
// 2 s at 200 MB (formula_map_bench); one at the limits below, 50,000
// formulas of 100 characters, in about 3.5 s at 400 MB, with 350 MB more
// once every formula has been painted. A map beyond them could not be shown
// in reasonable time and memory. Real maps carry a few dozen to a few
// hundred formulas.
constexpr qsizetype kMaxMapFormulas = 50000;
constexpr qsizetype kMaxMapFormulaLength = 5000000;

// ---- documents ---------------------------------------------------------------
// Checked against the sizes an archive declares before anything is
// unpacked, and again while inflating (an archive may declare less than it
// holds). A document carries its JSON and one compressed picture per
// picture node: a map with a hundred phone photos stays below 100 MB.
constexpr qint64 kMaxUnpackedBytes = qint64(512) << 20;
// One entry: the largest picture or map JSON a document holds (the JSON of
// a 10,000-node map is about 8 MB).
constexpr qint64 kMaxUnpackedEntryBytes = qint64(128) << 20;
// An XMind "content.xml": it is read whole into nested dictionaries that take
// several times its size. The 9 kB of a real file with several sheets are
// far below; 32 MB hold over a hundred thousand topics.
constexpr qint64 kMaxXMindContentBytes = qint64(32) << 20;

// The text naming a limit that was met, for the failure alerts.
enum class Limit {
    None,
    NodeDepth,
    NodeText,
    Formula,
    NodeFormulaCount,
    NodeFormulaLength,
    MapFormulaCount,
    MapFormulaLength,
    UnpackedTotal,
    UnpackedEntry,
    XMindContent,
    // Not a size: a map or folder of a document without a name, which the
    // store cannot keep.
    MapName,
    // Not a size: a map of a document without a root node, which would be
    // a blank map that takes no input.
    MapRoot,
};

QString limitMessage(Limit limit);

} // namespace PXContentLimits
