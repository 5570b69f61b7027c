#pragma once

#include <QList>
#include <QSet>

#include <type_traits>
#include <utility>

// Walks a tree of stored records depth-first in preorder with an explicit
// stack, so deep trees never grow the call stack. `visit` handles one item and
// returns its children in their stored order; an item whose key was met
// before (a record listed twice, or a corrupt cycle) is skipped.
template <typename Item, typename KeyOf, typename Visit>
void walkPreorder(Item start, KeyOf keyOf, Visit visit)
{
    using Key = std::decay_t<decltype(keyOf(start))>;
    QSet<Key> seen;
    QList<Item> stack{std::move(start)};
    while (!stack.isEmpty()) {
        const Item item = stack.takeLast();
        const Key key = keyOf(item);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const auto children = visit(item);
        for (auto it = children.crbegin(); it != children.crend(); ++it)
            stack.append(*it);
    }
}
