#pragma once
// A plain disc view for the central area: the disc's tracks in a list, "Read
// CDInfo" and "Record ALL". It runs the program's command sequences over the
// widget-less main view, so that the program reads, names and records discs
// (and "/startrecordall" works) with or without the full main view, which
// replaces it when plugged in.
#include "FrameView.h"

#include <appcore/ConsoleMainView.h>
#include <appcore/Settings.h>

#include <QPointer>

#include <memory>

class QListWidget;
class QPushButton;

class CDiscListView : public IFrameView {
public:
    CDiscListView();
    ~CDiscListView() override;

    QWidget* Widget() override { return m_widget; }
    void Attach(const FrameServices& services) override;
    void SetDriveButtonsEnabled(bool enabled) override;
    void SetViewMode(int mode) override;
    void SetToolTipsEnabled(bool) override {}
    void ResetForDrive() override;
    int ReadToc() override;
    void StopPlay() override {}
    int RecordAll() override;
    /// Reads the disc; playing needs the full main view.
    int PlayFromCommandLine() override;
    void ExportPlaylist() override {}
    int RowCount() const override;
    TOC* CurrentToc() override;
    void TocChanged() override;
    void StoreSettings() override {}

private:
    class Model;
    void Refresh();

    CSettings m_settings;
    FrameServices m_services;
    std::unique_ptr<Model> m_model;
    QPointer<QWidget> m_widget;
    QListWidget* m_list = nullptr;
    QPushButton* m_read = nullptr;
    QPushButton* m_recordAll = nullptr;
};
