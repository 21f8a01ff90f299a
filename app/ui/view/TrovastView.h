#pragma once
// The main view: the form with the TOC list, the record selection and the
// play controls. A thin face of CMainViewModel: every rule lives there; the
// widget shows the model's state and forwards the user's actions.
#include <appcore/MainViewLayout.h>
#include <appcore/MainViewModel.h>

#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

class CPositionSlider;
class CTocTableModel;
class QAction;
class QLabel;
class QTableView;

/// Every numbered control carries its number as the property "trovastId"
/// and in its object name "id<number>".
void SetViewControlId(QObject* object, int id);

/// Texts: `text` gives string resources (language file or built-in),
/// `dialogText` a control's translated caption (empty: built-in), and
/// `toolTip` a control's tooltip (empty: none).
struct ViewTexts {
    TextLookup text = BuiltInString;
    std::function<std::string(int)> dialogText;
    std::function<std::string(int)> toolTip;
};

class CTrovastView : public QScrollArea, public IMainViewHost {
    Q_OBJECT
public:
    CTrovastView(const CSettings& settings, IViewDrive& drive, IPlayBackend& player, IViewCdInfo& cdInfo,
                 COutput* trace, ViewTexts texts = {}, QWidget* parent = nullptr);
    ~CTrovastView() override;

    CMainViewModel& Model() { return *m_model; }
    /// The control with that number (null when the form has none).
    QWidget* Control(int id) const;
    QTableView* List() const { return m_list; }

    /// 0 Expert, 1 Standard, 2 Minimum.
    void SetViewMode(int mode);
    int ViewMode() const { return m_mode; }
    void SetToolTipsEnabled(bool on);
    /// Commands that need more than the view (the record and CD information
    /// commands): 10102, 10103, 10104, 10108 and 10109 go to this handler.
    void SetCommandHandler(std::function<void(int)> handler) { m_command = std::move(handler); }
    /// Runs a button's action as a click would (when it is enabled).
    void Trigger(int id);
    /// Stores the list's column widths ("TocCol0".."TocCol5").
    void StoreColumnWidths();
    /// The list's column widths as shown.
    std::vector<int> ColumnWidths() const;

    // IMainViewHost
    void RowsChanged() override;
    void ListSelectionChanged() override;
    void ScrollToRow(int row) override;
    void StateChanged() override;
    void SetPlayTimer(bool on) override;
    void FocusPositionSlider() override;
    void CommitEdits() override;
    int RunEditDialog(TOC& toc, int selectedRow, int& row) override;
    void CloseMainWindow() override;
    void DevicesChanged() override;

    /// Removes the view's own F-key shortcuts (a main window that binds them itself).
    void RemoveShortcuts();
    /// While it answers true, buttons, keys and the position timer do nothing.
    std::function<bool()> isBusy;
    /// What the host hooks that only a window can do.
    std::function<int(TOC&, int, int&)> editDialog;
    std::function<void()> closeWindow;
    std::function<void()> devicesChanged;
    /// The record tool bar's buttons appear (true: a TOC with audio
    /// tracks was read) or go (the view was reset).
    std::function<void(bool)> specialBarChanged;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateActions();
    void ApplyLayout();
    void Refresh();
    void EvaluateListSelection();
    /// Widens columns whose width cannot show their title or texts.
    void FitNarrowColumns();
    void OnButton(int id);
    QString Caption(int id, const char* builtIn) const;

    const CSettings& m_settings;
    ViewTexts m_texts;
    std::unique_ptr<CMainViewModel> m_model;
    QWidget* m_form = nullptr;
    std::map<int, QWidget*> m_controls;
    QTableView* m_list = nullptr;
    CTocTableModel* m_table = nullptr;
    CPositionSlider* m_position = nullptr;
    QLabel* m_cover = nullptr;  // the disc's front cover beside the list
    std::string m_coverBytes;   // what it shows
    QPixmap m_coverImage;
    QTimer m_playTimer;
    bool m_evaluationPending = false;
    bool m_applyingSelection = false;
    bool m_refreshing = false;
    int m_mode = 0;
    bool m_toolTips = true;
    bool m_specialBarShown = false;
    bool m_columnsFitted = false;
    std::function<void(int)> m_command;
    std::map<int, QAction*> m_actions;
};
