#include "LockIndicators.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#if defined(TROVAST_HAVE_X11)
// Last: the X11 headers define names (None, Bool, Status) that Qt uses.
#include <X11/XKBlib.h>
#endif

bool ReadLockIndicators(bool& capsLock, bool& numLock)
{
    capsLock = numLock = false;
#if defined(TROVAST_HAVE_X11)
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return false;
    // The keyboard's named indicators, as the XKB extension keeps them.
    static const Atom caps = XInternAtom(display, "Caps Lock", False);
    static const Atom num = XInternAtom(display, "Num Lock", False);
    Bool on = False;
    if (XkbGetNamedIndicator(display, caps, nullptr, &on, nullptr, nullptr) != True) return false;
    capsLock = on == True;
    on = False;
    if (XkbGetNamedIndicator(display, num, nullptr, &on, nullptr, nullptr) == True) numLock = on == True;
    return true;
#else
    return false;
#endif
}
