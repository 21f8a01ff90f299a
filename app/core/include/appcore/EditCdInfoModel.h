#pragma once
// The rules of the Edit CD information dialog over a copy of the disc's TOC:
// the field texts, the category and genre lists, the track selection, the
// Save button, the changed flag and the checks of OK and Cancel. No widget.
#include <bnrecords/Toc.h>

#include <functional>
#include <string>
#include <vector>

/// Control numbers of the dialog (resource 105).
enum EditCdInfoControl : int {
    IDD_EDIT_CDINFO = 105,
    IDC_EDIT_MEDIA_ID = 10502,
    IDC_EDIT_DISC_ID = 10504,
    IDC_EDIT_ARTIST = 10506,
    IDC_EDIT_TITLE = 10508,
    IDC_EDIT_CATEGORY = 10510,
    IDC_EDIT_GENRE = 10512,
    IDC_EDIT_YEAR = 10514,
    IDC_EDIT_EXT_DISC = 10516,
    IDC_EDIT_TRACK_GROUP = 10517,
    IDC_EDIT_TRACK_LIST = 10518,
    IDC_EDIT_TRACK_TITLE = 10520,
    IDC_EDIT_TRACK_EXT = 10522,
    IDC_EDIT_SAVE = 10523,
};

/// Field sizes in bytes of UTF-8, as the record holds them (less the terminator).
inline constexpr int kEditTitleBytes = 100;
inline constexpr int kEditExtBytes = 500;
inline constexpr int kEditYearBytes = 4;

class CEditCdInfoModel {
public:
    /// Writes the record to the CD information store.
    using StoreWriter = std::function<int(TOC&)>;

    /// Extended text of the record ("\\n" breaks) shown with real line breaks.
    static std::string ToDisplay(const std::string& stored);
    /// Real line breaks (LF or CR LF) back to "\\n".
    static std::string ToStored(const std::string& display);
    /// Text that the store cannot hold replaced by a space: control characters,
    /// and line breaks outside multi-line fields. True when something changed.
    static bool CleanText(std::string& text, bool multiLine);
    /// True when a field's text fits its record field (extended texts counted
    /// in their stored form).
    static bool Fits(const std::string& text, int maxBytes, bool multiLine);

    /// Category list entries (11) and genre list entries ("%s (%02i)", 126).
    static const std::vector<std::string>& CategoryEntries();
    static const std::vector<std::string>& GenreEntries();
    /// First entry beginning with `prefix`, case ignored; -1 for none.
    static int FindPrefix(const std::vector<std::string>& entries, const std::string& prefix);

    /// `writer` empty: the program's CD information store.
    explicit CEditCdInfoModel(const TOC& toc, StoreWriter writer = {});

    const TOC& Record() const { return m_toc; }
    int RowCount() const { return m_rowCount; }
    int SelectedRow() const { return m_selected; }
    bool Changed() const { return m_changed; }

    // The field texts as the widget shows them (extended texts with real breaks).
    std::string artist, title, extDisc, year, trackTitle, trackExt;
    int categoryIndex = 0;  // position in the category list
    int genreIndex = 0;     // position in the genre list

    /// Group 10517's text for the selected track.
    std::string TrackGroupText(const std::string& format = "Title related information, selected Track: %02d") const;
    /// Whether the track fields and the Save button are enabled.
    bool TrackEditable() const;
    /// The two columns of a list row.
    std::string RowTitle(int row) const;
    std::string RowExt(int row) const;

    /// Takes the track fields' current texts away and shows track `row`
    /// (0 when out of range).
    void SelectTrack(int row);

    enum class Result { Ok, EmptyTrackTitle, EmptyArtist, EmptyTitle, EmptyYear, EmptyTrackTitleOf };
    /// The Save button: stores the track fields, selects the next track.
    Result SaveTrack();
    /// OK: checks, stores, writes the store. On a failure the message was
    /// shown and `focus` names the control (a track's title: it is selected).
    Result Ok(int* focus = nullptr);
    /// Cancel: true when the dialog may close (asks when something changed).
    bool Cancel();

private:
    void CollectDisc();
    int GenreCode() const;
    TOC m_toc;
    StoreWriter m_writer;
    int m_rowCount = 0;
    int m_selected = 0;
    bool m_changed = false;
};
