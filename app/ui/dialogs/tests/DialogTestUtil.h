#pragma once
// Widget tests run on the offscreen platform with one application object per
// process and a fresh settings profile per test.
#include <uidialogs/DialogSupport.h>

#include <bncommon/Profile.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <cstdio>

inline QApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "ui_dialogs_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

inline void ResetProfile() { std::remove(CBnProfile::DefaultPath().c_str()); }

template <typename W = QWidget>
W* Ctrl(const QWidget* dialog, int id)
{
    W* w = uidlg::Find<W>(dialog, id);
    if (!w) ADD_FAILURE() << "no control " << id;
    return w;
}

/// Clicks a check box, radio or push button on its indicator or text (the
/// middle of a stretched check box is outside the part that takes clicks).
inline void Click(QWidget* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

/// Types text as key presses carrying the characters (QTest's own typing
/// knows ASCII only).
inline void Type(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}
