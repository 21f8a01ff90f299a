// main() of every test program: each process gets a fresh temporary home so
// that tests never read or write the real user's settings or data.
#include <testsupport/TestFiles.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
std::string g_root;
}

namespace testfiles {
std::string TempRoot() { return g_root; }
}  // namespace testfiles

int main(int argc, char** argv)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "trovast-test-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    if (!made) return 2;
    g_root = made;
    for (const char* sub : {"/home", "/home/.config", "/home/.local/share", "/run"}) {
        std::filesystem::create_directories(g_root + sub);
    }
    ::setenv("HOME", (g_root + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_root + "/home/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (g_root + "/home/.local/share").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (g_root + "/run").c_str(), 1);
    std::filesystem::permissions(g_root + "/run", std::filesystem::perms::owner_all);
    ::unsetenv("TROVAST_VIRTUAL_DRIVES");
    ::setenv("LC_ALL", "C.UTF-8", 0);
    // Widget tests run without a display; tests find the sources and the
    // built deliverables through these two variables.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("TROVAST_SOURCE_DIR", TROVAST_SOURCE_DIR_DEFAULT, 0);
    ::setenv("TROVAST_BIN_DIR", TROVAST_BIN_DIR_DEFAULT, 0);

    ::testing::InitGoogleMock(&argc, argv);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    if (!std::getenv("TROVAST_KEEP_TEST_FILES")) std::filesystem::remove_all(g_root, ec);
    return rc;
}
