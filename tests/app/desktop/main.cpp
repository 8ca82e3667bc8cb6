// The window as a desktop program, on a display scaled by two: a test program of its own, as
// the scale is fixed when the application starts.

#include <QByteArray>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
