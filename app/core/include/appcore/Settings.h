#pragma once
// The program's table of option settings. Every read and write goes straight
// to the settings profile; nothing is cached, so a value changed anywhere is
// seen by the next read.
#include <bncddb/ConnectCddb.h>
#include <bncommon/Profile.h>

#include <string>
#include <vector>

/// Identifiers of the option settings (stable; never renumber).
enum SettingId : int {
    // Options\Read
    SET_BLOCKS_PER_READ = 1,
    SET_RETRY_ON_ERROR,
    SET_ENABLE_SPEED,
    SET_READING_SPEED,
    SET_START_DRIVE,
    SET_START_WAIT_TIME,
    SET_DELETE_NULL_SAMPLES_START,
    SET_DELETE_NULL_SAMPLES_END,
    SET_NULL_SAMPLES_THRESHOLD,
    SET_FADE_IN,
    SET_FADE_IN_BLOCKS,
    SET_FADE_OUT,
    SET_FADE_OUT_BLOCKS,
    SET_SOUND_ENABLE,
    SET_SOUND_FILENAME,
    // Options\Filename
    SET_FILENAME_MODE = 20,
    SET_CONFIRM_CREATE_PATH,
    SET_DEFAULT_SAVE_PATH,
    SET_DEFAULT_SAVE_NAME,
    SET_COMPILED_SAVE_NAME1,
    SET_STRING1,
    SET_STRING2,
    SET_STRING3,
    // Options\File
    SET_SAVE_MODE = 40,
    SET_MP3_MODE,
    SET_SHOW_SAVE_AS_DLG,
    SET_SAFETY_REQUEST_WAV_EXIST,
    SET_SAFETY_REQUEST_MP3_EXIST,
    SET_MP3_BITRATE,
    SET_MP3_ENCODER,
    SET_ADD_MP3_V1_TAG,
    SET_ADD_MP3_V2_TAG,
    SET_FLAC_LEVEL,
    SET_FLAC_VERIFY,
    SET_REPLAYGAIN,
    SET_COVER_EMBED,
    SET_COVER_MAX_KIB,
    // Options\Play
    SET_FIRST_FRAME = 60,
    SET_LAST_FRAME,
    SET_PLAY_SELECTED_TRACKS_AS_ONE,
    SET_LOOP,
    /// Play through the sound output (1) or the drive's own PLAY AUDIO (0).
    SET_DIGITAL_PLAYBACK,
    // Options\Toc
    SET_ADD_WHOLE_CD_AS_TRACK = 70,
    SET_READ_ISRC,
    // Options\Cddb
    SET_ASK_CDDB = 80,
    SET_CLOSE_DIALUP,
    SET_CLOSE_DIALUP_ASK,
    SET_CONFIRM_ADD_NEW_ENTRY,
    SET_MODE_ASK,
    SET_SHOW_EDIT,
    SET_CDDB_HOST,
    SET_CDDB_EMAIL,
    SET_CDDB_PROXY,
    SET_CDDB_PROXY_SERVER,
    SET_CDDB_PROXY_PORT,
    // Options\MusicBrainz
    SET_CDINFO_ORDER = 95,
    SET_MB_SERVER,
    SET_MB_CONTACT,
    SET_MB_COVER,
    SET_MB_COVER_SERVER,
    // Options\Misc
    SET_AFTER_RECORD_ALL_OPEN_TRAY = 100,
    SET_AFTER_RECORD_ALL_CLOSE_PROG,
    SET_SINGLE_INSTANCE,
    SET_CDINI_BACKUP_COUNT,
    SET_CDINI_BACKUP_PATH,
    SET_LNG_ENABLE,
    SET_LNG_LNG,
    // Options
    SET_OPTIONS_ACTIVE_INDEX = 120,
    // Options\AccurateRip
    SET_AR_VERIFY = 130,
    SET_AR_SERVER,
    // Options\CueSheet, Options\RipLog
    SET_CUE_LAYOUT = 150,
    SET_RIP_LOG,
    // Options\SecureRead (the read engine reads them straight from the profile)
    SET_SR_MODE = 160,
    SET_SR_AGREEING_READS,
    SET_SR_MAX_REREADS,
    SET_SR_USE_C2,
    SET_SR_DEFEAT_CACHE,
    SET_SR_TEST_COPY,
    SET_SR_TRUST_C2,
};

/// The layout of the cue sheet written beside a rip ("Layout").
enum CueSheetLayout : int { CUE_LAYOUT_NONE = 0, CUE_LAYOUT_TRACKS = 1, CUE_LAYOUT_SINGLE = 2 };

/// When rips are checked against the AccurateRip database ("Verify").
enum ArVerify : int { AR_VERIFY_OFF = 0, AR_VERIFY_ON = 1, AR_VERIFY_WITH_SECURE_READING = 2 };

/// Where CD information comes from after the local store ("CdInfoOrder").
enum CdInfoOrder : int {
    CDINFO_MUSICBRAINZ_THEN_CDDB = 0,
    CDINFO_CDDB_THEN_MUSICBRAINZ = 1,
    CDINFO_MUSICBRAINZ_ONLY = 2,
    CDINFO_CDDB_ONLY = 3,
};

/// The CD information server used while "Host" holds nothing.
inline constexpr const char* kDefaultCddbHost = CConnectCddb::kDefaultServer;

/// One descriptor of the table. `minValue`/`maxValue` give the range the
/// Options dialog enforces (both 0: no range); `allowed` lists the only
/// values a selection list offers (empty: any value in the range).
struct SettingDescriptor {
    int id = 0;
    std::string section;
    std::string key;
    int defInt = 0;
    std::string defString;
    int minValue = 0;
    int maxValue = 0;
    std::vector<int> allowed;
};

class CSettings {
public:
    /// A table over the process's profile, or over `profile` (not owned).
    explicit CSettings(const CBnProfile* profile = nullptr);

    /// Registers every option setting of the program.
    void RegisterAll();
    /// Appends descriptors; section and key are cut to 49 characters.
    void AddInt(int id, const std::string& section, const std::string& key, int def, int minValue = 0,
                int maxValue = 0, std::vector<int> allowed = {});
    void AddString(int id, const std::string& section, const std::string& key, const std::string& def);

    /// The stored value or the default; 0 / empty for an unknown identifier.
    int GetInt(int id) const;
    std::string GetString(int id) const;
    /// Writes a value; 0 for an unknown identifier or a failed write.
    int SetInt(int id, int value) const;
    int SetString(int id, const std::string& value) const;

    const SettingDescriptor* FindInt(int id) const;
    const SettingDescriptor* FindString(int id) const;
    const std::vector<SettingDescriptor>& IntSettings() const { return m_ints; }
    const std::vector<SettingDescriptor>& StringSettings() const { return m_strings; }

    /// True when `value` lies in the setting's range and list of allowed values.
    bool IsValid(int id, int value) const;

    const CBnProfile& Profile() const { return m_profile ? *m_profile : BnProfile(); }

private:
    const CBnProfile* m_profile;
    std::vector<SettingDescriptor> m_ints;
    std::vector<SettingDescriptor> m_strings;
};
