// Client settings: what Init reads and repairs, the setters, the site list
// and the conversion of the old extension file.
#include "CddbTestSupport.h"

#include <sys/stat.h>

using cddbtest::Server;

namespace {

// Fixture for tests that look at both sides of the settings: the client's getters, and the stored
// section read or written directly through profile. Both sides must use the same section name, or
// the checks would look at entries the client does not touch.
class Settings : public cddbtest::Fresh {
protected:
    // Answers are queued here before the call that opens a box, because the box is answered while
    // that call is still running. Boxes() then shows what was asked.
    ScriptedUiHost ui;
    cddbtest::Trace trace;
    const CBnProfile& profile = BnProfile();
    const std::string section = "Options\\Cddb";
};

}  // namespace

TEST_F(Settings, InitReadsAndRepairsSilently)
{
    profile.WriteProfileInt(section, "Proxy", 1);
    profile.WriteProfileString(section, "ProxyServer", "proxy.example.org");
    profile.WriteProfileString(section, "Email", "me@example.org");
    CConnectCddb client;
    client.Init(nullptr, trace.Output(), "Trovast", section);
    EXPECT_TRUE(ui.Boxes().empty());  // the missing port disables the proxy without a message
    EXPECT_EQ(client.GetProxy(), 0);
    // The default of -1 tells a stored 0 from a missing entry, so this shows that the repair
    // reached the store and not only the client.
    EXPECT_EQ(profile.GetProfileInt(section, "Proxy", -1), 0);
    EXPECT_EQ(client.GetServer(), "gnudb.gnudb.org");
    EXPECT_EQ(client.GetEmail(), "me@example.org");
    EXPECT_EQ(client.GetClientName(), "Trovast");
    EXPECT_EQ(client.GetIniSection(), section);
    EXPECT_EQ(profile.GetProfileString(section, "Host", ""), "");  // defaults are not written back

    // A retired CDDB server is replaced, with a message, when read.
    profile.WriteProfileString(section, "Host", "www.cddb.com");
    ui.AnswerBox(IDOK);
    CConnectCddb second;
    second.Init(nullptr, nullptr, "Trovast", section);
    EXPECT_EQ(ui.Boxes().back().text, "CDDB support is no longer available. Set CD info provider to freedb");
    EXPECT_EQ(second.GetServer(), "gnudb.gnudb.org");
    // Unlike the plain default above, the replacement is stored, so a later Init does not meet the
    // retired name again.
    EXPECT_EQ(profile.GetProfileString(section, "Host", ""), "gnudb.gnudb.org");
}

TEST_F(Settings, SettersCheckAndStore)
{
    CConnectCddb client;
    client.Init(nullptr, nullptr, "Trovast", section);

    ui.AnswerBox(IDOK);
    client.SetProxy(1, "", "");  // nothing stored yet
    EXPECT_EQ(ui.Boxes().back().text, "Can't enable PROXY server, server is not set.");
    EXPECT_EQ(profile.GetProfileInt(section, "Proxy", -1), 0);

    ui.AnswerBox(IDOK);
    // The refusal concerns only the switch: the host is stored although the proxy stays off, and
    // the next call depends on that.
    client.SetProxy(1, "proxy.example.org", "");
    EXPECT_EQ(ui.Boxes().back().text, "Can't enable PROXY server, port is not set.");
    EXPECT_EQ(client.GetProxy(), 0);
    EXPECT_EQ(profile.GetProfileString(section, "ProxyServer", ""), "proxy.example.org");

    client.SetProxy(1, "", "3128");  // empty host keeps the stored one
    EXPECT_EQ(client.GetProxy(), 1);
    EXPECT_EQ(profile.GetProfileInt(section, "Proxy", -1), 1);
    // Switching off with empty strings does not erase host and port, so the proxy can be enabled
    // again without entering them anew.
    client.SetProxy(0, "", "");
    EXPECT_EQ(client.GetProxyServer(), "proxy.example.org");
    EXPECT_EQ(client.GetProxyPort(), "3128");
    EXPECT_EQ(profile.GetProfileInt(section, "Proxy", -1), 0);

    ui.AnswerBox(IDOK);
    client.SetServer("cddb.example.com");
    EXPECT_EQ(client.GetServer(), "gnudb.gnudb.org");
    // The store keeps the address exactly as given, with scheme, capitals, port and final slash.
    client.SetServer("http://FREEDB.example.org:8080/");
    EXPECT_EQ(profile.GetProfileString(section, "Host", ""), "http://FREEDB.example.org:8080/");
    // Text that is no address is stored too. The check comes at submission, which refuses with a
    // message.
    client.SetEmail("not checked");
    EXPECT_EQ(profile.GetProfileString(section, "Email", ""), "not checked");
}

TEST_F(Settings, ChangeServerAnswers)
{
    // The sites query goes to the default server; a proxy stand-in plays it.
    struct {
        const char* config;
        int result;
        const char* trace;
        // True where the query succeeds and the input box opens. It decides which answers are
        // queued and which checks run in the loop.
        bool box;
    } cases[] = {
        {R"({"proxy": true, "sites": ["a.example.org cddbp 8880 - N0 W0 A", "gnudb.gnudb.org http 80 - N0 W0 B"]})",
         1, "  Found 0 Site(s)", true},
        {R"({"proxy": true})", 0, "!ERROR: No site information available", false},
        {R"({"proxy": true, "override": [{"match": "sites", "body": "500 Unrecognized command.\r\n"}]})", 0,
         "!ERROR: Unknown SERVER_ERROR, RetCode: 500", false},
        // A list cut before its "." line is refused, not offered in part.
        {R"({"proxy": true, "override": [{"match": "sites", "body": "210 OK\r\nb.example.org http 80 - N0 W0 B\r\n"}]})",
         0, "!ERROR: The list of sites is incomplete (no line \".\" at its end).", false},
    };
    for (const auto& c : cases) {
        Server proxy(c.config);
        CConnectCddb client;
        // Init comes before the setters because from the second pass on it reads what the pass
        // before stored, including the port of a server that is gone. The setters then replace
        // those values.
        client.Init(nullptr, trace.Output(), "Trovast", section);
        client.SetEmail("user@example.org");
        // A server other than the default, so that a fallback to the default would show up in the
        // GetServer check below.
        client.SetServer("mine.example.org");
        client.SetProxy(1, "127.0.0.1", std::to_string(proxy.Port()));
        if (c.box) {
            ui.AnswerBox(IDOK);  // the input box's own note that its list is empty
            ui.AnswerInputBox({true, "", -1});  // confirmed with nothing to choose
        }
        EXPECT_EQ(client.ChangeServer(), c.result) << c.config;
        // This holds for all four cases: a failed query changes nothing, and neither does a box
        // confirmed without a choice, although that one returns 1.
        EXPECT_EQ(client.GetServer(), "mine.example.org");
        if (c.box) {
            // The answer listed two sites, one with protocol cddbp and one that is the default
            // server. Neither reaches the box.
            EXPECT_TRUE(ui.InputBoxes().back().choices.empty());
            EXPECT_EQ(ui.Boxes().back().text, "Can't fill ListBox, no elements specified!");
            EXPECT_TRUE(trace.Has(" Found 0 Site(s)"));
        } else {
            // The trace collects the lines of all passes, so only its last line is sure to belong
            // to this case.
            EXPECT_EQ(trace.Lines().back(), c.trace);
        }
    }
}

TEST_F(Settings, OldExtensionFileIsConverted)
{
    // AAA exists in both files and BBB only in the old one, which covers merging into a section as
    // well as adding one. Other is a key the conversion does not carry over, and 01Length is
    // empty.
    testfiles::WriteFile(BnPrivateProfilePath("cdplayerextquennick.ini"),
                         "[AAA]\r\n00Offset=00:02.00\r\n00Length=03:27.41\r\nOther=dropped\r\n\r\n"
                         "[BBB]\r\n01Offset=05:00.00\r\n01Length=\r\n\r\n");
    testfiles::WriteFile(BnPrivateProfilePath("cdplayerextcddb.ini"), "[AAA]\r\nDiscId=1602ec03\r\n00Offset=old\r\n");
    CConnectCddb client;
    client.Init(nullptr, trace.Output(), "Trovast", section);

    ui.AnswerBox(IDNO);
    // Declining leaves the old file as it is, so the next call can ask again and convert it.
    EXPECT_FALSE(CddbClientAccess::CheckOldIniFile(client));
    EXPECT_EQ(ui.Boxes().back().text,
              "Detected old 'cdplayerextquennick.ini' file!\nShould I convert it to the 'cdplayerextcddb.ini' file?");

    ui.AnswerBox(IDYES);
    EXPECT_TRUE(CddbClientAccess::CheckOldIniFile(client));
    // In AAA the old file's 00Offset replaces the value "old", 00Length is added and DiscId stays.
    // BBB is appended without its empty 01Length.
    EXPECT_EQ(testfiles::ReadFile(BnPrivateProfilePath("cdplayerextcddb.ini")),
              "[AAA]\r\nDiscId=1602ec03\r\n00Offset=00:02.00\r\n00Length=03:27.41\r\n\r\n"
              "[BBB]\r\n01Offset=05:00.00\r\n\r\n");
    EXPECT_EQ(testfiles::ReadFile(BnPrivateProfilePath("cdplayerextquennick.ini")), "");
    EXPECT_TRUE(trace.Has("Try to convert entries of Media ID 'BBB'."));
    // The count is of sections, AAA and BBB, not of the three key lines carried over.
    EXPECT_EQ(trace.Lines().back(), "  Converted 2 entries to file 'cdplayerextcddb.ini'");
    EXPECT_TRUE(CddbClientAccess::CheckOldIniFile(client));  // nothing left: no question
}

// The conversion reads the new file before it changes it, and the old file
// gives up its sections only once the new file holds them.
TEST_F(Settings, OldExtensionFileConversionLosesNothing)
{
    const std::string oldText = "[AAA]\r\n00Offset=00:02.00\r\n\r\n";
    const std::string extText = "[KEEP]\r\nDiscId=1602ec03\r\n\r\n";
    struct {
        const char* name;
        // Makes the new file unusable in one particular way. It runs after both files are written,
        // so the contents are known before the fault is set.
        void (*breakExt)(const std::string& ext);
        const char* trace;
    } cases[] = {
        {"unreadable", [](const std::string& ext) { ::chmod(ext.c_str(), 0); },
         "!ERROR: Can't read file 'cdplayerextcddb.ini'. Nothing converted."},
        // A link into a folder that does not exist: read as new, not writable.
        {"unwritable",
         [](const std::string& ext) {
             // The name must be free first, since symlink fails on an existing one.
             std::remove(ext.c_str());
             ::symlink("no-such-folder/cdplayerextcddb.ini", ext.c_str());
         },
         "!ERROR: Can't write file 'cdplayerextcddb.ini'. Nothing converted."},
    };
    // Root can read a file of mode 0, so the unreadable case proves nothing unless permissions
    // really apply. Hence the assertion before the loop.
    testfiles::PermissionsEnforced enforced;
    ASSERT_TRUE(enforced.Active());
    for (const auto& c : cases) {
        const std::string oldPath = BnPrivateProfilePath("cdplayerextquennick.ini");
        const std::string extPath = BnPrivateProfilePath("cdplayerextcddb.ini");
        // Each pass needs a plain file under this name. If a dangling link were left from another
        // case, WriteFile would follow it into the missing folder.
        std::remove(extPath.c_str());
        testfiles::WriteFile(oldPath, oldText);
        testfiles::WriteFile(extPath, extText);
        c.breakExt(extPath);
        CConnectCddb client;
        client.Init(nullptr, trace.Output(), "Trovast", section);
        // The user agrees, so the false result comes from the file fault and not from a declined
        // question, which returns false as well. The trace line tells which fault it was.
        ui.AnswerBox(IDYES);
        EXPECT_FALSE(CddbClientAccess::CheckOldIniFile(client)) << c.name;
        EXPECT_EQ(trace.Lines().back(), c.trace) << c.name;
        EXPECT_EQ(testfiles::ReadFile(oldPath), oldText) << c.name;
        ::chmod(extPath.c_str(), 0600);
        // The link has no target whose text could be compared. In the other case the mode was
        // restored just above, so the file can be read again.
        if (!std::filesystem::is_symlink(extPath)) {
            EXPECT_EQ(testfiles::ReadFile(extPath), extText) << c.name;
        }
    }
}
