// The CD information client end to end, against a server in this process
// that answers each request with the next part of the input: query answer,
// "~~~", read answer, "~~~", sites answer, "~~~", submit reply. Whatever the
// server says, information reaches the store only when the client reports it
// fetched, and what it reports is what the store then holds. Nothing leaves
// the machine: the later requests go through this server as the proxy.
#include "../TextChecks.h"

#include <bncddb/CdPlayerIni.h>
#include <bncddb/ConnectCddb.h>
#include <bncommon/WindowsDir.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A one-connection-at-a-time HTTP/1.0 server: reads the request (head and
// body), sends the next queued answer and closes, so an answer ends where
// its bytes end.
class AnswerServer {
public:
    AnswerServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_listen, 8) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            std::perror("answer server");
            std::abort();
        }
        m_port = ntohs(a.sin_port);
        std::thread([this] { Serve(); }).detach();
    }
    int Port() const { return m_port; }
    void Queue(std::vector<std::string> answers)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.assign(answers.begin(), answers.end());
    }

private:
    void Serve()
    {
        for (;;) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::string request;
            std::size_t need = std::string::npos;
            char buf[4096];
            pollfd p{fd, POLLIN, 0};
            while ((need == std::string::npos || request.size() < need) && ::poll(&p, 1, 5000) > 0) {
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n <= 0) break;
                request.append(buf, static_cast<std::size_t>(n));
                const std::size_t head = request.find("\r\n\r\n");
                if (head != std::string::npos && need == std::string::npos) {
                    std::size_t body = 0;
                    const std::size_t cl = request.find("Content-Length: ");
                    if (cl != std::string::npos && cl < head) body = std::strtoul(request.c_str() + cl + 16, nullptr, 10);
                    need = head + 4 + body;
                }
            }
            std::string answer;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_answers.empty()) {
                    answer = m_answers.front();
                    m_answers.pop_front();
                }
            }
            const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" + answer;
            std::size_t sent = 0;
            while (sent < reply.size()) {
                const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::mutex m_mutex;
    std::deque<std::string> m_answers;
};

std::unique_ptr<TOC> Disc()
{
    auto toc = std::make_unique<TOC>();
    std::memset(static_cast<void*>(toc.get()), 0, sizeof(TOC));
    const int starts[] = {150, 18787, 40137, 56255};
    toc->byTracks = 3;
    for (int i = 0; i < 4; ++i) {
        toc->track[i].msfStart.SetB(starts[i]);
        toc->track[i].bAudio = i < 3;
    }
    toc->bAudio = 1;
    TocSetText(toc->szMediaId, "12AB34CD");
    return toc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::Environment();
    static AnswerServer server;
    static const std::string store = [] {
        std::string dir;
        BnGetWindowsDir(dir);
        return dir;
    }();
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(store, ec)) std::filesystem::remove_all(e.path(), ec);

    const auto answers = fuzzsupport::SplitParts(data, size, 4);
    server.Queue(answers);
    CConnectCddb client;
    client.Init(nullptr, nullptr, "Trovast", "Options\\Cddb");
    const std::string port = std::to_string(server.Port());
    client.SetProxy(0, "", "");
    client.SetServer("127.0.0.1:" + port);
    client.SetEmail("user@example.org");
    client.SetHttpTimeouts(5, 5);
    auto disc = Disc();
    client.SetToc(*disc);
    FUZZ_CHECK(client.ComputeDiscId() == 1, "no disc id for the fixed disc");
    client.GetToc(*disc);

    const int fetched = client.GetCdInfo(0);
    const bool stored = std::filesystem::exists(store + "/" + CCdPlayerIni::kPlayerFile);
    if (fetched == 1) {
        // Only a whole answer (one that reaches its "." line) is stored. The
        // entry ends at the first line that begins with ".", as the entry
        // parser reads it; a server sends the line "." alone there.
        bool terminated = false;
        for (std::size_t p = answers[1].find('\n'); p != std::string::npos; p = answers[1].find('\n', p + 1))
            if (p + 1 < answers[1].size() && answers[1][p + 1] == '.') terminated = true;
        FUZZ_CHECK(terminated, "a read answer without its \".\" line was stored");
        // ... and only the entry of the disc asked for ("210 <category> <disc
        // id>"): the status line (it ends with CR LF) names that disc.
        const std::string status = answers[1].substr(0, answers[1].find("\r\n"));
        bool named = false;
        for (std::size_t at = 0; at < status.size();) {
            const std::size_t end = std::min(status.find_first_of(" \r\n", at), status.size());
            named = named || (end - at == 8 && ::strncasecmp(status.c_str() + at, disc->szDiscId, 8) == 0);
            at = end + 1;
        }
        FUZZ_CHECK(named, "an entry was stored for %s under a status line naming another disc", disc->szDiscId);
        auto held = Disc();
        client.GetToc(*held);
        auto read = Disc();
        FUZZ_CHECK(CCdPlayerIni().ReadFromIni(*read), "the store cannot be read");
        FUZZ_CHECK(std::strcmp(held->szArtist, read->szArtist) == 0 && std::strcmp(held->szTitle, read->szTitle) == 0,
                   "fetched \"%s / %s\", stored \"%s / %s\"", held->szArtist, held->szTitle, read->szArtist,
                   read->szTitle);
        // (A title the answer did not name stays empty in the record and reads
        // back as the default one.)
        for (int i = 0; i < 3; ++i)
            FUZZ_CHECK(!held->track[i].szTitle[0] || std::strcmp(held->track[i].szTitle, read->track[i].szTitle) == 0,
                       "track %d: fetched \"%s\", stored \"%s\"", i + 1, held->track[i].szTitle,
                       read->track[i].szTitle);
        FUZZ_CHECK(std::strcmp(held->szDiscId, disc->szDiscId) == 0, "asked for %s, stored %s", disc->szDiscId,
                   held->szDiscId);
        using fuzzsupport::CheckField;
        CheckField("artist", 0, read->szArtist);
        CheckField("title", 0, read->szTitle);
        for (int i = 0; i < 3; ++i) CheckField("track title", i, read->track[i].szTitle);
    } else {
        FUZZ_CHECK(!stored, "GetCdInfo returned %d and wrote the store", fetched);
    }

    // The sites are always asked of the default server, and the submit goes
    // to the site chosen from the answer: both reach this process only
    // through the proxy (which also keeps the names off the resolver).
    client.SetProxy(1, "127.0.0.1", port);
    client.ChangeServer();
    client.SubmitCdInfo(1);
    return 0;
}
