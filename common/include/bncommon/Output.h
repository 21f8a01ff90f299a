#pragma once
// The trace channel: a read-only text window that shows what the program does,
// step by step, and optionally a protocol file that receives the same lines.
// COutput keeps the text model itself; the window is a view behind
// IBnTraceView that the program's toolkit provides (tests use a plain model).
#include <bncommon/Clock.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

enum WND_TYPE {
    WND_TYPE_EDIT = 0,  // multi-line read-only text, newest line first
    WND_TYPE_LIST = 1,  // list of lines, newest last and selected
};

struct BnRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

/// The window that shows the trace.
class IBnTraceView {
public:
    virtual ~IBnTraceView() = default;
    /// Edit kind: replace the whole text.
    virtual void SetText(const std::string& text) = 0;
    /// List kind: append an item / remove all items / select one.
    virtual void AddString(const std::string& line) = 0;
    virtual void ResetContent() = 0;
    virtual void SetCurSel(int index) = 0;
    /// List kind: width in pixels of a line in the view's font (tabs expanded).
    virtual int MeasureText(const std::string& line) = 0;
    virtual int GetHorizontalExtent() const = 0;
    virtual void SetHorizontalExtent(int extent) = 0;
    virtual void MoveWindow(int x, int y, int width, int height) = 0;
    /// Shows or hides; returns whether the window was visible before.
    virtual bool ShowWindow(bool show) = 0;
};

/// The parent that can make trace windows.
class IBnTraceParent {
public:
    virtual ~IBnTraceParent() = default;
    /// Makes the window of the given kind at `rect`, with a small font of the
    /// given face (height 8 logical units, normal weight); null on failure.
    virtual std::unique_ptr<IBnTraceView> CreateTraceView(WND_TYPE kind, const BnRect& rect, unsigned id,
                                                          const std::string& fontFace) = 0;
};

/// A window that shows nothing, for an output whose text model and protocol
/// file are all that is wanted (tools, tests). Derive to show lines elsewhere.
class CBnNullTraceView : public IBnTraceView {
public:
    void SetText(const std::string&) override {}
    void AddString(const std::string&) override {}
    void ResetContent() override {}
    void SetCurSel(int) override {}
    int MeasureText(const std::string& line) override { return static_cast<int>(line.size()); }
    int GetHorizontalExtent() const override { return 0; }
    void SetHorizontalExtent(int) override {}
    void MoveWindow(int, int, int, int) override {}
    bool ShowWindow(bool) override { return true; }
};

/// A parent whose trace windows are CBnNullTraceView.
class CBnNullTraceParent : public IBnTraceParent {
public:
    std::unique_ptr<IBnTraceView> CreateTraceView(WND_TYPE, const BnRect&, unsigned, const std::string&) override
    {
        return std::make_unique<CBnNullTraceView>();
    }
};

class COutput {
public:
    COutput();
    virtual ~COutput();
    COutput(const COutput&) = delete;
    COutput& operator=(const COutput&) = delete;

    int Create(const BnRect& rect, IBnTraceParent* parent, unsigned id, int kind, const std::string& fontFace);
    void SetRect(const BnRect& rect);
    void Size(int cx, int cy);
    int ShowWindow(int show);
    /// Formats printf-style and writes one line. Only the format is read as a
    /// format: a "%" inside an argument is written unchanged.
    void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    /// Writes one line exactly as given.
    void WriteLine(const std::string& line);
    void Empty();
    void SetFile(const std::string& path);

    /// The model: edit-kind text (newest first), list-kind items, extent.
    const std::string& GetText() const { return m_text; }
    const std::vector<std::string>& GetItems() const { return m_items; }
    int GetHorizontalExtent() const { return m_extent; }
    bool IsCreated() const { return m_created != 0; }
    const BnRect& GetRect() const { return m_rect; }

    /// Clock used for the protocol header (the system clock by default).
    void SetClock(IBnClock* clock) { m_clock = clock; }

    /// "Start protocol" block header for the given local time.
    static std::string ProtocolHeader(const std::tm& localTime);
    static const char* ProtocolTrailer();

private:
    IBnTraceParent* m_parent = nullptr;
    int m_kind = WND_TYPE_EDIT;
    int m_created = 0;
    std::unique_ptr<IBnTraceView> m_view;
    BnRect m_rect;
    std::string m_fontFace;
    std::string m_text;
    std::vector<std::string> m_items;
    int m_extent = 0;
    std::FILE* m_file = nullptr;
    IBnClock* m_clock = nullptr;
};
