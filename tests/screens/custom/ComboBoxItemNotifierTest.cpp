#include "screens/ComboBoxItemNotifier.h"

#include <QComboBox>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct Notification {
    int index;
    bool selected;
    int currentAtThatTime;
    bool operator==(const Notification &) const = default;
};

} // namespace

TEST(ComboBoxItemNotifier, OneNotificationPerItemAndNoneForTheSameItem)
{
    QComboBox box;
    ComboBoxItemNotifier *notifier = new ComboBoxItemNotifier(box);
    std::vector<Notification> seen;
    QObject::connect(notifier, &ComboBoxItemNotifier::itemStateChanged, &box, [&](int index, bool selected) {
        seen.push_back({index, selected, box.currentIndex()});
    });

    // The first item of an empty list becomes the selection: nothing lost it.
    box.addItem("a");
    EXPECT_EQ(seen, (std::vector<Notification>{{0, true, 0}}));
    box.addItem("b");
    box.addItem("c");
    seen.clear();

    // Both notifications see the new item already selected.
    box.setCurrentIndex(2);
    EXPECT_EQ(seen, (std::vector<Notification>{{0, false, 2}, {2, true, 2}}));
    seen.clear();

    box.setCurrentIndex(2);
    EXPECT_TRUE(seen.empty());

    // A row inserted above shifts the index, but the same item stays selected.
    box.insertItem(0, "z");
    EXPECT_EQ(box.currentIndex(), 3);
    EXPECT_TRUE(seen.empty());

    box.clear();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].selected);
}
