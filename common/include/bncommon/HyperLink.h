#pragma once
// A clickable link: the model behind a text control that opens a web page or
// an e-mail address with the user's default handler (xdg-open). The control
// itself belongs to the program's toolkit and follows this model through
// IBnLinkView.
#include <bncommon/Output.h>

#include <cstdint>
#include <string>

struct BnColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const BnColor&) const = default;
};

/// Results of CHyperLink::GotoURL: above 32 is success; the others are the
/// codes that ReportError explains.
enum : int {
    BN_LINK_OK = 33,
    BN_LINK_OUT_OF_RESOURCES = 0,
    BN_LINK_FILE_NOT_FOUND = 2,
    BN_LINK_ACCESS_DENIED = 5,
    BN_LINK_NO_MEMORY = 8,
    BN_LINK_ASSOC_INCOMPLETE = 27,
    BN_LINK_NO_ASSOC = 31,
};

/// The control that shows a link.
class IBnLinkView {
public:
    virtual ~IBnLinkView() = default;
    /// Repaint with the colour CHyperLink::CtlColor gives.
    virtual void Redraw() = 0;
    /// Re-make the font from the control's font, underlined or not.
    virtual void SetUnderlinedFont(bool underline) = 0;
    /// Fit the control to its text (CHyperLink::PositionWindow does the arithmetic).
    virtual void FitToText() = 0;
    virtual void SetToolTipText(const std::string& text) = 0;
};

/// Horizontal alignment of the control's text, for PositionWindow.
enum class BnTextAlign { Left, Center, Right };

class CHyperLink {
public:
    CHyperLink();
    virtual ~CHyperLink();

    void SetURL(const std::string& url);
    std::string GetURL() const { return m_strURL; }
    void SetColors(BnColor link, BnColor visited);
    BnColor GetLinkColor() const { return m_crLinkColour; }
    BnColor GetVisitedColor() const { return m_crVisitedColour; }
    void SetVisited(bool visited = true);
    bool GetVisited() const { return m_bVisited; }
    /// The cursor shown over the link (1000: the hand cursor).
    void SetLinkCursor(int cursorId) { m_nLinkCursor = cursorId; }
    int GetLinkCursor() const { return m_nLinkCursor; }
    void SetUnderline(bool underline = true);
    bool GetUnderline() const { return m_bUnderline; }
    void SetAutoSize(bool autoSize = true);
    bool GetAutoSize() const { return m_bAdjustToFit; }
    /// Used by the next attachment.
    void SetToolTipColors(BnColor text, BnColor background);
    BnColor GetToolTipTextColor() const { return m_crToolTipText; }
    BnColor GetToolTipBkColor() const { return m_crToolTipBk; }

    /// Attaches the model to its control. An empty URL is taken from the
    /// control's text; an empty text becomes the URL (`controlText` is in/out).
    void PreSubclassWindow(IBnLinkView* view, std::string& controlText);
    /// The text colour: visited or link colour.
    BnColor CtlColor() const { return m_bVisited ? m_crVisitedColour : m_crLinkColour; }
    /// Opens the URL; on success the link becomes visited, else the user hears
    /// the exclamation sound and sees ReportError's box. Returns GotoURL's result.
    int OnClicked();

    /// Where a control at `rect` goes when fitted to a text of the given size:
    /// it keeps its left edge, its centre (centred text; vertically too when
    /// `vcenter`) or its right edge. Unchanged when auto-size is off.
    BnRect PositionWindow(const BnRect& rect, int textWidth, int textHeight, BnTextAlign align,
                          bool vcenter) const;

    /// Starts "xdg-open <url>" (an argument vector, no shell) and maps its
    /// outcome: BN_LINK_OK when it opened the URL, else a code of ReportError's
    /// table (a missing or failing handler: BN_LINK_NO_ASSOC), or for an
    /// unexplained exit status N the negative code -N. `show` is ignored.
    static int GotoURL(const std::string& url, int show = 1);
    /// "Unable to open hyperlink:\n\n" and the text for the code, in an
    /// exclamation box.
    static void ReportError(int code);
    /// The text for a GotoURL result.
    static std::string ErrorText(int code);

private:
    std::string m_strURL;
    BnColor m_crLinkColour {0, 0, 238};
    BnColor m_crVisitedColour {85, 26, 139};
    BnColor m_crToolTipText {128, 255, 128};
    BnColor m_crToolTipBk {0, 0, 0};
    bool m_bVisited = false;
    bool m_bUnderline = true;
    bool m_bAdjustToFit = true;
    int m_nLinkCursor = 1000;
    IBnLinkView* m_pView = nullptr;
};
