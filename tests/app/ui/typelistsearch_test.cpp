// Typing on the Type list: the word that the keys build, matched against the mnemonics of
// the table of record types, on the closed list and on its open view.
#include "app/ui/typelistsearch.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/qtprinters.h"
#include "wire/recordtypes.h"

namespace {

// The row whose mnemonic is `mnemonic`.
int rowOf(const char* mnemonic)
{
    return typeRowOfWord(mnemonic);
}

TEST(TypeRowOfTypedWord, TakesTheMnemonicItIsElseTheFirstThatStartsWithIt)
{
    const struct {
        const char* word;
        int row;
    } cases[] = {
        {"A", rowOf("A")},
        {"a", rowOf("A")},
        {"AA", rowOf("AAAA")},
        {"aaaa", rowOf("AAAA")},
        {"DS", rowOf("DS")},
        {"Ds", rowOf("DS")},
        {"txt", rowOf("TXT")},
        {"NSEC3", rowOf("NSEC3")},
        {"nsec3p", rowOf("NSEC3PARAM")},
        {"ANY", AllRecordsRow},
        {"all", AllRecordsRow},
        {"MX", rowOf("MX")},
        {"AAAAA", -1},
        {"Q", -1},
        {"", -1},
        {"Address", -1}, // a label is no mnemonic
    };
    for (const auto& c : cases) {
        EXPECT_EQ(typeRowOfTypedWord(c.word), c.row) << c.word;
    }
    // A prefix picks the first row in the list's order that it starts.
    for (int16_t row = 0; row < TypeListSize; ++row) {
        const std::string mnemonic = typeListEntry(row).mnemonic;
        const int16_t picked = typeRowOfTypedWord(mnemonic.substr(0, 1));
        ASSERT_GE(picked, 0) << mnemonic;
        EXPECT_LE(picked, row) << mnemonic;
        EXPECT_EQ(typeListEntry(picked).mnemonic[0], mnemonic[0]) << mnemonic;
    }
}

// The test's clock: it moves only when the test moves it.
qint64 now = 0;
qint64 testClock()
{
    return now;
}

class TypeListSearchTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (int16_t row = 0; row < TypeListSize; ++row) {
            list.addItem(QString::fromLatin1(typeListEntry(row).typeListLabel));
        }
        list.setCurrentIndex(AllRecordsRow);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        list.setFocus();
    }
    void TearDown() override { list.hidePopup(); }

    // Keys typed after the keyboard input interval has passed: they start a new word.
    void typeAfterAPause(QWidget* target, const QString& keys)
    {
        now += QGuiApplication::styleHints()->keyboardInputInterval() + 1;
        QTest::keyClicks(target, keys);
    }
    QString picked() const { return list.currentText(); }

    QComboBox list;
    TypeListSearch* search = new TypeListSearch(list, testClock); // owned by the list
};

TEST_F(TypeListSearchTest, KeysTypedInQuickSuccessionBuildOneWord)
{
    typeAfterAPause(&list, QStringLiteral("aaaa"));
    EXPECT_EQ(picked(), QStringLiteral("IPv6 Address (AAAA)"));
    typeAfterAPause(&list, QStringLiteral("ds"));
    EXPECT_EQ(picked(), QStringLiteral("Delegation Signer (DS)"));
    // A key that makes a word no mnemonic starts leaves the row as it is.
    QTest::keyClicks(&list, QStringLiteral("x"));
    EXPECT_EQ(search->word(), QStringLiteral("dsx"));
    EXPECT_EQ(picked(), QStringLiteral("Delegation Signer (DS)"));
    // Within the interval of the last key, counted from each key, the word goes on.
    now += QGuiApplication::styleHints()->keyboardInputInterval();
    QTest::keyClicks(&list, QStringLiteral("y"));
    EXPECT_EQ(search->word(), QStringLiteral("dsxy"));
    typeAfterAPause(&list, QStringLiteral("TXT"));
    EXPECT_EQ(picked(), QStringLiteral("Text (TXT)"));
}

TEST_F(TypeListSearchTest, KeysWithCtrlAndKeysThatAreNoMnemonicCharactersGoToTheList)
{
    typeAfterAPause(&list, QStringLiteral("mx"));
    ASSERT_EQ(picked(), QStringLiteral("Mail Exchange (MX)"));
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.currentIndex(), rowOf("MX") + 1);
    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&list, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(search->word(), QStringLiteral("mx"));
}

TEST_F(TypeListSearchTest, TheOpenListPicksInItsViewAndEnterChoosesIt)
{
    list.showPopup();
    QAbstractItemView* view = list.view();
    ASSERT_TRUE(view->isVisible());
    typeAfterAPause(view, QStringLiteral("rrsig"));
    EXPECT_EQ(view->currentIndex().row(), rowOf("RRSIG"));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(picked(), QStringLiteral("Signature (RRSIG)"));
}

} // namespace
