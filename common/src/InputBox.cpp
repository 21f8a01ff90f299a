/*
 * Asks the user for a line of text or a choice from a list through the current UI host. Init sets
 * the prompt and mode and drops old choices, AddString then adds list entries, and DoModal sends
 * them as one request. A confirmed answer lands in m_strValue for text or in m_nIndex for a list.
 */
#include <bncommon/InputBox.h>

#include <bncommon/UiHost.h>

#include <cstdarg>

CBnInputBox::CBnInputBox() = default;

CBnInputBox::~CBnInputBox() = default;

void CBnInputBox::Init(const std::string& prompt, unsigned char mode)
{
    m_strPrompt = prompt;
    m_byMode = mode;
    m_arrChoices.clear();
}

void CBnInputBox::AddString(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    m_arrChoices.push_back(BnFormatV(format, args));
    va_end(args);
}

int CBnInputBox::DoModal()
{
    const bool list = m_byMode == BN_INPUT_LIST;
    // An empty list is announced but the request still goes out; confirming it then ends in IDOK
    // with index -1.
    if (list && m_arrChoices.empty()) {
        BnMessageBox("Can't fill ListBox, no elements specified!", MB_OK | MB_ICONEXCLAMATION);
    }

    BnInputBoxRequest request;
    request.prompt = m_strPrompt;
    request.mode = list ? BN_INPUT_LIST : BN_INPUT_TEXT;
    request.choices = m_arrChoices;
    request.value = m_strValue;
    BnInputBoxResult result = BnUiHost().InputBox(request);
    if (!result.ok) {
        m_nIndex = -1;
        return IDCANCEL;
    }
    if (list) {
        // The list opens with its first entry selected; an index outside the
        // list (there was nothing to choose) is no choice.
        int count = static_cast<int>(m_arrChoices.size());
        if (result.index >= 0 && result.index < count) {
            m_nIndex = result.index;
        } else {
            // With three choices, an answer of -1 becomes 0 and an answer of 5 becomes -1.
            m_nIndex = result.index < 0 && count > 0 ? 0 : -1;
        }
    } else {
        m_strValue = result.value;
    }
    return IDOK;
}
