#pragma once
// The input box: asks for one line of text (mode 1) or lets the user pick one
// entry of a list (mode 2). The box itself is shown by the UI host.
#include <string>
#include <vector>

enum : unsigned char {
    BN_INPUT_TEXT = 1,
    BN_INPUT_LIST = 2,
};

class CBnInputBox {
public:
    CBnInputBox();
    virtual ~CBnInputBox();

    /// Sets prompt and mode and empties the list of choices.
    void Init(const std::string& prompt, unsigned char mode);
    /// Appends one formatted choice.
    void AddString(const char* format, ...) __attribute__((format(printf, 2, 3)));
    /// Shows the box; IDOK or IDCANCEL. Afterwards m_strValue holds the text
    /// (text mode) and m_nIndex the chosen entry (list mode; -1 after Cancel
    /// or when there was nothing to choose).
    int DoModal();

    std::string m_strPrompt;
    unsigned char m_byMode = BN_INPUT_TEXT;
    std::vector<std::string> m_arrChoices;
    std::string m_strValue;  // preset before DoModal, result after OK
    int m_nIndex = -1;
};
