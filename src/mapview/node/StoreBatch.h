#pragma once
// Node commands that change many records write their rows in one
// transaction of the project store.
#include <functional>

// Runs `block` once, inside one transaction of the project store when one
// can begin (nested in an open one as a savepoint), else on its own.
void inOneStoreTransaction(const std::function<void()> &block);
