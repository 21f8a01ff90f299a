#include "SingleInstance.h"

#include <appcore/FrameRules.h>
#include <bncommon/UiHost.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>

#include <cstdio>
#include <unistd.h>

namespace {
constexpr const char* kClassName = "TrovastClass";
// How long a second start tries to reach the running one (which may just be
// starting its socket) and waits for its answer.
constexpr int kAskTimeoutMs = 3000;
}  // namespace

QString CSingleInstance::RuntimeFolder(std::string* problem)
{
    const unsigned uid = ::getuid();
    std::string why;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        why = PrivateFolderProblem(runtime.toStdString(), uid);
        if (why.empty()) return runtime;
    }
    // The fall-back in the shared temporary folder: someone else may have
    // made it first, so it is used only when it is ours and private.
    const QString own = QDir::tempPath() + QStringLiteral("/trovast-%1").arg(uid);
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    const std::string ownWhy = PrivateFolderProblem(own.toStdString(), uid);
    if (ownWhy.empty()) return own;
    if (problem) *problem = why.empty() ? ownWhy : why + ";\n" + ownWhy;
    return {};
}

void CSingleInstance::Report(const std::string& why)
{
    std::fprintf(stderr, "Trovast: runs without single-instance mode: %s\n", why.c_str());
    BnMessageBox("Trovast cannot make sure that it runs only once:\n" + why +
                     "\n\nThis time it runs without single-instance mode.",
                 MB_OK | MB_ICONWARNING, "Trovast");
}

bool CSingleInstance::AskToRaise(const QString& socketPath)
{
    const QDeadlineTimer deadline(kAskTimeoutMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            // Not listening (yet): the running program may be starting.
            QThread::msleep(100);
            continue;
        }
        socket.write("raise\n");
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) return false;
        QByteArray answer;
        while (!answer.contains('\n') && socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            answer += socket.readAll();
        return answer.startsWith("raised");
    }
    return false;
}

bool CSingleInstance::Start(int flag)
{
    if (flag != 1) return true;
    std::string problem;
    const QString folder = RuntimeFolder(&problem);
    if (folder.isEmpty()) {
        Report(problem);
        return true;
    }
    const QString socketPath = folder + "/" + kClassName + ".socket";
    const QString lockPath = folder + "/" + kClassName + ".lock";
    m_lock = std::make_unique<QLockFile>(lockPath);
    // A running program's lock never goes stale by age; one whose process is
    // gone is taken over by tryLock.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        const QLockFile::LockError error = m_lock->error();
        m_lock.reset();
        // Ends this start only when a running program answered.
        if (error == QLockFile::LockFailedError && AskToRaise(socketPath)) return false;
        qint64 pid = 0;
        QString host, app;
        QLockFile probe(lockPath);
        const bool named = error == QLockFile::LockFailedError && probe.getLockInfo(&pid, &host, &app);
        std::string why;
        if (error != QLockFile::LockFailedError)
            why = "the lock file " + lockPath.toStdString() + " cannot be made";
        else if (named)
            why = "the lock file " + lockPath.toStdString() + " names process " + std::to_string(pid) + " on " +
                  host.toStdString() + ", which does not answer";
        else
            why = "the lock file " + lockPath.toStdString() + " is held, but holds no readable owner";
        Report(why);
        return true;
    }
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(socketPath);  // left behind by a crash
    if (!m_server->listen(socketPath)) {
        // Without the socket the program still runs; it only cannot be raised.
        m_server.reset();
        return true;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &CSingleInstance::Serve);
    return true;
}

void CSingleInstance::Serve()
{
    while (QLocalSocket* s = m_server->nextPendingConnection()) {
        if (m_connections >= kMaxConnections) {
            s->abort();
            s->deleteLater();
            continue;
        }
        ++m_connections;
        connect(s, &QObject::destroyed, this, [this] { --m_connections; });
        // A connection that stays silent is dropped.
        QTimer::singleShot(kReadTimeoutMs, s, [s] {
            s->abort();
            s->deleteLater();
        });
        connect(s, &QLocalSocket::readyRead, this, [this, s] {
            if (!s->canReadLine() && s->bytesAvailable() < 64) return;
            const QByteArray line = s->readLine(64);
            if (line.startsWith("raise")) {
                emit raiseRequested();
                s->write("raised\n");
                s->flush();
            }
            s->disconnectFromServer();
        });
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QLocalSocket::errorOccurred, s, [s] { s->deleteLater(); });
    }
}
