/*
 * Checks that the icon resources for 48, 32 and 16 pixels load as squares of that size, with a
 * transparent top left pixel and an opaque centre.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

namespace {

TEST(ApplicationIcon, EachSizeIsASquareWithTransparentCorners) {
  for (const int size : {48, 32, 16}) {
    const QString name = QString(":/icons/kestrane-ambrel-%1.png").arg(size);
    const QImage icon(name);
    ASSERT_FALSE(icon.isNull()) << name.toStdString();
    EXPECT_EQ(icon.size(), QSize(size, size)) << size;
    EXPECT_TRUE(icon.hasAlphaChannel()) << size;
    EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0) << size;
    EXPECT_EQ(icon.pixelColor(size / 2, size / 2).alpha(), 255) << size;
  }
}

}  // namespace
