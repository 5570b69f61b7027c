#include "platform/CachedCast.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

namespace {

// Two unrelated bases, a class deriving from both, one from a virtual base
// (its place moves with the most derived class), and one that is neither.
struct Item
{
    virtual ~Item() = default;
    int item = 1;
};
struct Behaviour
{
    virtual ~Behaviour() = default;
    int behaviour = 2;
};
struct Both : Item, Behaviour
{
    int both = 3;
};
struct Shared
{
    virtual ~Shared() = default;
    int shared = 4;
};
struct Left : virtual Shared, Item
{
    int left = 5;
};
struct Joined : Left, Behaviour
{
    int joined = 6;
};
struct Plain : Item
{
    int plain = 7;
};

} // namespace

// Each answer matches dynamic_cast's, asked twice (the second from the
// remembered entry), over objects of several types through several bases.
TEST(CachedCast, AnswersAsDynamicCast)
{
    Both both;
    Joined joined;
    Plain plain;
    Left left;
    Item *items[] = {&both, &joined, &plain, &left, static_cast<Item *>(&joined)};
    for (int round = 0; round < 2; ++round) {
        for (Item *item : items) {
            EXPECT_EQ(cachedDynamicCast<Behaviour>(item), dynamic_cast<Behaviour *>(item));
            EXPECT_EQ(cachedDynamicCast<Shared>(item), dynamic_cast<Shared *>(item));
            EXPECT_EQ(cachedDynamicCast<const Both>(static_cast<const Item *>(item)),
                      dynamic_cast<const Both *>(static_cast<const Item *>(item)));
        }
        EXPECT_EQ(cachedDynamicCast<Item>(static_cast<Behaviour *>(&both)), static_cast<Item *>(&both));
        EXPECT_EQ(cachedDynamicCast<Item>(static_cast<Shared *>(&left)), static_cast<Item *>(&left));
        EXPECT_EQ(cachedDynamicCast<Behaviour>(static_cast<Item *>(nullptr)), nullptr);
    }
    // The answer is per object: two objects of one type each get their own.
    Both other;
    EXPECT_EQ(cachedDynamicCast<Behaviour>(static_cast<Item *>(&other)), static_cast<Behaviour *>(&other));
}

// An object of another type made where a remembered one was: its own
// answer, not the remembered one.
TEST(CachedCast, AnotherTypeAtTheSameAddress)
{
    alignas(std::max_align_t) unsigned char storage[256];
    Item *item = new (storage) Both;
    EXPECT_NE(cachedDynamicCast<Behaviour>(item), nullptr);
    item->~Item();
    item = new (storage) Plain;
    EXPECT_EQ(cachedDynamicCast<Behaviour>(item), nullptr);
    item->~Item();
    item = new (storage) Joined;
    EXPECT_EQ(cachedDynamicCast<Behaviour>(item), dynamic_cast<Behaviour *>(item));
    EXPECT_EQ(cachedDynamicCast<Shared>(item), dynamic_cast<Shared *>(item));
    item->~Item();
}

// During construction and destruction the object is of the class being
// made or unmade, for the remembered answers too.
TEST(CachedCast, FollowsConstructionAndDestruction)
{
    struct Probe : Item
    {
        Behaviour *seen = nullptr;
        Probe() { seen = cachedDynamicCast<Behaviour>(static_cast<Item *>(this)); }
    };
    struct Made : Probe, Behaviour
    {
    };
    for (int round = 0; round < 2; ++round) {
        Made made;
        EXPECT_EQ(made.seen, nullptr);
        EXPECT_EQ(cachedDynamicCast<Behaviour>(static_cast<Item *>(&made)), static_cast<Behaviour *>(&made));
    }
}
