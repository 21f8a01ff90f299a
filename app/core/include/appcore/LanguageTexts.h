#pragma once
// The built-in English texts, keyed by the numbers of LanguageIds.h.
#include <string>
#include <vector>

struct BuiltInText {
    int id;
    const char* text;
};

/// String resources, menu command texts, status-bar prompts of menu
/// commands, dialog captions and control texts, tooltips of the main view.
const std::vector<BuiltInText>& BuiltInStrings();
const std::vector<BuiltInText>& BuiltInMenuTexts();
const std::vector<BuiltInText>& BuiltInMenuMessages();
const std::vector<BuiltInText>& BuiltInDialogTexts();
const std::vector<BuiltInText>& BuiltInToolTips();
/// Titles of the main menu's pop-ups, in menu order.
const std::vector<std::string>& BuiltInMenuPopups();

/// The text of `id` in a table, or nullptr.
const char* FindBuiltIn(const std::vector<BuiltInText>& table, int id);
