// The About box: its text, its boxes, its logo, and how it closes; and Dromble's artwork.
#include "app/ui/aboutdialog.h"
#include "app/ui/artwork.h"
#include "app/ui/controlids.h"
#include "app/ui/dialogunits.h"
#include "app/ui/strings.h"
#include "tests/app/ui/boxwithid.h"
#include "tests/support/qtprinters.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QRect expectedRect(const DialogUnits& u, int x, int y, int w, int h)
{
    return QRect(x * u.width / 4, y * u.height / 8, w * u.width / 4, h * u.height / 8);
}

// Where the About text lies: its place in the template, unless that reaches up to the
// logo (which keeps its pixel size whatever the font); then it starts 10 pixels below the
// logo, as far as the logo is below the top.
QRect expectedTextPlace(const DialogUnits& u, const QRect& logo)
{
    const QRect place = expectedRect(u, 8, 53, 248, 176);
    return place.translated(0, std::max(0, logo.bottom() + 1 + 10 - place.top()));
}

// The box as it is painted, one image pixel for each pixel of the box whatever the
// screen's pixel ratio (scaling the painted box for the screen is the toolkit's part).
QImage painted(QWidget& box)
{
    QImage image(box.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    box.render(&image);
    return image;
}

// The logo is painted at its place pixel for pixel, with the box's own background in the
// rows just above and below it.
void expectLogoPaintedPixelForPixel(AboutDialog& about)
{
    const QImage logo = logoBitmap().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(logo.size(), QSize(99, 64));
    const QRect place = about.logoRect();
    const QImage shown = painted(about);
    EXPECT_EQ(shown.copy(place), logo);
    const QRgb background = shown.pixel(place.left(), 0);
    EXPECT_EQ(shown.pixel(place.left(), place.top() - 1), background);
    EXPECT_EQ(shown.pixel(place.left(), place.bottom() + 1), background);
    EXPECT_NE(logo.pixel(0, 0), background);
}

// Sets the application's font, which new dialogs take, for as long as it lives.
class ScopedApplicationFont {
public:
    explicit ScopedApplicationFont(const QFont& font) { QApplication::setFont(font); }
    ~ScopedApplicationFont() { QApplication::setFont(m_saved); }
    ScopedApplicationFont(const ScopedApplicationFont&) = delete;
    ScopedApplicationFont& operator=(const ScopedApplicationFont&) = delete;

private:
    const QFont m_saved = QApplication::font();
};

// The version line as the user reads it, with the version the build gives (the project's
// version, written in one place).
const QString versionLine = QStringLiteral(" Dromble version " DROMBLE_VERSION " (16bit)");

TEST(AboutText, StartsWithTheVersionLineAndAnEmptyLine)
{
    EXPECT_TRUE(aboutText().startsWith(versionLine + QStringLiteral("\n\n")))
        << aboutText().toStdString();
}

// The paragraphs, split at their empty lines, are the texts they are built from, in order.
TEST(AboutText, HoldsItsParagraphsInOrder)
{
    const QStringList paragraphs = aboutText().split(QStringLiteral("\n\n"));
    ASSERT_EQ(paragraphs.size(), 5) << aboutText().toStdString();
    EXPECT_EQ(paragraphs[0], versionLine);
    EXPECT_EQ(paragraphs[1], QString::fromLatin1(strings::TermsOfUse) +
                                 QString::fromLatin1(strings::RightsReserved));
    EXPECT_EQ(paragraphs[2], QString::fromLatin1(strings::Ownership));
    EXPECT_EQ(paragraphs[3], QString::fromLatin1(strings::OtherTools));
    EXPECT_EQ(paragraphs[4], QString::fromLatin1(strings::Contact));
}

// The terms of use name the licence Dromble is under, the later versions it allows, and
// that there is no warranty.
TEST(AboutText, TheTermsOfUseNameTheLicence)
{
    const QString terms = QString::fromLatin1(strings::TermsOfUse);
    for (const char* part : {"free software", "GNU General Public License", "version 3",
                             "any later version", "without any warranty"}) {
        EXPECT_TRUE(terms.contains(QString::fromLatin1(part))) << part;
    }
}

TEST(AboutText, ParagraphsAreWellFormed)
{
    // 129 continues 128 as a sentence of the same paragraph.
    EXPECT_EQ(QString::fromLatin1(strings::RightsReserved).front(), QLatin1Char(' '));
    EXPECT_FALSE(QString::fromLatin1(strings::TermsOfUse).contains(QLatin1Char('\n')));
    // Two ownership lines; contact details on several lines.
    EXPECT_EQ(QString::fromLatin1(strings::Ownership).count(QLatin1Char('\n')), 1);
    EXPECT_GE(QString::fromLatin1(strings::Contact).count(QLatin1Char('\n')), 1);
    // Lines end in LF alone, and no paragraph is empty or adds an empty line of its own.
    const QString text = aboutText();
    EXPECT_FALSE(text.contains(QLatin1Char('\r')));
    EXPECT_FALSE(text.contains(QStringLiteral("\n\n\n")));
    for (const QString& paragraph : text.split(QStringLiteral("\n\n"))) {
        EXPECT_FALSE(paragraph.trimmed().isEmpty());
    }
    EXPECT_EQ(QString::fromLatin1(strings::AboutMenuItem), QStringLiteral("&About Dromble..."));
}

class AboutDialogTest : public testing::Test {
protected:
    QDialog owner;
    AboutDialog about{&owner};
    const DialogUnits units = dialogUnitsOf(about.font());
};

TEST_F(AboutDialogTest, HasItsCaptionAndFixedSize)
{
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Dromble"));
    // The template's size, taller by as much as the text moved down below the logo.
    const QSize size = expectedRect(units, 0, 0, 265, 239).size() +
                       QSize(0, expectedTextPlace(units, about.logoRect()).top() -
                                    expectedRect(units, 8, 53, 0, 0).top());
    EXPECT_EQ(about.minimumSize(), size);
    EXPECT_EQ(about.maximumSize(), size);
    EXPECT_EQ(about.parentWidget(), &owner);
}

TEST_F(AboutDialogTest, ShowsTheAboutTextCentredInBox1011)
{
    auto* text = boxWithId<QLabel>(about, ControlId::AboutText);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), aboutText());
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_TRUE(text->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(text->wordWrap());
    EXPECT_EQ(text->geometry(), expectedTextPlace(units, about.logoRect()));
}

TEST_F(AboutDialogTest, ShowsTheIconAtItsOwnSize)
{
    QLabel* icon = nullptr;
    for (QLabel* label : about.findChildren<QLabel*>())
        if (!label->pixmap().isNull())
            icon = label;
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->geometry(),
              QRect(QPoint(6 * units.width / 4, 7 * units.height / 8), QSize(32, 32)));
    EXPECT_EQ(icon->pixmap().toImage(), appIcon().pixmap(32, 32).toImage());
}

TEST_F(AboutDialogTest, OkIsTheDefaultButtonAndClosesTheBox)
{
    auto* ok = boxWithId<QPushButton>(about, ControlId::Close);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->geometry(), expectedRect(units, 227, 6, 32, 14));

    QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
    EXPECT_EQ(about.exec(), QDialog::Accepted);
}

TEST_F(AboutDialogTest, EnterAndEscapeCloseTheBox)
{
    struct Case {
        Qt::Key key;
        int result;
    };
    for (const Case c :
         {Case{Qt::Key_Return, QDialog::Accepted}, Case{Qt::Key_Escape, QDialog::Rejected}}) {
        QTimer::singleShot(0, &about, [this, c] {
            QWidget* focus = about.focusWidget() ? about.focusWidget() : &about;
            QTest::keyClick(focus, c.key);
        });
        EXPECT_EQ(about.exec(), c.result) << c.key;
    }
}

TEST_F(AboutDialogTest, DrawsTheLogoPixelForPixelTenPixelsBelowTheTopAndCentred)
{
    EXPECT_EQ(about.logoRect(), QRect((about.width() - 99) / 2, 10, 99, 64));
    expectLogoPaintedPixelForPixel(about);
}

TEST(AboutDialogFonts, NoBoxCoversTheLogoAndTheTextKeepsItsRoomInAnyFont)
{
    for (const char* family : {"Sans Serif", "Serif", "Monospace"}) {
        for (const int pixels : {6, 8, 9, 10, 11, 12, 13, 16, 20, 27}) {
            QFont font(QString::fromLatin1(family));
            font.setPixelSize(pixels);
            const ScopedApplicationFont applied(font);
            QDialog owner;
            AboutDialog about(&owner);
            const DialogUnits units = dialogUnitsOf(about.font());
            SCOPED_TRACE(testing::Message() << family << " " << pixels << " px");

            const QRect logo = about.logoRect();
            for (const QWidget* box : about.findChildren<QWidget*>()) {
                SCOPED_TRACE(box->metaObject()->className());
                EXPECT_FALSE(box->geometry().intersects(logo))
                    << testing::PrintToString(box->geometry());
                EXPECT_TRUE(about.rect().contains(box->geometry()));
            }
            auto* text = boxWithId<QLabel>(about, ControlId::AboutText);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->geometry(), expectedTextPlace(units, logo));
            // The whole text fits its place, wrapped at its width.
            EXPECT_LE(text->heightForWidth(text->width()), text->height());
            // Below the text, the box keeps the template's margin.
            const QRect templateText = expectedRect(units, 8, 53, 248, 176);
            const int templateMargin =
                expectedRect(units, 0, 0, 265, 239).height() - (templateText.bottom() + 1);
            EXPECT_EQ(about.height() - (text->geometry().bottom() + 1), templateMargin);
            expectLogoPaintedPixelForPixel(about);
        }
    }
}

TEST_F(AboutDialogTest, TheLogoIsCentredWithTheHalfPixelDroppedTowardZero)
{
    const struct {
        int width;
        int x;
    } cases[] = {{300, 100}, {301, 101}, {99, 0}, {100, 0}, {98, 0}, {50, -24}, {0, -49}};
    for (const auto& c : cases) {
        about.setFixedWidth(c.width);
        EXPECT_EQ(about.logoRect(), QRect(c.x, 10, 99, 64)) << c.width;
    }
}

TEST(Artwork, TheIconHasA32AndA16PixelImage)
{
    const QIcon icon = appIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    // The small image is drawn for its size, not the large one scaled down. Both are taken
    // at one image pixel per pixel: on a scaled screen the icon would pick larger images.
    const QImage small = icon.pixmap(QSize(16, 16), 1.0).toImage();
    const QImage large = icon.pixmap(QSize(32, 32), 1.0).toImage();
    ASSERT_EQ(small.size(), QSize(16, 16));
    ASSERT_EQ(large.size(), QSize(32, 32));
    const QImage scaled = large.scaled(16, 16);
    EXPECT_NE(small.convertToFormat(QImage::Format_ARGB32),
              scaled.convertToFormat(QImage::Format_ARGB32));
}

TEST(Artwork, TheLogoIsAnOpaque99By64Bitmap)
{
    const QPixmap logo = logoBitmap();
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(logo.size(), QSize(99, 64));
    EXPECT_FALSE(logo.hasAlphaChannel());
}

} // namespace
