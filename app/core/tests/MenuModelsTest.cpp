/*
 * Checks how found drives become menu items and when the buttons of the special bar show. Both
 * results are worked out from the arguments alone, so the tests change a list, a flag, the profile
 * or an ini file and ask again.
 */
#include <appcore/MenuModels.h>

#include "AppTestUtil.h"

#include <gtest/gtest.h>
#include <testsupport/TestFiles.h>

namespace {

TEST(MenuModels, AtMostTenDriveItems)
{
    std::vector<DriveMenuEntry> drives;
    for (int i = 0; i < 12; ++i) drives.push_back({1, i, 0, static_cast<char>('D' + i), "VIRTUAL CD"});
    const auto items = DeviceMenuItems(drives);
    // Twelve drives go in and the last two are dropped, so commands end at 30200 + 9.
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[0].command, 30200);
    EXPECT_EQ(items[0].text, "&1: (1, 0, 0, D) VIRTUAL CD");
    EXPECT_EQ(items[9].command, 30209);
}

TEST(MenuModels, SpecialBarButtons)
{
    ResetProfile();
    const std::string ini = testfiles::MakeTempDir("db") + "/TrovastDb.ini";
    SpecialBarButtons b = SpecialBarVisibility(false, BnProfile(), ini);
    EXPECT_FALSE(b.load || b.save || b.batch || b.db);
    b = SpecialBarVisibility(true, BnProfile(), ini);
    EXPECT_TRUE(b.load && b.save);
    EXPECT_FALSE(b.batch || b.db);
    BnProfile().WriteProfileInt("SpecialBuild", "EnableBatch", 1);
    // The db button has its switch in this ini file, the batch button in the profile.
    testfiles::WriteFile(ini, "[Common]\nEnableDb=1\n");
    b = SpecialBarVisibility(true, BnProfile(), ini);
    EXPECT_TRUE(b.batch && b.db);
    BnProfile().WriteProfileInt("SpecialBuild", "EnableBatch", 2);  // only the value 1 shows it
    EXPECT_FALSE(SpecialBarVisibility(true, BnProfile(), ini).batch);
}

}  // namespace
