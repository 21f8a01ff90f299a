/*
 * Tests CBnRas, which lists dial-up entries and connections and hangs connections up through an
 * IBnRasService. FakeService plays the service, ScriptedUiHost answers the questions and error
 * boxes, and a manual clock counts the waiting time instead of spending it. A hang-up first checks
 * the status, may ask the user, then polls until the service reports the line down or the wait
 * runs out.
 */
#include <bncommon/Clock.h>
#include <bncommon/Ras.h>
#include <testsupport/ScriptedUiHost.h>

#include <gtest/gtest.h>

namespace {

// A dial-up service with scripted connections. A connection stays in the
// connected state for `pollsAfterHangUp` status queries after its hang-up
// (-1: for ever).
struct FakeService : IBnRasService {
    std::vector<BnRasEntryName> entries;
    std::vector<BnRasConn> connections;
    // Indexed by connection handle, so the handles in a test must be 0, 1 and so on.
    std::vector<bool> connected;
    unsigned long enumError = 0;
    bool hasErrorText = true;
    int pollsAfterHangUp = 0;
    std::vector<BnRasHandle> hungUp;
    int statusQueries = 0;

    unsigned long EnumEntries(std::vector<BnRasEntryName>& out) override
    {
        // The list is filled even when an error is returned, which shows that CBnRas discards it
        // in that case.
        out = entries;
        return enumError;
    }
    unsigned long EnumConnections(std::vector<BnRasConn>& out) override
    {
        out = connections;
        return enumError;
    }
    unsigned long GetConnectStatus(BnRasHandle h, bool& isConnected) override
    {
        ++statusQueries;
        isConnected = connected.at(h);
        // The countdown starts only after a hang-up. With 3, three queries still report connected
        // and the fourth reports the line down. A value of -1 fails the >= 0 test and is never
        // counted, so the line stays up.
        if (isConnected && !hungUp.empty() && pollsAfterHangUp >= 0 && pollsAfterHangUp-- == 0) {
            connected.at(h) = isConnected = false;
        }
        return 0;
    }
    unsigned long HangUp(BnRasHandle h) override
    {
        hungUp.push_back(h);
        return 0;
    }
    bool GetErrorString(unsigned long error, std::string& text) override
    {
        if (hasErrorText) text = "service error " + std::to_string(error);
        return hasErrorText;
    }
};

TEST(Ras, WithoutAServiceNothingIsListedOrHungUpAndNothingIsShown)
{
    ScriptedUiHost host;  // fails the test on any message box
    CBnRas ras;
    EXPECT_FALSE(ras.IsReady());
    EXPECT_EQ(ras.EnumEntries(), BN_RAS_NOT_READY);
    EXPECT_EQ(ras.EnumConnections(), BN_RAS_NOT_READY);
    EXPECT_EQ(ras.GetConnectionStatus(1), BN_RAS_STATUS_NOT_READY);
    EXPECT_EQ(ras.HangUp(1), 0);
    // Even with the asking flag set, no question appears when there is no service.
    EXPECT_EQ(ras.HangUp(BnRasConn {1, "ISP"}, 1), 0);
}

TEST(Ras, HangUpAsksWhenToldAndOnlyForConnectedConnections)
{
    ScriptedUiHost host;
    CBnManualClock clock;
    BnSetClock(&clock);
    FakeService svc;
    svc.connections = {{0, "Dialling ISP"}, {1, "My ISP"}};
    svc.connected = {false, true};
    svc.pollsAfterHangUp = 3;
    CBnRas ras(&svc);

    EXPECT_EQ(ras.EnumConnections(), 2);
    EXPECT_EQ(ras.GetConnectionStatus(0), BN_RAS_NOT_CONNECTED);
    EXPECT_EQ(ras.HangUp(ras.GetConnections()[0], 1), 0);  // still dialling: no question, no hang-up

    host.AnswerBox(IDNO);
    EXPECT_EQ(ras.HangUp(ras.GetConnections()[1], 1), 0);
    // Answering No must leave the service untouched.
    EXPECT_TRUE(svc.hungUp.empty());
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].text, "Should I terminate the existing Dial-Up connection (My ISP) ?");

    host.AnswerBox(IDYES);
    EXPECT_EQ(ras.HangUp(ras.GetConnections()[1], 1), 1);
    EXPECT_EQ(svc.hungUp, std::vector<BnRasHandle> {1});
    // It returned only once the service reported the connection down, three polls later.
    EXPECT_FALSE(svc.connected[1]);
    // Three polls found the line still up, each followed by a wait of 10.
    EXPECT_EQ(clock.Slept(), 30u);
    // The clock is local to this test, so it is taken out before it goes away.
    BnSetClock(nullptr);
}

TEST(Ras, HangUpOfTheFirstConnection)
{
    ScriptedUiHost host;
    CBnManualClock clock;
    BnSetClock(&clock);
    FakeService svc;
    CBnRas ras(&svc);
    host.AnswerBox(IDOK);
    // An empty list gives a message and 0. The list is fetched inside HangUp: connections added to
    // the service below are found without a call to EnumConnections.
    EXPECT_EQ(ras.HangUp(0), 0);
    EXPECT_EQ(host.Boxes().back().text, "Can't terminate a Dial-Up connection because no connection found!");

    // A service that never reports the connection as down does not hold the
    // program for ever.
    svc.connections = {{0, "ISP"}};
    svc.connected = {true};
    svc.pollsAfterHangUp = -1;
    // No answer is queued, so passing 0 hangs up without asking. The result is 1 although the line
    // never went down.
    EXPECT_EQ(ras.HangUp(0), 1);
    EXPECT_GE(clock.Slept(), 10000u);
    // At 10 per wait, 10000 takes about 1000 queries; the limit catches a loop that polls without
    // sleeping enough.
    EXPECT_LT(svc.statusQueries, 2000);
    BnSetClock(nullptr);
}

TEST(Ras, EnumerationErrorsAreShownAndCountAsNone)
{
    ScriptedUiHost host;
    FakeService svc;
    svc.entries = {{"A"}, {"B"}};
    CBnRas ras(&svc);
    EXPECT_EQ(ras.EnumEntries(), 2);
    EXPECT_EQ(ras.GetEntries()[1].entryName, "B");

    svc.enumError = 623;
    host.AnswerBox(IDOK);
    host.AnswerBox(IDOK);
    EXPECT_EQ(ras.EnumEntries(), 0);
    EXPECT_TRUE(ras.GetEntries().empty());
    // Without a text from the service, CBnRas shows its own message with the error number.
    svc.hasErrorText = false;
    EXPECT_EQ(ras.EnumConnections(), 0);
    ASSERT_EQ(host.Boxes().size(), 2u);
    EXPECT_EQ(host.Boxes()[0].text, "service error 623");
    EXPECT_EQ(host.Boxes()[1].text, "Can't enumerate RAS connections!\nReturning error code: 623");
}

}  // namespace
