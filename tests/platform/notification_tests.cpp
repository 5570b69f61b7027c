/*
 * Checks that NotificationCenter calls the observers of a name in the order they were added,
 * narrows them by object, and stops calling removed ones. A post delivers before it returns, so
 * results are checked right after it. The tests share the default center and therefore use
 * notification names of their own. Handlers capture locals by reference and are tied to a context
 * object, whose end also ends their registration.
 */
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
struct Model { int x = 0; };
} // namespace
Q_DECLARE_METATYPE(Model *)

TEST(NotificationCenter, DeliversInRegistrationOrderWithObjectAndInfo)
{
    auto &nc = NotificationCenter::defaultCenter();
    QObject ctx;
    QStringList seen;
    nc.addObserver("order.test", {}, &ctx, [&](const Notification &n) {
        seen << "a:" + n.object.toString() + ":" + n.userInfo.value("k").toString();
    });
    nc.addObserver("order.test", {}, &ctx, [&](const Notification &) { seen << "b"; });
    nc.addObserver("other.name", {}, &ctx, [&](const Notification &) { seen << "wrong"; });
    nc.postNotification("order.test", QString("obj"), QVariantMap{{"k", 7}});
    EXPECT_EQ(seen, (QStringList{"a:obj:7", "b"}));
}

TEST(NotificationCenter, FiltersByObject)
{
    auto &nc = NotificationCenter::defaultCenter();
    QObject ctx;
    Model m1, m2;
    QObject o1, o2;
    QStringList seen;
    nc.addObserver("filter.test", QVariant::fromValue(&m1), &ctx, [&](const Notification &) { seen << "model1"; });
    nc.addObserver("filter.test", QVariant::fromValue(&o1), &ctx, [&](const Notification &) { seen << "qobject1"; });
    nc.addObserver("filter.test", QVariantMap{{"id", "A"}}, &ctx, [&](const Notification &) { seen << "dictA"; });
    nc.addObserver("filter.test", {}, &ctx, [&](const Notification &) { seen << "any"; });

    // m2 has the same type and content as m1 but another address, so the filter for m1 stays
    // silent: pointers are matched by identity.
    nc.postNotification("filter.test", QVariant::fromValue(&m2));
    EXPECT_EQ(seen, QStringList{"any"});
    seen.clear();
    nc.postNotification("filter.test", QVariant::fromValue(&m1));
    EXPECT_EQ(seen, (QStringList{"model1", "any"}));
    seen.clear();
    // A QObject posted through a different pointer type is still the same object.
    nc.postNotification("filter.test", QVariant::fromValue(static_cast<QObject *>(&o1)));
    nc.postNotification("filter.test", QVariant::fromValue(&o2));
    EXPECT_EQ(seen, (QStringList{"qobject1", "any", "any"}));
    seen.clear();
    // The map is built anew and still matches, since maps are compared by value. The post after it
    // carries no object and reaches only the observer without a filter.
    nc.postNotification("filter.test", QVariantMap{{"id", "A"}});
    nc.postNotification("filter.test");
    EXPECT_EQ(seen, (QStringList{"dictA", "any", "any"}));
}

TEST(NotificationCenter, RemovalByTokenContextAndDuringDelivery)
{
    auto &nc = NotificationCenter::defaultCenter();
    int a = 0, b = 0, c = 0;
    auto ctx = std::make_unique<QObject>();
    QObject keep;
    // Declared before the first handler, which captures it by reference, and filled in before the
    // first post.
    ObserverToken tb;
    nc.addObserver("remove.test", {}, &keep, [&](const Notification &) {
        ++a;
        nc.removeObserver(tb); // removed before its turn in this same post
    });
    tb = nc.addObserver("remove.test", {}, &keep, [&](const Notification &) { ++b; });
    nc.addObserver("remove.test", {}, ctx.get(), [&](const Notification &) { ++c; });
    nc.postNotification("remove.test");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    // Removing the second observer in mid-delivery does not make the third one miss its turn.
    EXPECT_EQ(c, 1);
    ctx.reset();
    nc.postNotification("remove.test");
    EXPECT_EQ(c, 1);
    nc.removeObserver(&keep);
    nc.postNotification("remove.test");
    // Two of the three posts reached the first handler; the last came after everything tied to
    // keep was removed.
    EXPECT_EQ(a, 2);
}
