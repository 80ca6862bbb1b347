// The Name Server box as the name-server list: changing the list leaves the text the user
// sees in the box's edit field alone.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "app/ui/boxadapters.h"

namespace {

class NameServerBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        box.setEditable(true);
        box.setInsertPolicy(QComboBox::NoInsert);
    }

    QComboBox box;
    ComboBoxNameServers list{box};
};

TEST_F(NameServerBoxTest, ReadsAppendsAndSelectsEntriesInOrder)
{
    list.append("ns1");
    list.append("ns2");
    list.append("n\xc3\xa9"); // UTF-8 in and out
    list.select(0);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.entry(1), "ns2");
    EXPECT_EQ(list.entry(2), "n\xc3\xa9");
    EXPECT_EQ(list.entry(3), std::nullopt);
    EXPECT_EQ(list.entry(-1), std::nullopt);
    EXPECT_EQ(list.currentText(), "ns1");
}

TEST_F(NameServerBoxTest, AddingAndRemovingEntriesKeepsTheEditText)
{
    list.append("ns1");
    list.append("ns2");
    list.append("ns3");
    // The user picked entry 1, then typed over it.
    list.select(1);
    box.lineEdit()->setText(QStringLiteral("typed.example.test"));

    list.append("ns4");
    EXPECT_EQ(list.currentText(), "typed.example.test");
    list.removeAt(1);
    EXPECT_EQ(list.currentText(), "typed.example.test");
    EXPECT_EQ(list.entry(1), "ns3");
    list.removeAt(7); // no such entry
    EXPECT_EQ(list.count(), 3);

    // Picked and left as it is: removing the picked entry leaves its text in the box.
    list.select(1);
    list.removeAt(1);
    EXPECT_EQ(list.currentText(), "ns3");
    EXPECT_EQ(list.count(), 2);
}

} // namespace
