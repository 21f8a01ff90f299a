/*
 * Holds the program's English default texts in tables that pair a numeric id with a text, plus a
 * plain list of menu popup names. A table is built on the first call of its function, stays in
 * memory until the program ends and is handed out by constant reference. FindBuiltIn searches
 * whichever table the caller passes. The same id can stand in more than one table with different
 * wording, as ID_CONVERT_GOGO does for the menu entry and its longer message, so the caller has to
 * pick the table that fits the use.
 */
#include <appcore/LanguageIds.h>
#include <appcore/LanguageTexts.h>

// Many of these texts are printf formats, so the order and type of the placeholders are a contract
// with the code that fills them. CMainViewModel::SelectionCaption passes a time text, the KB and
// the blocks to IDS_RECORD_SELECTION: 75 blocks give 75 * 2352 / 1024 = 172, shown as "172 KB, 75
// blocks". Swapping %s and %i here would make the formatter read the wrong argument type.
const std::vector<BuiltInText>& BuiltInStrings()
{
    // As a function-local static the table is built when first asked for, so code that runs during
    // the start-up of other globals can already use it. The language also guarantees that two
    // threads arriving together build it once.
    static const std::vector<BuiltInText> table = {
        {IDS_OPTIONS, "Options"},
        {IDS_YES, "Yes"},
        {IDS_NO, "No"},
        {IDS_RECORD_SELECTION, "Record Selection: %s, %i KB, %i blocks"},
        {IDS_TABLE_OF_CONTENT, "Table Of Content"},
        {IDS_PLAY_FIRST, "Play first %.2f s"},
        {IDS_PLAY_LAST, "Play last %.2f s"},
        {IDS_TRACK, "Track"},
        {IDS_COL_START, "Start M:S.F(block)"},
        {IDS_COL_LENGTH, "Length M:S.F(block)"},
        {IDS_COL_SIZE, "Size(KB)"},
        {IDS_COL_COPY, "Copy"},
        {IDS_COL_AUDIO, "Audio"},
        {IDS_SHOW_INDEX, "Show Index"},
        {IDS_SHOW_TRACK, "Show Track"},
        {IDS_STOP_PAUSE, "Stop/ Pause"},
        {IDS_RESUME, "Resume"},
        {IDS_GRADUATION, "Graduation %.1f s"},
        {IDS_NEW_POSITION, "New position: %s"},
        {IDS_WHOLE_CD, "Whole CD"},
        {IDS_ROWS_OF, "%d of %d rows"},
        {IDS_TRACKS_OF, "%d of %d tracks"},
        {IDS_SELECTED, "selected"},
        {IDS_INDEX, "Index"},
        {IDS_TIME, "Time"},
        {IDS_BLOCKS, "Blocks"},
        {IDS_TITLE_INFO, "Title related information, selected Track: %02d"},
        {IDS_SECOND, "second"},
        {IDS_THIRD, "third"},
        {IDS_TH, "th"},
        {IDS_READ_ERROR,
         "Read error, try %s time\nPlease check the recorded file!\nErrorCode: %X, SenseKey: %X, ASC: %X, ASCQ: %X"},
        {IDS_ELAPSED, "Elapsed time: %1.0f sec"},
        {IDS_REMAINING, "Estimated remaining time: %1.1f sec"},
        {IDS_OVERALL, "Overall done: %.1f%% (%i of %i tracks)"},
        {IDS_SAVE_AS_INFO, "Save as %s, Bitrate: %i kB/s, estimated filesize: %u kB, encoder: %s"},
        {IDS_WEB_PAGE, "https://www.example.org/trovast"},
        {IDS_SUPPORT_MAIL, "mailto:support@example.org"},
        {ID_IDLE_MESSAGE, "Have a lot of fun"},
    };
    // The reference stays valid for the rest of the run, so a caller can keep it, or a text
    // pointer found in it, without copying.
    return table;
}

// The ampersand marks the letter that the menu underlines and takes as its access key: "E&xit"
// shows "Exit" and answers to X. A changed text needs its ampersand placed again, on a letter not
// used by its neighbours in the same popup.
const std::vector<BuiltInText>& BuiltInMenuTexts()
{
    // The ids are command ids, shared with BuiltInMenuMessages. The two tables do not cover the
    // same set: ID_VIEW_CLOCK has an entry here but no message, so looking it up in the other
    // table gives a null pointer.
    static const std::vector<BuiltInText> table = {
        {ID_CONVERT_GOGO, "Convert WAV -> MP3 (&GOGO encoder)"},
        {ID_CONVERT_LAME, "Convert WAV -> MP3 (&LAME encoder)"},
        {ID_CONVERT_BLADE, "Convert WAV -> MP3 (&BLADE encoder)"},
        {ID_CONVERT_VORBIS, "Convert WAV -> OGG (&VORBIS encoder)"},
        {ID_CONVERT_FLAC, "Convert WAV -> FLAC (&FLAC encoder)"},
        {ID_CONVERT_OPUS, "Convert WAV -> OPUS (&OPUS encoder)"},
        {ID_CLOSE_TRAY, "&Close tray (Load CDROM medium)"},
        {ID_OPEN_TRAY, "&Open tray (Eject CDROM medium)"},
        {ID_EXPORT_PLAYLIST, "Export &Winamp playlist"},
        {ID_APP_EXIT, "E&xit"},
        {ID_VIEW_DEVICE_AT_START, "&View 'Device Settings' dialog at start"},
        {ID_VIEW_TOOLTIPS, "&Enable ToolTips"},
        {ID_VIEW_STATUS_BAR, "&Status Bar"},
        {ID_VIEW_CLOCK, "C&lock"},
        {ID_VIEW_TRACE, "&Trace Window"},
        {ID_VIEW_CLEAN_TRACE, "&Clean Trace Window"},
        {ID_VIEW_MINIMUM, "&Minimum"},
        {ID_VIEW_STANDARD, "&Standard"},
        {ID_VIEW_EXPERT, "&Expert"},
        {ID_DEVICE_SETTINGS, "&Settings"},
        {ID_DEVICE_RESET, "&Reset CDROM"},
        {ID_OPTIONS, "&Options"},
        {ID_HELP_CONTENTS, "&Contents"},
        {ID_HELP_HOME_EN, "Brannocks &English homepage"},
        {ID_HELP_HOME_DE, "Brannocks &German homepage"},
        {ID_HELP_ABOUT, "&About Trovast..."},
    };
    return table;
}

// Longer descriptions of commands, without ampersands because they are plain sentences and not
// menu entries. ID_PLUGIN_1 has a message here but no entry in BuiltInMenuTexts.
const std::vector<BuiltInText>& BuiltInMenuMessages()
{
    // ID_IDLE_MESSAGE stands here and in BuiltInStrings with the same words. A change to one
    // leaves the other as it was, and which one is shown depends on the table searched.
    static const std::vector<BuiltInText> table = {
        {ID_CONVERT_GOGO, "Convert a WAV file to a MP3 file using GOGO encoder"},
        {ID_CONVERT_LAME, "Convert a WAV file to a MP3 file using LAME encoder"},
        {ID_CONVERT_BLADE, "Convert a WAV file to a MP3 file using BLADE encoder"},
        {ID_CONVERT_VORBIS, "Convert a WAV file to an OGG file using VORBIS encoder"},
        {ID_CONVERT_FLAC, "Convert a WAV file to a lossless FLAC file"},
        {ID_CONVERT_OPUS, "Convert a WAV file to an OPUS file"},
        {ID_OPTIONS, "Settings for default path, filename, ..."},
        {ID_PLUGIN_1, "Start PlugIn #1"},
        {ID_IDLE_MESSAGE, "Have a lot of fun"},
        {ID_APP_EXIT, "Quit the application"},
    };
    return table;
}

// Dialog titles and control captions share one table, so the IDD_ and IDC_ values in it must not
// overlap: of two equal ids FindBuiltIn would return the earlier entry. Captions such as "Set
// Start" also stand in the form table of MainViewLayout.cpp, so new wording has two places.
const std::vector<BuiltInText>& BuiltInDialogTexts()
{
    // In a caption a double ampersand shows one real ampersand, so "Save && &Exit" reads "Save &
    // Exit" with E as access key. The two IDC_ABOUT_ texts are printf formats: the memory line
    // takes three long values, and its %% prints a percent sign.
    static const std::vector<BuiltInText> table = {
        {IDD_ABOUT, "About Trovast"},
        {IDC_ABOUT_VERSION, "Trovast, Version %s"},
        {IDC_ABOUT_MEMORY, "Memory used: %2ld%% [free: %ldK/ total: %ldK]"},
        {IDD_COMPILE_FILENAME, "Compile filename"},
        {IDD_OPTIONS_SHEET, "Options"},
        {IDD_PAGE_FILENAME, "Filename"},
        {IDD_PAGE_FILE, "Save file"},
        {IDD_PAGE_READ, "Read"},
        {IDD_PAGE_PLAY, "Play"},
        {IDD_PAGE_TOC, "TOC"},
        {IDD_PAGE_CDDB, "CD info (CDDB)"},
        {IDD_PAGE_MISC, "Miscellaneous"},
        {IDC_READ_CDINFO, "Read CDInfo"},
        {IDC_SELECT_ALL, "Select &All"},
        {IDC_EDIT_CDINFO, "&Edit CD Info"},
        {IDC_GET_CDINFO, "&Get CD Info"},
        {IDC_SUBMIT_CDINFO, "&Submit CD Info"},
        {IDC_SHOW_INDEX, "Show Index"},
        {IDC_RECORD_ALL, "Record ALL"},
        {IDC_RECORD, "Record"},
        {IDC_PREV, "Prev"},
        {IDC_PLAY, "Play"},
        {IDC_NEXT, "Next"},
        {IDC_STOP_PAUSE, "Stop/ Pause"},
        {IDC_RECORD_SELECTION_GROUP, "Record Selection"},
        {IDC_PLAY_START, "Play Start"},
        {IDC_PLAY_END, "Play End"},
        {IDC_SET_START, "Set Start"},
        {IDC_SET_END, "Set End"},
        {IDC_RESET_SELECTION, "&Reset Selection"},
        {IDC_SB_LOAD, "Load"},
        {IDC_SB_SAVE, "Save"},
        {IDC_SB_SPECIAL1, "Special Record 1"},
        {IDC_SB_SPECIAL2, "Special Record 2:"},
        {IDC_SB_THRESHOLD_TEXT, "If track <"},
        {IDC_SB_RECORD_TEXT, " record"},
        {IDC_SB_ELSE_TEXT, "else: record"},
        {IDC_SB_BATCH, "Batch"},
        {IDC_SB_DB, "DB"},
        {IDC_CF_ADD, "&Add -->"},
        {IDC_CF_REMOVE, "<-- &Remove"},
        {IDC_CF_MOVE_UP, "Move &Up"},
        {IDC_CF_MOVE_DOWN, "Move &Down"},
        {IDC_CF_SET, "&Set"},
        {IDC_CF_SAVE_EXIT, "Save && &Exit"},
        {IDC_CF_PREVIEW_GROUP, "Preview"},
        {IDC_CF_HINT,
         "Be sure to add at least the item 'Song:Number' or 'Song:Title' if recording more than one song!\nYou can "
         "create a subfolder by adding the 'backslash' between two items."},
        {IDC_FN_MODE_TITLE, "Use title of song if available"},
        {IDC_FN_MODE_DEFAULT, "Use default filename and add the tracknumber"},
        {IDC_FN_MODE_COMPILED, "Use own compilation"},
        {IDC_FN_MODE_ISRC, "Use ISRC if available"},
        {IDC_FN_COMPILE, "&Compile"},
        {IDC_FILE_WAV, "WAV"},
        {IDC_FILE_MP3, "Encoded"},
        {IDC_CDDB_CHANGE, "Change"},
        {IDC_CDDB_SET_LOCAL, "Set LOCAL"},
        {IDC_MISC_SET_CD_PLAYER, "Set Trovast as default CD player"},
    };
    return table;
}

// Tips are found by control id. Spin buttons such as 10120 have no entry, so a lookup for them
// gives a null pointer and not an empty text.
const std::vector<BuiltInText>& BuiltInToolTips()
{
    // The plain numbers are control ids of the main view's form. The start fields are 10119,
    // 10124, 10129 and 10134, and the matching end fields lie two higher, 10121 to 10136. The
    // frames tip says 1/75 s because the view model counts 75 blocks to the second.
    static const std::vector<BuiltInText> table = {
        {IDC_READ_CDINFO, "Read the TOC and the CD information of the disc"},
        {IDC_RECORD_ALL, "Record all tracks of the disc"},
        {IDC_RECORD, "Record the song with 'Record Selection' settings"},
        {IDC_SELECT_ALL, "Select all tracks of the disc"},
        {IDC_EDIT_CDINFO, "Edit the CD information of the disc"},
        {IDC_GET_CDINFO, "Get the CD information from the CD information server"},
        {IDC_SUBMIT_CDINFO, "Send the CD information to the CD information server"},
        {IDC_SHOW_INDEX, "Show the indices of the tracks, or the tracks again"},
        {IDC_TOC_LIST, "The tracks of the disc: select one or more to record or to play"},
        {IDC_PREV, "Previous track"},
        {IDC_PLAY, "Play the record selection"},
        {IDC_NEXT, "Next track"},
        {IDC_STOP_PAUSE, "Pause playing, or resume it"},
        {IDC_LOOP, "Play again and again"},
        {10119, "Start of the record selection: minutes"},
        {10124, "Start of the record selection: seconds"},
        {10129, "Start of the record selection: frames (1/75 s)"},
        {10134, "Start of the record selection in blocks"},
        {10121, "End of the record selection: minutes"},
        {10126, "End of the record selection: seconds"},
        {10131, "End of the record selection: frames (1/75 s)"},
        {10136, "End of the record selection in blocks"},
        {10139, "Length of 'Play first'"},
        {IDC_PLAY_START, "Play the first seconds of the record selection"},
        {10141, "Length of 'Play last'"},
        {IDC_PLAY_END, "Play the last seconds of the record selection"},
        {IDC_SET_START, "Set the start of the record selection to the position playing"},
        {IDC_SET_END, "Set the end of the record selection to the position playing"},
        {IDC_RESET_SELECTION, "Reset the record selection to the whole track"},
        {10147, "Position: drag and release to play from there"},
    };
    return table;
}

// These entries carry no id, so a popup can be told apart by its position alone: "&View" is at
// index 1 and "&Help" at index 4. Inserting a name shifts the ones behind it.
const std::vector<std::string>& BuiltInMenuPopups()
{
    static const std::vector<std::string> popups = {"&File", "&View", "&Device", "&Options", "&Help"};
    return popups;
}

// Returns the text stored in the table, not a copy, so the caller must not free it. The pointer
// lives as long as the table passed in, which for the tables above means until the program ends.
const char* FindBuiltIn(const std::vector<BuiltInText>& table, int id)
{
    // A plain scan from the front, which is enough for a few dozen entries and needs no sorted
    // order. If an id is listed twice, the later entry is not reached.
    for (const BuiltInText& t : table)
        if (t.id == id) return t.text;
    // Null tells a missing id apart from an entry whose text is empty. Callers must test for it
    // before they build a std::string from the result.
    return nullptr;
}
