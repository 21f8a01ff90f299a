/*
 * Unpacks the bit fields of a message box type into a layout. One field picks the buttons together
 * with the Esc answer, one the default button and one the icon. An unknown button set gives a lone
 * OK, and an unknown icon value gives no icon.
 */
#include "MessageBoxRules.h"

MessageBoxLayout MessageBoxLayoutFor(unsigned type)
{
    MessageBoxLayout s;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: s.buttons = {IDOK, IDCANCEL}; s.escapeAnswer = IDCANCEL; break;
    case MB_ABORTRETRYIGNORE: s.buttons = {IDABORT, IDRETRY, IDIGNORE}; s.escapeAnswer = IDABORT; break;
    case MB_YESNOCANCEL: s.buttons = {IDYES, IDNO, IDCANCEL}; s.escapeAnswer = IDCANCEL; break;
    case MB_YESNO: s.buttons = {IDYES, IDNO}; s.escapeAnswer = IDNO; break;
    case MB_RETRYCANCEL: s.buttons = {IDRETRY, IDCANCEL}; s.escapeAnswer = IDCANCEL; break;
    default: s.buttons = {IDOK}; s.escapeAnswer = IDOK; break;
    }
    // MB_DEFBUTTONn picks the n-th button; past the last one, the first.
    const unsigned n = (type >> 8) & 0x0F;
    // MB_YESNO with n = 1 gives IDNO; with n = 2 it gives IDYES.
    s.defaultButton = n < s.buttons.size() ? s.buttons[n] : s.buttons.front();
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR: s.icon = MessageBoxLayout::Icon::Error; break;
    case MB_ICONQUESTION: s.icon = MessageBoxLayout::Icon::Question; break;
    case MB_ICONWARNING: s.icon = MessageBoxLayout::Icon::Warning; break;
    case MB_ICONINFORMATION: s.icon = MessageBoxLayout::Icon::Information; break;
    default: break;
    }
    return s;
}
