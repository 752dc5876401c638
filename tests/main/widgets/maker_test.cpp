/*
 * Pins the maker's web addresses and the exact About text, whose lines are parted by CR LF.
 */
#include "main/widgets/maker.h"

#include <gtest/gtest.h>

TEST(Maker, AddressesAndAboutText) {
  EXPECT_EQ(MakerAddress(), "http://www.kestrane.example");
  EXPECT_EQ(OnlineHelpAddress(), "http://www.kestrane.example/tools");
  EXPECT_EQ(AboutText(),
            "Kestrane Ambrel 2.0\r\n"
            "Made by Kestrane Software\r\n"
            "http://www.kestrane.example");
}
