#pragma once
// One running program per user when "SingleInstance" is 1: a lock file in a
// private folder of the user (a lock left by a crashed program is taken over)
// and a local socket beside it through which a second start asks the running
// program to raise its window.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <memory>
#include <string>

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    /// The folder of the lock and the socket: $XDG_RUNTIME_DIR when it is a
    /// private folder of the user, else $TMPDIR/trovast-<uid>, made with mode
    /// 0700 when missing. Empty when neither can be used; `problem` then says why.
    static QString RuntimeFolder(std::string* problem = nullptr);

    /// False only when another instance runs and answered that it raised its
    /// window: the program must end. When the guard cannot be set up (no
    /// private folder, a lock that cannot be taken and whose owner does not
    /// answer) one message box says so and the program runs without
    /// single-instance mode (true). Always true when `flag` is not 1.
    bool Start(int flag);
    bool IsGuarding() const { return m_server != nullptr; }

    /// Connections served at once; more are closed at once, so that a flood
    /// of idle connections cannot use up the program's file descriptors.
    static constexpr int kMaxConnections = 8;
    /// An accepted connection that sends nothing is closed after this time.
    static constexpr int kReadTimeoutMs = 2000;

signals:
    /// Another start asked this one to show itself.
    void raiseRequested();

private:
    /// Asks the running instance at `socketPath` to raise its window; true
    /// when it answered.
    static bool AskToRaise(const QString& socketPath);
    void Serve();
    void Report(const std::string& why);

    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
    int m_connections = 0;
};
