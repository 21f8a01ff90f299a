#pragma once
// How a message box type (MB_*) becomes buttons, icon, default and escape
// answer, in the order and with the answers callers have always seen.
#include <bncommon/UiHost.h>

#include <vector>

struct MessageBoxLayout {
    std::vector<int> buttons;  // ID* answers, in their display order
    int defaultButton = IDOK;  // answer of the default button
    int escapeAnswer = IDOK;   // answer when the box is closed with Esc
    enum class Icon { None, Error, Question, Warning, Information } icon = Icon::None;
};

MessageBoxLayout MessageBoxLayoutFor(unsigned type);
