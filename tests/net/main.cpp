#include <QCoreApplication>

#include <gtest/gtest.h>

// The socket layer needs an event loop: notifiers and posted messages are Qt's.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
