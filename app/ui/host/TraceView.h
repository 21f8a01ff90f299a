#pragma once
// The trace window: a read-only text view (edit kind, newest line first) or
// a list (list kind, newest last and selected) inside a parent widget.
#include <bncommon/Output.h>

#include <QPointer>
#include <QWidget>

class QListWidget;
class QPlainTextEdit;

class CQtTraceView : public IBnTraceView {
public:
    CQtTraceView(WND_TYPE kind, QWidget* parent, unsigned id);
    ~CQtTraceView() override;

    void SetText(const std::string& text) override;
    void AddString(const std::string& line) override;
    void ResetContent() override;
    void SetCurSel(int index) override;
    int MeasureText(const std::string& line) override;
    int GetHorizontalExtent() const override { return m_extent; }
    void SetHorizontalExtent(int extent) override;
    void MoveWindow(int x, int y, int width, int height) override;
    bool ShowWindow(bool show) override;

    QWidget* Widget() const;

private:
    QPointer<QPlainTextEdit> m_edit;
    QPointer<QListWidget> m_list;
    std::string m_shown;  // the edit kind's text as shown
    int m_extent = 0;
};

/// Makes trace windows inside `parent`.
class CQtTraceParent : public IBnTraceParent {
public:
    explicit CQtTraceParent(QWidget* parent) : m_parent(parent) {}
    std::unique_ptr<IBnTraceView> CreateTraceView(WND_TYPE kind, const BnRect& rect, unsigned id,
                                                  const std::string& fontFace) override;
    /// The last window made (owned by its COutput).
    CQtTraceView* LastView() const { return m_last; }

private:
    QPointer<QWidget> m_parent;
    CQtTraceView* m_last = nullptr;
};
