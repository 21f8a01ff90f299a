/*
 * Maps numeric setting ids to a section, key, default and permitted values, and reads or writes
 * the values through a profile. RegisterAll must fill the two tables first: until then each id is
 * unknown, getters give 0 or an empty string and setters report 0. The object caches no values,
 * which is why the setters can be const. Limits are enforced by neither getters nor setters;
 * IsValid is the separate test for callers that need it.
 */
#include <appcore/Settings.h>

#include <bncddb/AccurateRip.h>
#include <bncddb/MusicBrainz.h>
#include <bncommon/Paths.h>

#include <algorithm>

namespace {

// Applied to section and key at registration, so reading and writing use the same shortened name.
constexpr std::size_t kMaxNameChars = 49;

const char* const kRead = "Options\\Read";
const char* const kFilename = "Options\\Filename";
const char* const kFile = "Options\\File";
const char* const kPlay = "Options\\Play";
const char* const kToc = "Options\\Toc";
const char* const kCddb = "Options\\Cddb";
const char* const kMusicBrainz = "Options\\MusicBrainz";
const char* const kMisc = "Options\\Misc";

// A linear search in which the first entry wins if an id was added twice. Returns null for an
// unknown id.
const SettingDescriptor* Find(const std::vector<SettingDescriptor>& list, int id)
{
    for (const SettingDescriptor& d : list)
        if (d.id == id) return &d;
    return nullptr;
}

}  // namespace

CSettings::CSettings(const CBnProfile* profile) : m_profile(profile) {}

// In IsValid, a minimum and maximum of 0 together mean no limit, and a non-empty allowed list
// replaces the range test. The default is stored as given, without a check against either.
void CSettings::AddInt(int id, const std::string& section, const std::string& key, int def, int minValue,
                       int maxValue, std::vector<int> allowed)
{
    SettingDescriptor d;
    d.id = id;
    d.section = BnCutUtf8(section, kMaxNameChars);
    d.key = BnCutUtf8(key, kMaxNameChars);
    d.defInt = def;
    d.minValue = minValue;
    d.maxValue = maxValue;
    d.allowed = std::move(allowed);
    m_ints.push_back(std::move(d));
}

// Strings go into their own table and have no limits; IsValid searches only the integers and so
// answers false for a string id.
void CSettings::AddString(int id, const std::string& section, const std::string& key, const std::string& def)
{
    SettingDescriptor d;
    d.id = id;
    d.section = BnCutUtf8(section, kMaxNameChars);
    d.key = BnCutUtf8(key, kMaxNameChars);
    d.defString = def;
    m_strings.push_back(std::move(d));
}

void CSettings::RegisterAll()
{
    // Starting from empty tables lets this run again without doubling entries. Descriptor pointers
    // handed out earlier are no longer valid afterwards.
    m_ints.clear();
    m_strings.clear();

    // The default is also the upper limit, so this setting can only be lowered.
    AddInt(SET_BLOCKS_PER_READ, kRead, "BlocksPerRead", 27, 1, 27);
    AddInt(SET_RETRY_ON_ERROR, kRead, "RetryOnError", 1);
    AddInt(SET_ENABLE_SPEED, kRead, "EnableSpeed", 0);
    // The list decides here, not the range: 3 lies between 1 and 255 but is refused, while 255 is
    // accepted because it is listed.
    AddInt(SET_READING_SPEED, kRead, "ReadingSpeed", 255, 1, 255, {255, 1, 2, 4, 6, 8, 10, 12, 16, 20, 24, 32});
    AddInt(SET_START_DRIVE, kRead, "StartDrive", 0);
    AddInt(SET_START_WAIT_TIME, kRead, "StartWaitTime", 3, 1, 10);
    AddInt(SET_DELETE_NULL_SAMPLES_START, kRead, "DeleteNullSamplesStart", 1);
    AddInt(SET_DELETE_NULL_SAMPLES_END, kRead, "DeleteNullSamplesEnd", 1);
    AddInt(SET_NULL_SAMPLES_THRESHOLD, kRead, "NullSamplesThreshold", 0, 0, 127);
    AddInt(SET_FADE_IN, kRead, "FadeIn", 0);
    // A CD plays 75 blocks a second, so the default fade lasts one second and the longest ten.
    AddInt(SET_FADE_IN_BLOCKS, kRead, "FadeInBlocks", 75, 1, 750);
    AddInt(SET_FADE_OUT, kRead, "FadeOut", 0);
    AddInt(SET_FADE_OUT_BLOCKS, kRead, "FadeOutBlocks", 75, 1, 750);
    AddInt(SET_SOUND_ENABLE, kRead, "Sound.Enable", 1);
    AddString(SET_SOUND_FILENAME, kRead, "Sound.Filename", "");

    AddInt(SET_FILENAME_MODE, kFilename, "FilenameMode", 0, 0, 3);
    AddInt(SET_CONFIRM_CREATE_PATH, kFilename, "ConfirmCreatePath", 0);
    AddString(SET_DEFAULT_SAVE_PATH, kFilename, "DefaultSavePath", "");
    AddString(SET_DEFAULT_SAVE_NAME, kFilename, "DefaultSaveName", "Trovast");
    AddString(SET_COMPILED_SAVE_NAME1, kFilename, "CompiledSaveName1", "%0%n");
    AddString(SET_STRING1, kFilename, "String1", "CdArtist:");
    AddString(SET_STRING2, kFilename, "String2", "CdTitle:");
    AddString(SET_STRING3, kFilename, "String3", "Title:");

    AddInt(SET_SAVE_MODE, kFile, "SaveMode", 0, 0, 1);
    AddInt(SET_MP3_MODE, kFile, "Mp3Mode", 1, 1, 3);
    AddInt(SET_SHOW_SAVE_AS_DLG, kFile, "ShowSaveAsDlg", 1);
    AddInt(SET_SAFETY_REQUEST_WAV_EXIST, kFile, "SafetyRequestWAVExist", 1);
    AddInt(SET_SAFETY_REQUEST_MP3_EXIST, kFile, "SafetyRequestMP3Exist", 1);
    // As with the reading speed, the list is what counts: 48 is within 32 to 320 and still
    // refused.
    AddInt(SET_MP3_BITRATE, kFile, "MP3Bitrate", 192, 32, 320, {32, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320});
    // LAME: a module we ship (no BLADE module exists here); 5 FLAC, 6 OPUS.
    AddInt(SET_MP3_ENCODER, kFile, "MP3Encoder", 2, 1, 6);
    AddInt(SET_ADD_MP3_V1_TAG, kFile, "AddMp3V1Tag", 1);
    AddInt(SET_ADD_MP3_V2_TAG, kFile, "AddMp3V2Tag", 1);
    AddInt(SET_FLAC_LEVEL, kFile, "FlacLevel", 5, 0, 8);
    AddInt(SET_FLAC_VERIFY, kFile, "FlacVerify", 1);
    AddInt(SET_REPLAYGAIN, kFile, "ReplayGain", 1);
    // The front cover embedded into encoded files, and the largest image taken.
    AddInt(SET_COVER_EMBED, kFile, "CoverEmbed", 1);
    // CRunCover multiplies this by 1024, so the default allows 1048576 bytes and the upper limit
    // 16 MiB.
    AddInt(SET_COVER_MAX_KIB, kFile, "CoverMaxKiB", 1024, 1, 16384);

    AddInt(SET_FIRST_FRAME, kPlay, "FirstFrame", 750, 1, 7500);
    AddInt(SET_LAST_FRAME, kPlay, "LastFrame", 750, 1, 7500);
    AddInt(SET_PLAY_SELECTED_TRACKS_AS_ONE, kPlay, "PlaySelectedTracksAsOne", 0);
    AddInt(SET_LOOP, kPlay, "Loop", 0);
    AddInt(SET_DIGITAL_PLAYBACK, kPlay, "DigitalPlayback", 1);

    AddInt(SET_ADD_WHOLE_CD_AS_TRACK, kToc, "AddWholeCdAsTrack", 0);
    AddInt(SET_READ_ISRC, kToc, "ReadIsrc", 0);

    AddInt(SET_ASK_CDDB, kCddb, "AskCddb", 0);
    AddInt(SET_CLOSE_DIALUP, kCddb, "CloseDialup", 0);
    AddInt(SET_CLOSE_DIALUP_ASK, kCddb, "CloseDialupAsk", 1);
    AddInt(SET_CONFIRM_ADD_NEW_ENTRY, kCddb, "ConfirmAddNewEntry", 1);
    AddInt(SET_MODE_ASK, kCddb, "ModeAsk", 2, 0, 2);
    AddInt(SET_SHOW_EDIT, kCddb, "ShowEdit", 0);
    AddString(SET_CDDB_HOST, kCddb, "Host", kDefaultCddbHost);
    AddString(SET_CDDB_EMAIL, kCddb, "Email", "");
    AddInt(SET_CDDB_PROXY, kCddb, "Proxy", 0);
    AddString(SET_CDDB_PROXY_SERVER, kCddb, "ProxyServer", "");
    AddString(SET_CDDB_PROXY_PORT, kCddb, "ProxyPort", "");

    // MusicBrainz beside CDDB: the order of the sources, the service, the
    // contact its rules ask every program to send, front covers (0 none,
    // 1 500-pixel thumbnail, 2 original size).
    AddInt(SET_CDINFO_ORDER, kMusicBrainz, "CdInfoOrder", CDINFO_MUSICBRAINZ_THEN_CDDB, 0, 3);
    AddString(SET_MB_SERVER, kMusicBrainz, "Server", bncddb::kMbDefaultServer);
    AddString(SET_MB_CONTACT, kMusicBrainz, "Contact", "https://www.example.org/trovast/");
    AddInt(SET_MB_COVER, kMusicBrainz, "Cover", 1, 0, 2);
    AddString(SET_MB_COVER_SERVER, kMusicBrainz, "CoverServer", bncddb::kCoverArtDefaultServer);

    AddInt(SET_AFTER_RECORD_ALL_OPEN_TRAY, kMisc, "AfterRecordAllOpenTray", 0);
    AddInt(SET_AFTER_RECORD_ALL_CLOSE_PROG, kMisc, "AfterRecordAllCloseProg", 0);
    // 1, as start-up reads it when the key is missing: the Options dialog
    // must show what the program does.
    AddInt(SET_SINGLE_INSTANCE, kMisc, "SingleInstance", 1);
    AddInt(SET_CDINI_BACKUP_COUNT, kMisc, "CdiniBackup.Count", 0, 0, 5);
    AddString(SET_CDINI_BACKUP_PATH, kMisc, "CdiniBackup.Path", "");
    AddInt(SET_LNG_ENABLE, kMisc, "Lng.Enable", 0);
    AddString(SET_LNG_LNG, kMisc, "Lng.Lng", "");

    AddInt(SET_OPTIONS_ACTIVE_INDEX, "Options", "OptionsActiveIndex", 0, 0, 7);

    // Rips checked against the checksums others' rips of the disc gave.
    AddInt(SET_AR_VERIFY, "Options\\AccurateRip", "Verify", AR_VERIFY_WITH_SECURE_READING, 0, 2);
    AddString(SET_AR_SERVER, "Options\\AccurateRip", "Server", bncddb::kArDefaultServer);

    // What a rip leaves beside its files: a cue sheet (0 none, 1 one file
    // per track, 2 one file of the disc) and the rip log.
    AddInt(SET_CUE_LAYOUT, "Options\\CueSheet", "Layout", CUE_LAYOUT_NONE, 0, 2);
    AddInt(SET_RIP_LOG, "Options\\RipLog", "Write", 0, 0, 1);

    // How audio is read; the defaults and ranges of SecureReadSettings.
    const char* secure = "Options\\SecureRead";
    AddInt(SET_SR_MODE, secure, "Mode", 0, 0, 2);
    // The minimum is 2 because agreement takes at least two reads.
    AddInt(SET_SR_AGREEING_READS, secure, "AgreeingReads", 2, 2, 8);
    AddInt(SET_SR_MAX_REREADS, secure, "MaxRereads", 32, 2, 99);
    AddInt(SET_SR_USE_C2, secure, "UseC2", 1, 0, 1);
    AddInt(SET_SR_DEFEAT_CACHE, secure, "DefeatCache", 1, 0, 1);
    AddInt(SET_SR_TEST_COPY, secure, "TestCopy", 0, 0, 1);
    AddInt(SET_SR_TRUST_C2, secure, "TrustC2", 0, 0, 1);
}

// The pointer leads into the table and holds only until entries are added or RegisterAll runs
// again.
const SettingDescriptor* CSettings::FindInt(int id) const { return Find(m_ints, id); }
const SettingDescriptor* CSettings::FindString(int id) const { return Find(m_strings, id); }

// An unknown id gives 0, which a caller cannot tell from a stored 0. A number outside the
// registered range comes back as it stands in the profile.
int CSettings::GetInt(int id) const
{
    const SettingDescriptor* d = FindInt(id);
    if (!d) return 0;
    return Profile().GetProfileInt(d->section, d->key, d->defInt);
}

std::string CSettings::GetString(int id) const
{
    const SettingDescriptor* d = FindString(id);
    if (!d) return std::string();
    std::string value = Profile().GetProfileString(d->section, d->key, d->defString);
    // The two path settings get their real default at reading time, because it depends on the
    // user's system. It is not written back, so an empty entry keeps following the system folder.
    // If the documents folder cannot be found, the save path stays empty.
    if (id == SET_DEFAULT_SAVE_PATH) {
        if (value.empty()) {
            std::string docs;
            if (BnGetSpecialDir(BN_CSIDL_PERSONAL, docs)) value = docs + "/Trovast";
        }
        BnPathDelBackslash(value);
    } else if (id == SET_CDINI_BACKUP_PATH) {
        if (value.empty()) BnGetWindowsDir(value);
        BnPathDelBackslash(value);
    }
    return value;
}

// Returns 1 when the profile took the value, and 0 for an unknown id or a failed write. The range
// is not looked at, so test with IsValid beforehand.
int CSettings::SetInt(int id, int value) const
{
    const SettingDescriptor* d = FindInt(id);
    if (!d) return 0;
    return Profile().WriteProfileInt(d->section, d->key, value) ? 1 : 0;
}

int CSettings::SetString(int id, const std::string& value) const
{
    const SettingDescriptor* d = FindString(id);
    if (!d) return 0;
    std::string stored = value;
    // The same trimming as in GetString, so the stored path and the one read back have the same
    // form. Storing an empty path brings the computed default back.
    if (id == SET_DEFAULT_SAVE_PATH || id == SET_CDINI_BACKUP_PATH) BnPathDelBackslash(stored);
    return Profile().WriteProfileString(d->section, d->key, stored) ? 1 : 0;
}

// An unknown id is invalid. The allowed list is tried first, then the unlimited case, then the
// range with both ends included: a fade of 750 blocks passes and 751 does not.
bool CSettings::IsValid(int id, int value) const
{
    const SettingDescriptor* d = FindInt(id);
    if (!d) return false;
    if (!d->allowed.empty()) return std::find(d->allowed.begin(), d->allowed.end(), value) != d->allowed.end();
    if (d->minValue == 0 && d->maxValue == 0) return true;
    return value >= d->minValue && value <= d->maxValue;
}
