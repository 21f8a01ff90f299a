#pragma once
// The central area until the main view is plugged in: a plain panel that
// answers the frame's calls without a disc list.
#include "FrameView.h"

#include <QLabel>

class CPlaceholderView : public IFrameView {
public:
    CPlaceholderView()
    {
        m_label = new QLabel(QStringLiteral("Trovast"));
        m_label->setObjectName(QStringLiteral("placeholderView"));
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setMinimumHeight(120);
    }
    QWidget* Widget() override { return m_label; }
    void Attach(const FrameServices&) override {}
    void SetDriveButtonsEnabled(bool) override {}
    void SetViewMode(int) override {}
    void SetToolTipsEnabled(bool) override {}
    void ResetForDrive() override {}
    int ReadToc() override { return 0; }
    void StopPlay() override {}
    int RecordAll() override { return 0; }
    int PlayFromCommandLine() override { return 0; }
    void ExportPlaylist() override {}
    int RowCount() const override { return 0; }
    TOC* CurrentToc() override { return nullptr; }
    void TocChanged() override {}
    void StoreSettings() override {}

private:
    QLabel* m_label;  // owned by the frame's splitter once placed
};
