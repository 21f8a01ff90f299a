#pragma once
// One running program per user when "SingleInstance" is 1: a lock file in the
// user's runtime folder (a lock left by a crashed program is taken over) and
// a local socket at a per-user path through which a second start asks the
// running program to raise its window.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <memory>

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    /// The folder of the lock and the socket: $XDG_RUNTIME_DIR, else a
    /// per-user folder in the temporary folder.
    static QString RuntimeFolder();

    /// False when another instance runs (it was asked to raise its window):
    /// the program must end. Always true when `flag` is not 1.
    bool Start(int flag);
    bool IsGuarding() const { return m_server != nullptr; }

signals:
    /// Another start asked this one to show itself.
    void raiseRequested();

private:
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};
