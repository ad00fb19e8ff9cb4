// The pieces of the reports called directly (the formats as a whole are
// checked through the built program).
#include <gtest/gtest.h>

#include <string>

#include "cli/ReportFormats.h"

TEST(CliShortestDouble, ReadsBackExactly)
{
    EXPECT_EQ(ShortestDouble(8.0), "8");
    EXPECT_EQ(ShortestDouble(127.5), "127.5");
    EXPECT_EQ(ShortestDouble(0.1), "0.1");
    const double third = 1.0 / 3;
    EXPECT_EQ(std::stod(ShortestDouble(third)), third);
}
