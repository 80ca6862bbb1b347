// GoogleTest prints the Qt values that tests compare by their contents, also in the
// message of a failed comparison.
#include "tests/support/qtprinters.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

TEST(QtPrinters, PrintPointsSizesRectanglesAndTexts)
{
    EXPECT_EQ(testing::PrintToString(QPoint(3, -4)), "QPoint(3,-4)");
    EXPECT_EQ(testing::PrintToString(QSize(10, 20)), "QSize(10x20)");
    EXPECT_EQ(testing::PrintToString(QRect(0, 0, 10, 10)), "QRect(0,0 10x10)");
    EXPECT_EQ(testing::PrintToString(QRect(-5, 7, 0, 3)), "QRect(-5,7 0x3)");
    EXPECT_EQ(testing::PrintToString(QStringLiteral("caf\u00e9")), "\"caf\xc3\xa9\"");
    EXPECT_EQ(testing::PrintToString(QString()), "\"\"");
}

TEST(QtPrinters, PrintAnImageBySizeFormatAndPixelRatio)
{
    QImage image(99, 64, QImage::Format_RGB32);
    image.setDevicePixelRatio(2);
    EXPECT_EQ(testing::PrintToString(image), "QImage(99x64, format 4, device pixel ratio 2)");
    EXPECT_EQ(testing::PrintToString(QImage()), "QImage(null)");
}

TEST(QtPrinters, AFailedComparisonShowsBothValues)
{
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QRect(0, 0, 10, 10), QRect(1, 2, 3, 4)),
                            "Which is: QRect(0,0 10x10)");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QRect(0, 0, 10, 10), QRect(1, 2, 3, 4)),
                            "Which is: QRect(1,2 3x4)");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QSize(1, 2), QSize(2, 1)), "Which is: QSize(1x2)");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QStringLiteral("a"), QStringLiteral("b")), "Which is: \"b\"");
}

} // namespace
