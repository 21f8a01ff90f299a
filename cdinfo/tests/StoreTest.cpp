#include <bncddb/CdPlayerIni.h>
#include <bncommon/IniFile.h>
#include <testsupport/TestFiles.h>
#include <gtest/gtest.h>
#include <chrono>
TEST(Store, Timing)
{
    std::string text;
    for (int d = 0; d < 10000; ++d) {
        text += "[" + std::to_string(10000000 + d) + "]\r\n";
        for (int e = 0; e < 30; ++e) text += "E" + std::to_string(e) + "=value text\r\n";
        text += "\r\n";
    }
    auto t0 = std::chrono::steady_clock::now();
    CIniFile ini;
    ini.Parse(text);
    auto t1 = std::chrono::steady_clock::now();
    printf("parse %zu bytes: %lld ms\n", text.size(), (long long)std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0).count());
}
