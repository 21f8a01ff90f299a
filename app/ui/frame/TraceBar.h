#pragma once
// The trace bar (102): the program's only trace output, at the bottom of the
// main window. Its height is kept as "TraceHeight" and never goes below 30.
#include "TraceView.h"

#include <bncommon/Output.h>

#include <QWidget>

class CTraceBar : public QWidget {
    Q_OBJECT
public:
    explicit CTraceBar(QWidget* parent = nullptr);
    /// Makes the trace window (10200) and opens the protocol file when
    /// "Trace.CreateFile" asks for it; false when the window could not be made.
    bool Create();
    COutput& Output() { return m_output; }
    /// The trace text widget (for tests and screenshots).
    QWidget* TraceWidget() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CQtTraceParent m_parent;
    COutput m_output;
};
