#include <QCoreApplication>

#include <gtest/gtest.h>

// The loopback tests run the socket layer, whose notifiers and posted messages need Qt's
// event loop; no display is used.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
