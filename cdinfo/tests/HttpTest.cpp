// The HTTP exchange against the server stand-in: the bytes on the wire,
// the proxy form, transport failures, cancel and time-outs.
#include "CddbTestSupport.h"

using cddbtest::Server;

namespace {

class Http : public cddbtest::ClientTest {};

// Three kinds of entry: the default server itself, another http site, and a site that speaks a
// different protocol. Just the second is fit to be offered as a new server.
const char* kSites = R"({"sites": ["gnudb.gnudb.org http 80 /~cddb/cddb.cgi N000.00 W000.00 Default",
                                   "site.example.org http 80 /~cddb/cddb.cgi N037.21 W121.55 Some City",
                                   "other.example.org cddbp 8880 - N037.21 W121.55 Some City"]})";

}  // namespace

TEST_F(Http, GetSendsTheObjectAndHeadersAsBuilt)
{
    Server server(R"({"override": [{"match": "cmd=x", "body": "200 OK\r\n"}]})");
    // The two blanks after "x" become a single plus sign, and the blank in "a b" becomes one as
    // well. Without this the request line would fall apart, as blanks separate its parts.
    ASSERT_EQ(CddbClientAccess::HttpCmd(client, server.Address(), "/~cddb/cddb.cgi?cmd=x  y&hello=a b&proto=5"), 1);
    // This is the code at the start of the body, not the HTTP status.
    EXPECT_EQ(client.GetRetCode(), 200);
    EXPECT_EQ(client.GetResponse(), "200 OK\r\n");
    ASSERT_EQ(server.RequestCount(), 1);
    const cddbtest::Request r = server.Get(1);
    EXPECT_EQ(r.Line(), "GET /~cddb/cddb.cgi?cmd=x+y&hello=a+b&proto=5 HTTP/1.1");
    EXPECT_TRUE(r.HasHeader("Host: 127.0.0.1:" + std::to_string(server.Port()))) << r.head;
    EXPECT_TRUE(r.HasHeader("Accept: text/*")) << r.head;
    EXPECT_TRUE(r.HasHeader("User-Agent: Trovast")) << r.head;
    EXPECT_TRUE(r.HasHeader("Referer: 127.0.0.1")) << r.head;
    EXPECT_EQ(r.CountHeader("Accept:"), 1);
    EXPECT_EQ(r.body, "");

    const std::string display = "127.0.0.1:" + std::to_string(server.Port());
    for (const std::string& line :
         {std::string("* Try to Send HTTP command"), "-> Try to connect to server: " + display,
          std::string("-> Try to open request: '/~cddb/cddb.cgi?cmd=x+y&hello=a+b&proto=5'"),
          std::string("<- Sent data successfully, try to receive data"),
          std::string("<- Received 8 bytes, totally reveived 8 bytes"),
          std::string("<- Received totally 8 bytes: '200 OK\r\n'"), std::string(" Send HTTP command successfully")})
        EXPECT_TRUE(trace.Has(line)) << line << "\n" << trace.All();
    ASSERT_FALSE(ui.CancelBoxTexts().empty());
    EXPECT_EQ(ui.CancelBoxTexts().front(), "Accessing provider: CD Database provider\nServer: " + display + "\n");
    // The UI has to be served while the exchange runs, or the cancel box could not react.
    EXPECT_GT(ui.Pumps(), 0);
}

TEST_F(Http, ProxyGetsTheAbsoluteForm)
{
    // kSites + 1 skips the opening brace, so the proxy setting and the list join into one JSON
    // object.
    Server proxy(std::string(R"({"proxy": true, )") + (kSites + 1));
    client.SetProxy(1, "127.0.0.1", std::to_string(proxy.Port()));
    // The default server is asked for its sites, through the proxy.
    ui.AnswerInputBox({true, "", 0});
    EXPECT_EQ(client.ChangeServer(), 1);
    ASSERT_EQ(proxy.RequestCount(), 1);
    const cddbtest::Request r = proxy.Get(1);
    // A proxy is given the full URL, as it could not tell the target from a bare path. Port 80 is
    // left out here and in the Host header, although the trace line names it.
    EXPECT_EQ(r.Line(), "GET http://gnudb.gnudb.org/~cddb/cddb.cgi?cmd=sites&hello=user+example.org+Trovast+" +
                            client.GetVersion() + "&proto=6 HTTP/1.1");
    EXPECT_TRUE(r.HasHeader("Host: gnudb.gnudb.org")) << r.head;
    EXPECT_TRUE(trace.Has("-> Try to connect to server: gnudb.gnudb.org:80, using proxy 127.0.0.1:" +
                          std::to_string(proxy.Port())));
    // Only the http site that is not the default server is offered.
    ASSERT_EQ(ui.InputBoxes().size(), 1u);
    EXPECT_EQ(ui.InputBoxes()[0].prompt, "Select new CD database server.");
    EXPECT_EQ(ui.InputBoxes()[0].choices, std::vector<std::string>{"site.example.org:80"});
    EXPECT_EQ(client.GetServer(), "site.example.org");
    // The choice is stored in the profile as well as in the client, without the port.
    EXPECT_EQ(BnProfile().GetProfileString("Options\\Cddb", "Host", ""), "site.example.org");
}

TEST_F(Http, EnvironmentProxyAndItsExceptions)
{
    Server proxy(R"({"proxy": true, "override": [{"match": "cmd=x", "body": "200 OK\r\n"}]})");
    Server direct(R"({"override": [{"match": "cmd=x", "body": "201 direct\r\n"}]})");
    ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
    const std::string local = "127.0.0.1:" + std::to_string(direct.Port());
    // An entry matches the host without its port, and a leading dot covers the names below a
    // domain. Blanks after a comma are allowed, and "*" turns the proxy off altogether.
    struct {
        const char* noProxy;
        std::string server;
        bool viaProxy;
    } cases[] = {
        {"", "cddb.example.org", true},
        {"other.example.org, .example.net", "cddb.example.org", true},
        {"example.org", local, true},  // not a suffix of the host
        {"localhost,127.0.0.1", local, false},
        {".example.org", "cddb.example.org", false},
        {"*", local, false},
    };
    for (const auto& c : cases) {
        ::setenv("no_proxy", c.noProxy, 1);
        const int requests = proxy.RequestCount();
        if (!c.viaProxy && c.server != local) ui.AnswerBox(IDOK);  // direct to a name that does not resolve
        // The call succeeds through the proxy or straight to the local server. The one remaining
        // case, cddb.example.org without the proxy, must fail, and that failure shows that the
        // exception was heeded.
        EXPECT_EQ(CddbClientAccess::HttpCmd(client, c.server, "/~cddb/cddb.cgi?cmd=x"), c.server == local || c.viaProxy)
            << c.noProxy;
        // The same client runs through the whole table, so the variables have to be read anew for
        // each exchange.
        EXPECT_EQ(proxy.RequestCount(), requests + (c.viaProxy ? 1 : 0)) << c.noProxy;
        if (c.viaProxy) {
            EXPECT_EQ(proxy.Get(proxy.RequestCount()).Line(), "GET http://" + c.server + "/~cddb/cddb.cgi?cmd=x HTTP/1.1");
            EXPECT_EQ(client.GetRetCode(), 200);
        } else if (c.server == local) {
            EXPECT_EQ(client.GetRetCode(), 201) << c.noProxy;
        }
    }
    ::unsetenv("http_proxy");
    ::unsetenv("no_proxy");
}

TEST_F(Http, FailuresOfTheExchange)
{
    // The redirect carries a body with a good code on purpose: the HTTP status is judged before
    // the body is looked at.
    Server server(R"({"override": [{"match": "moved", "status": 302, "body": "200 elsewhere\r\n"},
                                   {"match": "missing", "status": 404, "body": "x"},
                                   {"match": "empty", "body": ""},
                                   {"match": "text", "body": "OK then\r\n"}]})");
    struct {
        const char* command;
        const char* trace;
    } cases[] = {
        {"/moved", "!ERROR: Can't access server, returning code: 302"},  // no redirect is followed
        {"/missing", "!ERROR: Can't access server, returning code: 404"},
        {"/empty", "!ERROR: Can't get Returning Code Number."},
        {"/text", "!ERROR: Can't get Returning Code Number."},
    };
    int requests = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(CddbClientAccess::HttpCmd(client, server.Address(), c.command), 0) << c.command;
        EXPECT_EQ(trace.Lines().back(), c.trace) << c.command;
        // Exactly one more request per case means that nothing is retried and no redirect is
        // followed.
        EXPECT_EQ(server.RequestCount(), ++requests);
    }
    // These failures were answers from a server, and they are traced without a message box.
    EXPECT_TRUE(ui.Boxes().empty());

    // A server text in capitals is not taken as prefixed.
    EXPECT_EQ(CddbClientAccess::HttpCmd(client, "HTTP://" + server.Address(), "/x"), 0);
    EXPECT_EQ(trace.Lines().back(), "!ERROR: Can't parse URL: http://HTTP://" + server.Address());

    // Nobody listening: the HTTP layer's error is traced and shown.
    int port;
    {
        // A server is started just to obtain a port and is gone at the end of the block, so
        // nothing listens there afterwards.
        Server gone("{}");
        port = gone.Port();
    }
    ui.AnswerBox(IDOK);
    EXPECT_EQ(CddbClientAccess::HttpCmd(client, "127.0.0.1:" + std::to_string(port), "/x"), 0);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    // rfind with position 0 tests for a prefix. The text after the error number is left open.
    EXPECT_EQ(ui.Boxes()[0].text.rfind("Error while sending HTTP command!\nError# 7: ", 0), 0u) << ui.Boxes()[0].text;
    EXPECT_TRUE(trace.HasPrefix("!ERROR: Sending HTTP command, Error# 7: "));
}

TEST_F(Http, OversizedAndStalledAnswersFail)
{
    // "200 " comes before a filler that alone has the permitted size, so the answer is 4 bytes too
    // long.
    const std::string big(CConnectCddb::kMaxAnswerBytes, 'x');
    Server server(R"({"override": [{"match": "big", "body": "200 )" + big + R"("},
                                   {"match": "slow", "body": "200 late\r\n", "stall": 5}]})");
    ui.AnswerBox(IDOK);
    EXPECT_EQ(CddbClientAccess::HttpCmd(client, server.Address(), "/big"), 0);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Error while sending HTTP command!\nError# 63: The answer is larger than 4194304 bytes.");

    // Both limits lie well below the stall of 5, so the wait for data gives up first.
    client.SetHttpTimeouts(2, 1);
    ui.AnswerBox(IDOK);
    EXPECT_EQ(CddbClientAccess::HttpCmd(client, server.Address(), "/slow"), 0);
    ASSERT_EQ(ui.Boxes().size(), 2u);
    EXPECT_EQ(ui.Boxes()[1].text.rfind("Error while sending HTTP command!\nError# 28: ", 0), 0u) << ui.Boxes()[1].text;
}

// An answer that trickles in never trips the stall time-out, so the whole
// exchange has a limit of its own.
TEST_F(Http, ATricklingAnswerEndsAtTheExchangeLimit)
{
    // 40 bytes, two every 0.2 s: 4 s in all, far beyond a limit of one second.
    Server server(R"({"override": [{"match": "trickle", "body": "210 slow\r\n)" + std::string(25, 'x') +
                  R"(\r\n.\r\n", "chunks": 20, "delay": 0.2}]})");
    client.SetExchangeLimit(1);
    ui.AnswerBox(IDOK);
    EXPECT_EQ(CddbClientAccess::HttpCmd(client, server.Address(), "/trickle"), 0);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text.rfind("Error while sending HTTP command!\nError# 28: ", 0), 0u) << ui.Boxes()[0].text;
    // The 40 bytes come in 20 chunks, which makes 2 bytes per chunk.
    EXPECT_TRUE(trace.HasPrefix("<- Received 2 bytes"));  // it was receiving, not stalled
}

TEST(HttpLimit, DefaultIsTwoMinutes)
{
    const struct {
        long set;  // 0: not set
        long limit;
    } cases[] = {{0, 120}, {5, 5}, {-1, 120}};
    for (const auto& c : cases) {
        CConnectCddb client;
        // A table value of 0 skips the call and leaves the default of 120 seconds. A negative
        // limit falls back to that same default.
        if (c.set) client.SetExchangeLimit(c.set);
        EXPECT_EQ(client.GetExchangeLimit(), c.limit) << c.set;
    }
}

namespace {

// A host whose cancel box is "pressed" once the trace shows received data.
class CancelOnData : public ScriptedUiHost {
public:
    explicit CancelOnData(const cddbtest::Trace& trace) : m_trace(trace) {}
    std::unique_ptr<IBnCancelBox> CreateCancelBox() override { return std::make_unique<Box>(m_trace); }

private:
    struct Box : IBnCancelBox {
        explicit Box(const cddbtest::Trace& t) : trace(t) {}
        void SetTexts(const std::string&, const std::string&) override {}
        void Show(bool) override {}
        // The state is taken from the trace and not kept in the box, so ResetCancelled has nothing
        // to clear. Once a line of received data exists, the box stays cancelled, so the trace
        // must hold no such line when the exchange starts.
        bool IsCancelled() const override { return trace.HasPrefix("<- Received "); }
        void ResetCancelled() override {}
        // Held by reference, as lines added later have to be seen. The trace must outlive the box
        // and the host.
        const cddbtest::Trace& trace;
    };
    const cddbtest::Trace& m_trace;
};

}  // namespace

TEST_F(Http, CancelBeforeSendingAndWhileReceiving)
{
    Server server(R"({"override": [{"match": "slow", "body": "210 one\r\nline\r\nmore\r\n.\r\n", "chunks": 3,
                                    "delay": 0.3}]})");
    // The box counts as cancelled from the start, so the exchange ends before a request reaches
    // the server.
    ui.CancelAfter(0);
    EXPECT_EQ(CddbClientAccess::HttpCmd(client, server.Address(), "/slow"), 0);
    EXPECT_EQ(trace.Lines().back(), "!ERROR: Cancel button pressed. Terminating connection to CD info server.");
    EXPECT_EQ(server.RequestCount(), 0);

    CancelOnData host(trace);  // replaces the scripted host for this part
    EXPECT_EQ(CddbClientAccess::HttpCmd(client, server.Address(), "/slow"), 0);
    EXPECT_EQ(trace.Lines().back(), "!ERROR: Cancel button pressed. Terminating connection to CD info server.");
    // The answer comes in three parts with pauses between them. A response shorter than the whole
    // body proves that the exchange broke off midway.
    EXPECT_LT(client.GetResponse().size(), std::string("210 one\r\nline\r\nmore\r\n.\r\n").size());
    EXPECT_EQ(server.RequestCount(), 1);
}

TEST_F(Http, HelloProviderAndEmail)
{
    EXPECT_EQ(CddbClientAccess::Hello(client, "freedb.freedb.org"),
              "hello=user example.org Trovast " + client.GetVersion());
    // The program name in the greeting depends on the server: with cddb in its address it is a
    // different one.
    EXPECT_EQ(CddbClientAccess::Hello(client, "cddb.example.com"), "hello=user example.org Quennick " + client.GetVersion());
    // The comparisons above would also hold with an empty version, so this is checked separately.
    EXPECT_FALSE(client.GetVersion().empty());  // read from the library's own version record

    client.SetEmail("nobody");
    ui.AnswerBox(IDOK);
    // An address without "@" is replaced by "anonymous localhost", and the user is told about it.
    EXPECT_EQ(CddbClientAccess::Hello(client, "x.example.org"), "hello=anonymous localhost Trovast " + client.GetVersion());
    EXPECT_EQ(ui.Boxes().back().text, "No valid E-Mail found. Please enter your E-Mail.");

    struct {
        const char* address;
        int valid;
    } emails[] = {{"a@b", 1}, {"a@b@c", 1}, {"@b", 0}, {"a@", 0}, {"a b@c", 0}, {"a@b\r\nX: y", 0}, {"a@b\t", 0}};
    for (const auto& e : emails) {
        if (!e.valid) ui.AnswerBox(IDOK);
        EXPECT_EQ(client.IsValidEmail(e.address), e.valid) << e.address;
    }

    // The search ignores case and returns a fixed spelling, not the piece of the address that
    // matched. An address with neither name gets the general text.
    EXPECT_EQ(CddbClientAccess::Provider("http://FreeDB.example.org"), "freedb");
    EXPECT_EQ(CddbClientAccess::Provider("www.CDDB.com"), "CDDB");
    EXPECT_EQ(CddbClientAccess::Provider("127.0.0.1:8080"), "CD Database provider");
}
