#include "target/instances.h"

#include <gtest/gtest.h>

#include <vector>

TEST(SelectionAfterRefresh, FollowsThePosition) {
    struct Case { int32_t before; size_t count; int32_t after; };
    const Case cases[] = {
        {-1, 0, -1}, {0, 0, -1}, {3, 0, -1},   // empty list: no selection
        {-1, 1, 0},  {-1, 3, 0},               // none selected: the first row
        {0, 2, 0},   {1, 2, 1}, {2, 3, 2},     // still a row: kept
        {1, 1, 0},   {5, 3, 0}, {-7, 2, 0},    // out of range: the first row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " of " << c.count);
        EXPECT_EQ(selection_after_refresh(c.before, c.count), c.after);
    }
}

TEST(InstanceList, ReplacedAsAWholeAndSelectionCorrected) {
    CdrInstance a, b;
    a.pid = 10;
    b.pid = 20;
    replace_instance_list({a, b});
    selected_instance_index() = 1;
    ASSERT_NE(selected_instance(), nullptr);
    EXPECT_EQ(selected_instance()->pid, 20u);

    // The second row's process is now the only one: the selection moves to row 0.
    replace_instance_list({b});
    EXPECT_EQ(selected_instance_index(), 0);
    EXPECT_EQ(selected_instance()->pid, 20u);
    ASSERT_EQ(instance_list().size(), 1u);

    replace_instance_list({});
    EXPECT_EQ(selected_instance_index(), -1);
    EXPECT_EQ(selected_instance(), nullptr);
    EXPECT_TRUE(instance_list().empty());
}

TEST(InstanceList, SelectedInstanceIsNullOutsideTheList) {
    CdrInstance a;
    a.pid = 7;
    instance_list() = {a};
    for (int32_t index : {-1, 1, 100}) {
        selected_instance_index() = index;
        EXPECT_EQ(selected_instance(), nullptr) << index;
    }
    selected_instance_index() = 0;
    ASSERT_NE(selected_instance(), nullptr);
    EXPECT_EQ(selected_instance()->pid, 7u);
    instance_list().clear();
    selected_instance_index() = -1;
}

// The watch replaces the shown list only when a refresh found a change: a field of an entry,
// an entry more or less, or another order.
TEST(InstanceList, SameInstancesComparesEveryFieldAndTheOrder) {
    CdrInstance a{10, 1, reinterpret_cast<void*>(0x100), u"C:\\Corel\\CorelDRW.exe", u"24.5"};
    CdrInstance b{20, 2, reinterpret_cast<void*>(0x200), u"", u""};
    EXPECT_TRUE(same_instances({}, {}));
    EXPECT_TRUE(same_instances({a, b}, {a, b}));
    EXPECT_FALSE(same_instances({a, b}, {b, a}));
    EXPECT_FALSE(same_instances({a, b}, {a}));
    CdrInstance changed = a;
    changed.instance_window = reinterpret_cast<void*>(0x101);
    EXPECT_FALSE(same_instances({a}, {changed}));
    changed = a;
    changed.main_thread_id = 3;
    EXPECT_FALSE(same_instances({a}, {changed}));
    changed = a;
    changed.version = u"24.6";
    EXPECT_FALSE(same_instances({a}, {changed}));
}
