/*
 * Checks CSettings against the profile it reads and writes. Each test calls ResetProfile, builds a
 * new CSettings and fills it, mostly through RegisterAll, so no test relies on values that another
 * one stored. One table holds the expected section, key and default of the plain settings, while
 * the two path settings have a test of their own because their values follow folder rules. Several
 * checks go around CSettings and use BnProfile directly, to tell what is stored from what the
 * getters make of it.
 */
#include <appcore/Settings.h>

#include "AppTestUtil.h"

#include <bncommon/WindowsDir.h>
#include <gtest/gtest.h>
#include <testsupport/TestFiles.h>


namespace {

// One expected option. defString decides the kind: a null pointer means an integer setting checked
// against defInt, and otherwise the row is a string setting and defInt is ignored.
struct Expected {
    int id;
    const char* section;
    const char* key;
    int defInt;
    const char* defString;  // nullptr: an integer setting
};

// Every key of the option table with its section and default.
const Expected kTable[] = {
    {SET_BLOCKS_PER_READ, "Options\\Read", "BlocksPerRead", 27, nullptr},
    {SET_RETRY_ON_ERROR, "Options\\Read", "RetryOnError", 1, nullptr},
    {SET_ENABLE_SPEED, "Options\\Read", "EnableSpeed", 0, nullptr},
    {SET_READING_SPEED, "Options\\Read", "ReadingSpeed", 255, nullptr},
    {SET_START_DRIVE, "Options\\Read", "StartDrive", 0, nullptr},
    {SET_START_WAIT_TIME, "Options\\Read", "StartWaitTime", 3, nullptr},
    {SET_DELETE_NULL_SAMPLES_START, "Options\\Read", "DeleteNullSamplesStart", 1, nullptr},
    {SET_DELETE_NULL_SAMPLES_END, "Options\\Read", "DeleteNullSamplesEnd", 1, nullptr},
    {SET_NULL_SAMPLES_THRESHOLD, "Options\\Read", "NullSamplesThreshold", 0, nullptr},
    {SET_FADE_IN, "Options\\Read", "FadeIn", 0, nullptr},
    {SET_FADE_IN_BLOCKS, "Options\\Read", "FadeInBlocks", 75, nullptr},
    {SET_FADE_OUT, "Options\\Read", "FadeOut", 0, nullptr},
    {SET_FADE_OUT_BLOCKS, "Options\\Read", "FadeOutBlocks", 75, nullptr},
    {SET_SOUND_ENABLE, "Options\\Read", "Sound.Enable", 1, nullptr},
    {SET_SOUND_FILENAME, "Options\\Read", "Sound.Filename", 0, ""},
    {SET_FILENAME_MODE, "Options\\Filename", "FilenameMode", 0, nullptr},
    {SET_CONFIRM_CREATE_PATH, "Options\\Filename", "ConfirmCreatePath", 0, nullptr},
    {SET_DEFAULT_SAVE_NAME, "Options\\Filename", "DefaultSaveName", 0, "Trovast"},
    {SET_COMPILED_SAVE_NAME1, "Options\\Filename", "CompiledSaveName1", 0, "%0%n"},
    {SET_STRING1, "Options\\Filename", "String1", 0, "CdArtist:"},
    {SET_STRING2, "Options\\Filename", "String2", 0, "CdTitle:"},
    {SET_STRING3, "Options\\Filename", "String3", 0, "Title:"},
    {SET_SAVE_MODE, "Options\\File", "SaveMode", 0, nullptr},
    {SET_MP3_MODE, "Options\\File", "Mp3Mode", 1, nullptr},
    {SET_SHOW_SAVE_AS_DLG, "Options\\File", "ShowSaveAsDlg", 1, nullptr},
    {SET_SAFETY_REQUEST_WAV_EXIST, "Options\\File", "SafetyRequestWAVExist", 1, nullptr},
    {SET_SAFETY_REQUEST_MP3_EXIST, "Options\\File", "SafetyRequestMP3Exist", 1, nullptr},
    {SET_MP3_BITRATE, "Options\\File", "MP3Bitrate", 192, nullptr},
    {SET_MP3_ENCODER, "Options\\File", "MP3Encoder", 2, nullptr},  // LAME, the module we ship
    {SET_ADD_MP3_V1_TAG, "Options\\File", "AddMp3V1Tag", 1, nullptr},
    {SET_ADD_MP3_V2_TAG, "Options\\File", "AddMp3V2Tag", 1, nullptr},
    {SET_FLAC_LEVEL, "Options\\File", "FlacLevel", 5, nullptr},
    {SET_FLAC_VERIFY, "Options\\File", "FlacVerify", 1, nullptr},
    {SET_REPLAYGAIN, "Options\\File", "ReplayGain", 1, nullptr},
    {SET_COVER_EMBED, "Options\\File", "CoverEmbed", 1, nullptr},
    {SET_COVER_MAX_KIB, "Options\\File", "CoverMaxKiB", 1024, nullptr},
    {SET_FIRST_FRAME, "Options\\Play", "FirstFrame", 750, nullptr},
    {SET_LAST_FRAME, "Options\\Play", "LastFrame", 750, nullptr},
    {SET_PLAY_SELECTED_TRACKS_AS_ONE, "Options\\Play", "PlaySelectedTracksAsOne", 0, nullptr},
    {SET_LOOP, "Options\\Play", "Loop", 0, nullptr},
    {SET_DIGITAL_PLAYBACK, "Options\\Play", "DigitalPlayback", 1, nullptr},
    {SET_ADD_WHOLE_CD_AS_TRACK, "Options\\Toc", "AddWholeCdAsTrack", 0, nullptr},
    {SET_READ_ISRC, "Options\\Toc", "ReadIsrc", 0, nullptr},
    {SET_ASK_CDDB, "Options\\Cddb", "AskCddb", 0, nullptr},
    {SET_CLOSE_DIALUP, "Options\\Cddb", "CloseDialup", 0, nullptr},
    {SET_CLOSE_DIALUP_ASK, "Options\\Cddb", "CloseDialupAsk", 1, nullptr},
    {SET_CONFIRM_ADD_NEW_ENTRY, "Options\\Cddb", "ConfirmAddNewEntry", 1, nullptr},
    {SET_MODE_ASK, "Options\\Cddb", "ModeAsk", 2, nullptr},
    {SET_SHOW_EDIT, "Options\\Cddb", "ShowEdit", 0, nullptr},
    {SET_CDDB_HOST, "Options\\Cddb", "Host", 0, kDefaultCddbHost},
    {SET_CDDB_EMAIL, "Options\\Cddb", "Email", 0, ""},
    {SET_CDDB_PROXY, "Options\\Cddb", "Proxy", 0, nullptr},
    {SET_CDDB_PROXY_SERVER, "Options\\Cddb", "ProxyServer", 0, ""},
    {SET_CDDB_PROXY_PORT, "Options\\Cddb", "ProxyPort", 0, ""},
    {SET_CDINFO_ORDER, "Options\\MusicBrainz", "CdInfoOrder", 0, nullptr},
    {SET_MB_SERVER, "Options\\MusicBrainz", "Server", 0, "https://musicbrainz.org"},
    {SET_MB_CONTACT, "Options\\MusicBrainz", "Contact", 0, "https://www.example.org/trovast/"},
    {SET_MB_COVER, "Options\\MusicBrainz", "Cover", 1, nullptr},
    {SET_MB_COVER_SERVER, "Options\\MusicBrainz", "CoverServer", 0, "https://coverartarchive.org"},
    {SET_AR_VERIFY, "Options\\AccurateRip", "Verify", 2, nullptr},
    {SET_AR_SERVER, "Options\\AccurateRip", "Server", 0, "http://www.accuraterip.com/accuraterip"},
    {SET_CUE_LAYOUT, "Options\\CueSheet", "Layout", 0, nullptr},
    {SET_RIP_LOG, "Options\\RipLog", "Write", 0, nullptr},
    {SET_SR_MODE, "Options\\SecureRead", "Mode", 0, nullptr},
    {SET_SR_AGREEING_READS, "Options\\SecureRead", "AgreeingReads", 2, nullptr},
    {SET_SR_MAX_REREADS, "Options\\SecureRead", "MaxRereads", 32, nullptr},
    {SET_SR_USE_C2, "Options\\SecureRead", "UseC2", 1, nullptr},
    {SET_SR_TRUST_C2, "Options\\SecureRead", "TrustC2", 0, nullptr},
    {SET_SR_DEFEAT_CACHE, "Options\\SecureRead", "DefeatCache", 1, nullptr},
    {SET_SR_TEST_COPY, "Options\\SecureRead", "TestCopy", 0, nullptr},
    {SET_AFTER_RECORD_ALL_OPEN_TRAY, "Options\\Misc", "AfterRecordAllOpenTray", 0, nullptr},
    {SET_AFTER_RECORD_ALL_CLOSE_PROG, "Options\\Misc", "AfterRecordAllCloseProg", 0, nullptr},
    {SET_SINGLE_INSTANCE, "Options\\Misc", "SingleInstance", 1, nullptr},
    {SET_CDINI_BACKUP_COUNT, "Options\\Misc", "CdiniBackup.Count", 0, nullptr},
    {SET_LNG_ENABLE, "Options\\Misc", "Lng.Enable", 0, nullptr},
    {SET_LNG_LNG, "Options\\Misc", "Lng.Lng", 0, ""},
    {SET_OPTIONS_ACTIVE_INDEX, "Options", "OptionsActiveIndex", 0, nullptr},
};

TEST(Settings, FreshProfileGivesEveryDefaultAndWritesNothing)
{
    ResetProfile();
    CSettings s;
    s.RegisterAll();
    for (const Expected& e : kTable) {
        SCOPED_TRACE(e.key);
        // The pointer, not the text behind it, chooses the lookup, so a string setting must carry
        // a non-null defString even if its default has no characters. Looking in the list of the
        // other kind would find nothing.
        const SettingDescriptor* d = e.defString ? s.FindString(e.id) : s.FindInt(e.id);
        // An ASSERT, because the next lines dereference d. It ends the test at the first missing
        // row, and the trace above names the key.
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->section, e.section);
        EXPECT_EQ(d->key, e.key);
        if (e.defString) EXPECT_EQ(s.GetString(e.id), e.defString);
        else EXPECT_EQ(s.GetInt(e.id), e.defInt);
    }
    // Two path settings are counted separately (folder rules); the rest is the table.
    EXPECT_EQ(s.IntSettings().size() + s.StringSettings().size(), std::size(kTable) + 2);
    // Stands after all the getters, so a getter that stored its default while reading would be
    // caught here.
    EXPECT_FALSE(testfiles::Exists(CBnProfile::DefaultPath()));
}

TEST(Settings, ReadsAndWritesStraightThroughTheProfile)
{
    ResetProfile();
    CSettings s;
    s.RegisterAll();
    // SetInt returns 1 when it has stored the value and 0 when it refuses the identifier, as the
    // end of this test shows.
    EXPECT_EQ(s.SetInt(SET_MP3_BITRATE, 320), 1);
    // The fallback 0 and the setting's default 192 both differ from 320, so only a value that
    // really reached the profile under this section and key passes.
    EXPECT_EQ(BnProfile().GetProfileInt("Options\\File", "MP3Bitrate", 0), 320);
    // A write by someone else is seen by the next read (no cache).
    BnProfile().WriteProfileString("Options\\Filename", "DefaultSaveName", "Disc");
    // The registered default is "Trovast". A CSettings that kept values in memory would not see
    // the write made through BnProfile.
    EXPECT_EQ(s.GetString(SET_DEFAULT_SAVE_NAME), "Disc");
    // A mistyped value reads as the default.
    BnProfile().WriteProfileString("Options\\Read", "BlocksPerRead", "many");
    // The result is the setting's own default 27, not the 0 that a plain text-to-number conversion
    // would give for "many".
    EXPECT_EQ(s.GetInt(SET_BLOCKS_PER_READ), 27);
    // Unknown identifiers read as nothing and write nothing.
    EXPECT_EQ(s.GetInt(9999), 0);
    EXPECT_EQ(s.GetString(9999), "");
    // The refusal shows in the return value alone, so a caller that drops it does not learn that
    // nothing was stored.
    EXPECT_EQ(s.SetInt(9999, 5), 0);
    EXPECT_EQ(s.SetString(SET_MP3_BITRATE, "x"), 0);  // an int id is not a string setting
}

// Covers the two settings that the table leaves out and that the first test adds as "+ 2" to its
// count.
TEST(Settings, FolderRulesOfThePathSettings)
{
    ResetProfile();
    CSettings s;
    s.RegisterAll();
    // The documents folder from the user's folder settings.
    const std::string docs = testfiles::MakeTempDir("docs");
    // Written after RegisterAll on purpose of order: the expected default below contains this new
    // folder, so the default has to be worked out later than registration. Fixing it inside
    // RegisterAll would break the next check.
    testfiles::WriteFile(BnGetConfigHome() + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + docs + "\"\n");
    EXPECT_EQ(s.GetString(SET_DEFAULT_SAVE_PATH), docs + "/Trovast");

    // The trailing slash is dropped before the value is stored, so "/music/out/" becomes
    // "/music/out". The next line proves it on the raw profile text, and the one after it through
    // the getter.
    EXPECT_EQ(s.SetString(SET_DEFAULT_SAVE_PATH, "/music/out/"), 1);
    EXPECT_EQ(BnProfile().GetProfileString("Options\\Filename", "DefaultSavePath", "?"), "/music/out");
    EXPECT_EQ(s.GetString(SET_DEFAULT_SAVE_PATH), "/music/out");
    s.SetString(SET_DEFAULT_SAVE_PATH, "");
    // The fallback "?" would come back if the key were gone, so this shows that the key stays in
    // the profile. The getter nevertheless returns the documents folder default again, which makes
    // this the way to undo a chosen folder.
    EXPECT_EQ(BnProfile().GetProfileString("Options\\Filename", "DefaultSavePath", "?"), "");
    EXPECT_EQ(s.GetString(SET_DEFAULT_SAVE_PATH), docs + "/Trovast");

    // The default of the backup folder is whatever BnGetWindowsDir gives, so the expected value is
    // fetched at run time and not written out here.
    std::string windowsDir;
    BnGetWindowsDir(windowsDir);
    EXPECT_EQ(s.GetString(SET_CDINI_BACKUP_PATH), windowsDir);
    s.SetString(SET_CDINI_BACKUP_PATH, "/backup/");
    // The slash rule holds for this path setting too: "/backup/" reads back as "/backup".
    EXPECT_EQ(s.GetString(SET_CDINI_BACKUP_PATH), "/backup");
}

TEST(Settings, RangesAndAllowedValues)
{
    ResetProfile();
    CSettings s;
    s.RegisterAll();
    // Pairs on both sides of a limit pin it down: 27 blocks per read pass and 28 fail, 750 fade
    // blocks pass and 751 fail. Reading speed and bitrate are not plain ranges from zero up: speed
    // 255 passes while 3 fails, and bitrate 128 passes while 100 fails.
    const struct {
        int id, value;
        bool ok;
    } cases[] = {
        {SET_BLOCKS_PER_READ, 0, false}, {SET_BLOCKS_PER_READ, 27, true}, {SET_BLOCKS_PER_READ, 28, false},
        {SET_READING_SPEED, 255, true},  {SET_READING_SPEED, 3, false},   {SET_MP3_BITRATE, 100, false},
        {SET_MP3_BITRATE, 128, true},    {SET_FADE_IN_BLOCKS, 750, true}, {SET_FADE_OUT_BLOCKS, 751, false},
        {SET_CDINI_BACKUP_COUNT, 6, false}, {SET_FIRST_FRAME, 7500, true}, {SET_MODE_ASK, 3, false},
    };
    // IsValid is only asked here and nothing is stored, so the cases do not affect one another and
    // their order is free. The message prints the identifier and value, since the line number is
    // the same for every case.
    for (const auto& c : cases) EXPECT_EQ(s.IsValid(c.id, c.value), c.ok) << c.id << " " << c.value;
}

TEST(Settings, LongSectionAndKeyNamesAreCut)
{
    ResetProfile();
    CSettings s;
    // Registers a setting by hand instead of calling RegisterAll, so identifier 1 belongs to this
    // test alone. Both names are 60 characters long, and each is cut to 49 as it is registered.
    s.AddInt(1, std::string(60, 's'), std::string(60, 'k'), 4);
    EXPECT_EQ(s.FindInt(1)->section.size(), 49u);
    EXPECT_EQ(s.FindInt(1)->key.size(), 49u);
    // Adding a second descriptor with a used identifier is accepted without an error but has no
    // effect on lookups.
    s.AddInt(1, "Other", "Dup", 8);  // the first descriptor with an id wins
    // Nothing is stored in the profile for either name, so the getter returns a default: 4 from
    // the first descriptor, where the second would give 8.
    EXPECT_EQ(s.GetInt(1), 4);
}

}  // namespace
