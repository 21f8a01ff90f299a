#pragma once
// One QApplication for a widget test program (the test main sets the
// offscreen platform), and a helper that acts on the next modal window.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

inline QApplication& QtTestApp()
{
    static int argc = 1;
    static char name[] = "trovast-widget-test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own globals are gone before a static
    // application object would be, and its destructor would crash.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

/// Calls `act` with the active modal widget once one is shown (polled every
/// 10 ms, for at most `timeoutMs`).
inline void WhenModal(std::function<void(QWidget*)> act, int timeoutMs = 5000)
{
    auto* timer = new QTimer;
    auto left = std::make_shared<int>(timeoutMs / 10);
    QObject::connect(timer, &QTimer::timeout, [timer, act, left] {
        if (QWidget* w = QApplication::activeModalWidget(); w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(w);
        } else if (--*left <= 0) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}
