/*
 * Holds the working copy of the settings behind the options dialog. Load fills m_values from the
 * profile, turning stored numbers into button indexes and list texts, and Close turns them back
 * and writes them when the dialog ends with OK. In between, the view edits the values, asks
 * Enables which controls are active and FirstOutOfRange whether the numbers are acceptable. Close
 * does not check ranges itself, so that check belongs before it. The conversion helpers come in
 * pairs, and changing one side means changing the other.
 */
#include <appcore/LanguageFile.h>
#include <appcore/OptionsModel.h>
#include <bncommon/InputBox.h>
#include <bncommon/UiHost.h>

#include <algorithm>
#include <cstdlib>

namespace {
// Runs parallel to SpeedEntries: position 0 is "Maximum" and stored as 255, position 6 is "10" and
// stored as 10. Both lists must keep the same order and the same twelve entries.
const int kSpeedValues[] = {255, 1, 2, 4, 6, 8, 10, 12, 16, 20, 24, 32};

int ToRadio(int stored, int count, int fallback)
{
    // A stored value outside the buttons' range would leave no button
    // checked and store -1 on OK; the setting's default is shown instead.
    return stored >= 0 && stored < count ? stored : fallback;
}
// Closing the dialog writes every value; a value the profile already holds
// is left alone, so that OK does not rewrite the profile some sixty times.
void PutInt(const CSettings& s, int id, int value)
{
    // The "\x01" default can't equal the text of an integer, so a key absent from the profile
    // compares as different and gets written. An id without a descriptor also goes straight to
    // SetInt.
    const SettingDescriptor* d = s.FindInt(id);
    if (d && s.Profile().GetProfileString(d->section, d->key, "\x01") == std::to_string(value)) return;
    s.SetInt(id, value);
}

void PutString(const CSettings& s, int id, const std::string& value)
{
    // The two path settings skip the comparison and go through SetString each time; the other
    // strings are compared with the raw profile text first.
    const SettingDescriptor* d = s.FindString(id);
    if (d && id != SET_DEFAULT_SAVE_PATH && id != SET_CDINI_BACKUP_PATH &&
        s.Profile().GetProfileString(d->section, d->key, "\x01") == value)
        return;
    s.SetString(id, value);
}
}  // namespace

// The order matters: EncoderIndex picks an entry by position, and EncoderFromText maps the same
// texts back to stored numbers.
const std::vector<std::string>& COptionsModel::EncoderEntries()
{
    static const std::vector<std::string> list = {"BLADE", "LAME", "GOGO", "VORBIS", "FLAC", "OPUS"};
    return list;
}

// BitrateIndex looks up the stored number as text in this list and falls back to position 5, so
// inserting an entry before "128" shifts that fallback.
const std::vector<std::string>& COptionsModel::BitrateEntries()
{
    static const std::vector<std::string> list = {"32",  "64",  "80",  "96",  "112", "128",
                                                  "160", "192", "224", "256", "320"};
    return list;
}

const std::vector<std::string>& COptionsModel::CdInfoOrderEntries()
{
    static const std::vector<std::string> entries{"MusicBrainz, then CDDB", "CDDB, then MusicBrainz",
                                                  "MusicBrainz only", "CDDB only"};
    return entries;
}

const std::vector<std::string>& COptionsModel::CoverEntries()
{
    static const std::vector<std::string> entries{"None", "500 pixels", "Original size"};
    return entries;
}

const std::vector<std::string>& COptionsModel::ReadModeEntries()
{
    static const std::vector<std::string> entries{"Burst", "Secure", "Paranoia"};
    return entries;
}

const std::vector<std::string>& COptionsModel::CueLayoutEntries()
{
    static const std::vector<std::string> entries{"None", "One file per track", "One file of the disc"};
    return entries;
}

const std::vector<std::string>& COptionsModel::ArVerifyEntries()
{
    static const std::vector<std::string> entries{"Never", "Always", "With secure or paranoia reading"};
    return entries;
}

const std::vector<std::string>& COptionsModel::SpeedEntries()
{
    static const std::vector<std::string> list = {"Maximum", "1",  "2",  "4",  "6",  "8",
                                                  "10",      "12", "16", "20", "24", "32"};
    return list;
}

// Inclusive limits, keyed by the control's id. Each id that FirstOutOfRange lists must have an
// entry here.
const std::vector<OptionsRange>& COptionsModel::Ranges()
{
    static const std::vector<OptionsRange> list = {
        {12200, 1, 27},  {12210, 1, 10},   {12207, 0, 127},  {12214, 1, 750},
        {12216, 1, 750}, {12301, 1, 7500}, {12304, 1, 7500}, {12604, 0, 5},
        {12117, 0, 8},   {12703, 2, 8},    {12705, 2, 99},   {12709, -3000, 3000},
        {12122, 1, 16384},
    };
    return list;
}

// The pointer refers to the static list and stays valid for the whole run; an id without limits
// gives null.
const OptionsRange* COptionsModel::RangeOf(int controlId)
{
    for (const OptionsRange& r : Ranges())
        if (r.controlId == controlId) return &r;
    return nullptr;
}

// Stored encoder numbers start at 1 and list positions at 0, so 6 becomes 5, "OPUS". Stored 1 and
// anything outside 2 to 6 become 0, "BLADE".
int COptionsModel::EncoderIndex(int stored) { return stored >= 2 && stored <= 6 ? stored - 1 : 0; }

// The reverse of EncoderIndex, by text: "FLAC" gives 5. An unknown text gives 1, so an
// out-of-range stored number, shown as "BLADE", is saved as 1 on OK.
int COptionsModel::EncoderFromText(const std::string& text)
{
    if (text == "LAME") return 2;
    if (text == "GOGO") return 3;
    if (text == "VORBIS") return 4;
    if (text == "FLAC") return 5;
    if (text == "OPUS") return 6;
    return 1;
}

// A stored bitrate that is not in the list, such as 100, shows as "128", and 128 is then what OK
// writes.
int COptionsModel::BitrateIndex(int stored)
{
    const auto& list = BitrateEntries();
    for (size_t i = 0; i < list.size(); ++i)
        if (std::to_string(stored) == list[i]) return static_cast<int>(i);
    return 5;  // "128"
}

// Text that doesn't start with a number, an empty one included, makes atoi return 0 and is taken
// as 192.
int COptionsModel::BitrateFromText(const std::string& text)
{
    const int value = std::atoi(text.c_str());
    return value == 0 ? 192 : value;
}

// An unlisted speed is shown as "Maximum". Load keeps the stored number itself, so it changes only
// once ChooseSpeed is called.
int COptionsModel::SpeedIndex(int stored)
{
    for (int i = 0; i < 12; ++i)
        if (kSpeedValues[i] == stored) return i;
    return 0;
}

// An index outside the list, such as -1 for no selection, gives 255, the value of "Maximum".
int COptionsModel::SpeedAt(int index) { return index >= 0 && index < 12 ? kSpeedValues[index] : 255; }

// A remembered page that no longer exists opens the first page instead.
int COptionsModel::StartPage(int stored) { return stored >= 0 && stored < kPageCount ? stored : 0; }

// Depends only on its arguments, so it can be called again after each change of a value. Some
// controls need two conditions: the language list needs both available languages and the option
// switched on, and trustC2 needs srMode to be exactly 1 as well as srUseC2.
OptionsEnables COptionsModel::Enables(const OptionsValues& v, bool hasLanguages, bool hasDrive)
{
    OptionsEnables e;
    e.mp3Controls = v.saveMode == 1;
    e.speedList = v.enableSpeed != 0;
    e.waitTime = v.startDrive != 0;
    e.soundFile = v.soundEnable != 0;
    e.closeDialupAsk = v.closeDialup != 0;
    e.proxyFields = v.proxy != 0;
    e.languageCheck = hasLanguages;
    e.languageList = hasLanguages && v.lngEnable != 0;
    e.secureControls = v.srMode != 0;
    e.trustC2 = v.srMode == 1 && v.srUseC2 != 0;
    e.readOffset = hasDrive;
    e.arServer = v.arVerify != 0;
    return e;
}

COptionsModel::COptionsModel(const CSettings& settings, const CLanguageFile* language)
    : m_settings(settings), m_language(language)
{
}

// Replaces the whole working copy, so unsaved edits are lost. The retry flag is the exception to
// reading from the settings: it comes from the caller, and Close hands it back.
void COptionsModel::Load(int retryFromView)
{
    const CSettings& s = m_settings;
    OptionsValues& v = m_values;
    v.filenameMode = ToRadio(Get(SET_FILENAME_MODE), 4, 0);
    v.confirmCreatePath = Get(SET_CONFIRM_CREATE_PATH);
    v.defaultSavePath = s.GetString(SET_DEFAULT_SAVE_PATH);
    v.defaultSaveName = s.GetString(SET_DEFAULT_SAVE_NAME);
    v.string1 = s.GetString(SET_STRING1);
    v.string2 = s.GetString(SET_STRING2);
    v.string3 = s.GetString(SET_STRING3);

    v.saveMode = ToRadio(Get(SET_SAVE_MODE), 2, 0);
    // Stored modes count from 1 and buttons from 0: 1 to 3 become 0 to 2. A stored 0 becomes -1
    // and falls back to the first button. Close adds the 1 again.
    v.mp3ModeButton = ToRadio(Get(SET_MP3_MODE) - 1, 3, 0);
    v.showSaveAs = Get(SET_SHOW_SAVE_AS_DLG);
    v.safetyWav = Get(SET_SAFETY_REQUEST_WAV_EXIST);
    v.safetyMp3 = Get(SET_SAFETY_REQUEST_MP3_EXIST);
    v.encoderText = EncoderEntries()[EncoderIndex(Get(SET_MP3_ENCODER))];
    v.bitrateText = BitrateEntries()[BitrateIndex(Get(SET_MP3_BITRATE))];
    v.addV1Tag = Get(SET_ADD_MP3_V1_TAG);
    v.flacLevel = Get(SET_FLAC_LEVEL);
    v.flacVerify = Get(SET_FLAC_VERIFY);
    v.replayGain = Get(SET_REPLAYGAIN);
    v.coverEmbed = Get(SET_COVER_EMBED);
    v.coverMaxKiB = Get(SET_COVER_MAX_KIB);
    v.addV2Tag = Get(SET_ADD_MP3_V2_TAG);

    v.blocksPerRead = Get(SET_BLOCKS_PER_READ);
    v.retryOnError = retryFromView;
    v.enableSpeed = Get(SET_ENABLE_SPEED);
    v.readingSpeed = Get(SET_READING_SPEED);
    v.startDrive = Get(SET_START_DRIVE);
    v.startWaitTime = Get(SET_START_WAIT_TIME);
    v.deleteNullStart = Get(SET_DELETE_NULL_SAMPLES_START);
    v.deleteNullEnd = Get(SET_DELETE_NULL_SAMPLES_END);
    v.nullThreshold = Get(SET_NULL_SAMPLES_THRESHOLD);
    v.fadeIn = Get(SET_FADE_IN);
    v.fadeInBlocks = Get(SET_FADE_IN_BLOCKS);
    v.fadeOut = Get(SET_FADE_OUT);
    v.fadeOutBlocks = Get(SET_FADE_OUT_BLOCKS);
    v.soundEnable = Get(SET_SOUND_ENABLE);
    v.soundFile = s.GetString(SET_SOUND_FILENAME);

    v.firstFrame = Get(SET_FIRST_FRAME);
    v.lastFrame = Get(SET_LAST_FRAME);
    v.playAsOne = Get(SET_PLAY_SELECTED_TRACKS_AS_ONE);
    // This value is read by section and key directly instead of by setting id, and counts as 1
    // when absent.
    v.digitalPlayback = s.Profile().GetProfileInt(kDigitalPlaybackSection, kDigitalPlaybackKey, 1);

    v.addWholeCd = Get(SET_ADD_WHOLE_CD_AS_TRACK);
    v.readIsrc = Get(SET_READ_ISRC);

    v.askCddb = Get(SET_ASK_CDDB);
    v.closeDialup = Get(SET_CLOSE_DIALUP);
    v.closeDialupAsk = Get(SET_CLOSE_DIALUP_ASK);
    v.confirmAddNewEntry = Get(SET_CONFIRM_ADD_NEW_ENTRY);
    v.modeAsk = ToRadio(Get(SET_MODE_ASK), 3, 2);
    v.showEdit = Get(SET_SHOW_EDIT);
    v.email = s.GetString(SET_CDDB_EMAIL);
    v.server = s.GetString(SET_CDDB_HOST);
    v.proxy = Get(SET_CDDB_PROXY);
    v.proxyServer = s.GetString(SET_CDDB_PROXY_SERVER);
    v.proxyPort = s.GetString(SET_CDDB_PROXY_PORT);
    v.mbOrder = Get(SET_CDINFO_ORDER);
    v.mbServer = s.GetString(SET_MB_SERVER);
    v.mbContact = s.GetString(SET_MB_CONTACT);
    v.mbCover = Get(SET_MB_COVER);

    v.afterRecordOpenTray = Get(SET_AFTER_RECORD_ALL_OPEN_TRAY);
    v.afterRecordCloseProg = Get(SET_AFTER_RECORD_ALL_CLOSE_PROG);
    v.singleInstance = Get(SET_SINGLE_INSTANCE);
    v.backupCount = Get(SET_CDINI_BACKUP_COUNT);
    v.backupPath = s.GetString(SET_CDINI_BACKUP_PATH);
    v.lngEnable = Get(SET_LNG_ENABLE);
    v.lng = s.GetString(SET_LNG_LNG);

    v.srMode = Get(SET_SR_MODE);
    v.srAgreeing = Get(SET_SR_AGREEING_READS);
    // The maximum may not be lower than the number of reads that must agree: with 5 agreeing and a
    // stored maximum of 3, it becomes 5. Close applies the same rule to edited values.
    v.srMaxRereads = std::max(Get(SET_SR_MAX_REREADS), v.srAgreeing);
    v.srUseC2 = Get(SET_SR_USE_C2);
    v.srTrustC2 = Get(SET_SR_TRUST_C2);
    v.srDefeatCache = Get(SET_SR_DEFEAT_CACHE);
    v.srTestCopy = Get(SET_SR_TEST_COPY);
    // The offset belongs to a drive's own profile section. Without a section it is 0; a stored
    // value is limited to the range of control 12709, so 5000 is shown as 3000.
    v.readOffset = m_driveSection.empty()
                       ? 0
                       : std::clamp(s.Profile().GetProfileInt(m_driveSection, "ReadOffset", 0), -3000, 3000);
    v.writeLog = Get(SET_RIP_LOG);
    v.cueLayout = Get(SET_CUE_LAYOUT);
    v.arVerify = Get(SET_AR_VERIFY);
    v.arServer = s.GetString(SET_AR_SERVER);

    m_languages.clear();
    if (m_language && m_language->HasLanguageFiles()) m_languages = m_language->Languages();
    // Without language files the option is switched off, whatever was stored. Otherwise a stored
    // name that is not among the files is replaced by the first one, so that the list has a valid
    // selection.
    if (m_languages.empty()) {
        v.lngEnable = 0;
    } else {
        bool found = false;
        for (const std::string& name : m_languages) found = found || name == v.lng;
        if (!found) v.lng = m_languages.front();
    }
}

int COptionsModel::StartPage() const { return StartPage(Get(SET_OPTIONS_ACTIVE_INDEX)); }

void COptionsModel::ChooseSpeed(int index) { m_values.readingSpeed = SpeedAt(index); }

// Returns the id of the first control whose value is outside its limits, or 0 when all fit. A
// flacLevel of 9 gives 12117, since its range ends at 8. The order of the array decides which
// control is reported when several are wrong.
int COptionsModel::FirstOutOfRange() const
{
    const OptionsValues& v = m_values;
    const std::pair<int, int> fields[] = {
        {12200, v.blocksPerRead}, {12210, v.startWaitTime}, {12207, v.nullThreshold},
        {12214, v.fadeInBlocks},  {12216, v.fadeOutBlocks}, {12301, v.firstFrame},
        {12304, v.lastFrame},     {12604, v.backupCount},   {12117, v.flacLevel},
        {12703, v.srAgreeing},    {12705, v.srMaxRereads},  {12709, v.readOffset},
        {12122, v.coverMaxKiB},
    };
    for (const auto& [id, value] : fields) {
        // Used without a null check, which holds because each id above also appears in Ranges.
        const OptionsRange* r = RangeOf(id);
        if (value < r->minValue || value > r->maxValue) return id;
    }
    return 0;
}

std::string COptionsModel::RangeMessage(const OptionsRange& range)
{
    return BnFormat("Please enter an integer between %d and %d.", range.minValue, range.maxValue);
}

// The client gets the values as edited, before they are saved, because its ChangeServer call is to
// work with what the dialog shows now.
bool COptionsModel::ChangeServer(IOptionsCddbClient& client)
{
    const OptionsValues& v = m_values;
    client.SetEmail(v.email);
    client.SetServer(v.server);
    client.SetProxy(v.proxy, v.proxyServer, v.proxyPort);
    if (client.ChangeServer()) {
        // The client's server name is copied back so that a later Close saves the new one instead
        // of the old.
        m_values.server = client.GetServer();
        return true;
    }
    BnMessageBox("Failed to change server", MB_OK | MB_ICONINFORMATION, "Trovast");
    return false;
}

// Cancelling or leaving the box empty changes nothing and returns false. A client is optional; if
// there is one it gets the new server at once, together with the proxy values.
bool COptionsModel::SetLocalServer(IOptionsCddbClient* client)
{
    CBnInputBox box;
    box.Init("Enter LOCAL CD Info server", BN_INPUT_TEXT);
    box.m_strValue = m_values.server;
    if (box.DoModal() != IDOK || box.m_strValue.empty()) return false;
    m_values.server = box.m_strValue;
    if (client) {
        client->SetServer(m_values.server);
        client->SetProxy(m_values.proxy, m_values.proxyServer, m_values.proxyPort);
    }
    return true;
}

// Ends the dialog in either way. On cancel only the active page is stored; on OK each value goes
// to the settings, and the result tells the caller whether the language choice changed.
OptionsCloseResult COptionsModel::Close(bool ok, int activePage, IOptionsCddbClient* client)
{
    const CSettings& s = m_settings;
    s.SetInt(SET_OPTIONS_ACTIVE_INDEX, activePage);
    OptionsCloseResult result;
    // Set before the cancel check, so the caller gets the retry flag back after a cancel too.
    result.retryOnError = m_values.retryOnError;
    if (!ok) return result;

    const OptionsValues& v = m_values;
    PutInt(s, SET_FILENAME_MODE, v.filenameMode);
    PutInt(s, SET_CONFIRM_CREATE_PATH, v.confirmCreatePath);
    std::string path = v.defaultSavePath;
    // The folder is stored with a closing slash so that a file name can be appended directly:
    // "/music" becomes "/music/". An empty path stays empty, since a lone slash would mean the
    // root folder.
    if (!path.empty() && path.back() != '/') path += '/';
    PutString(s, SET_DEFAULT_SAVE_PATH, path);
    PutString(s, SET_DEFAULT_SAVE_NAME, v.defaultSaveName);
    PutString(s, SET_STRING1, v.string1);
    PutString(s, SET_STRING2, v.string2);
    PutString(s, SET_STRING3, v.string3);

    PutInt(s, SET_SAVE_MODE, v.saveMode);
    PutInt(s, SET_MP3_MODE, v.mp3ModeButton + 1);
    PutInt(s, SET_SHOW_SAVE_AS_DLG, v.showSaveAs);
    PutInt(s, SET_SAFETY_REQUEST_WAV_EXIST, v.safetyWav);
    PutInt(s, SET_SAFETY_REQUEST_MP3_EXIST, v.safetyMp3);
    // The list texts are turned back into stored numbers here, with the fallbacks of the two
    // FromText methods.
    PutInt(s, SET_MP3_BITRATE, BitrateFromText(v.bitrateText));
    PutInt(s, SET_MP3_ENCODER, EncoderFromText(v.encoderText));
    PutInt(s, SET_ADD_MP3_V1_TAG, v.addV1Tag);
    PutInt(s, SET_FLAC_LEVEL, v.flacLevel);
    PutInt(s, SET_FLAC_VERIFY, v.flacVerify);
    PutInt(s, SET_REPLAYGAIN, v.replayGain);
    PutInt(s, SET_COVER_EMBED, v.coverEmbed);
    PutInt(s, SET_COVER_MAX_KIB, v.coverMaxKiB);
    PutInt(s, SET_ADD_MP3_V2_TAG, v.addV2Tag);

    PutInt(s, SET_BLOCKS_PER_READ, v.blocksPerRead);
    PutInt(s, SET_RETRY_ON_ERROR, v.retryOnError);
    PutInt(s, SET_ENABLE_SPEED, v.enableSpeed);
    PutInt(s, SET_READING_SPEED, v.readingSpeed);
    PutInt(s, SET_START_DRIVE, v.startDrive);
    PutInt(s, SET_START_WAIT_TIME, v.startWaitTime);
    PutInt(s, SET_DELETE_NULL_SAMPLES_START, v.deleteNullStart);
    PutInt(s, SET_DELETE_NULL_SAMPLES_END, v.deleteNullEnd);
    PutInt(s, SET_NULL_SAMPLES_THRESHOLD, v.nullThreshold);
    PutInt(s, SET_FADE_IN, v.fadeIn);
    PutInt(s, SET_FADE_IN_BLOCKS, v.fadeInBlocks);
    PutInt(s, SET_FADE_OUT, v.fadeOut);
    PutInt(s, SET_FADE_OUT_BLOCKS, v.fadeOutBlocks);
    PutInt(s, SET_SOUND_ENABLE, v.soundEnable);
    PutString(s, SET_SOUND_FILENAME, v.soundFile);

    PutInt(s, SET_FIRST_FRAME, v.firstFrame);
    PutInt(s, SET_LAST_FRAME, v.lastFrame);
    PutInt(s, SET_PLAY_SELECTED_TRACKS_AS_ONE, v.playAsOne);
    s.Profile().WriteProfileInt(kDigitalPlaybackSection, kDigitalPlaybackKey, v.digitalPlayback);

    PutInt(s, SET_ADD_WHOLE_CD_AS_TRACK, v.addWholeCd);
    PutInt(s, SET_READ_ISRC, v.readIsrc);

    PutInt(s, SET_ASK_CDDB, v.askCddb);
    PutInt(s, SET_CLOSE_DIALUP, v.closeDialup);
    PutInt(s, SET_CLOSE_DIALUP_ASK, v.closeDialupAsk);
    PutInt(s, SET_CONFIRM_ADD_NEW_ENTRY, v.confirmAddNewEntry);
    PutInt(s, SET_MODE_ASK, v.modeAsk);
    PutInt(s, SET_SHOW_EDIT, v.showEdit);
    // With a client, the e-mail, server and proxy values are handed to it instead of being written
    // here; without one they go to the settings directly. A new value of this group needs both
    // branches.
    if (client) {
        client->SetEmail(v.email);
        client->SetServer(v.server);
        client->SetProxy(v.proxy, v.proxyServer, v.proxyPort);
    } else {
        PutString(s, SET_CDDB_EMAIL, v.email);
        PutString(s, SET_CDDB_HOST, v.server);
        PutInt(s, SET_CDDB_PROXY, v.proxy);
        PutString(s, SET_CDDB_PROXY_SERVER, v.proxyServer);
        PutString(s, SET_CDDB_PROXY_PORT, v.proxyPort);
    }
    PutInt(s, SET_CDINFO_ORDER, v.mbOrder);
    PutString(s, SET_MB_SERVER, v.mbServer);
    PutString(s, SET_MB_CONTACT, v.mbContact);
    PutInt(s, SET_MB_COVER, v.mbCover);

    PutInt(s, SET_AFTER_RECORD_ALL_OPEN_TRAY, v.afterRecordOpenTray);
    PutInt(s, SET_AFTER_RECORD_ALL_CLOSE_PROG, v.afterRecordCloseProg);
    PutInt(s, SET_SINGLE_INSTANCE, v.singleInstance);
    PutInt(s, SET_CDINI_BACKUP_COUNT, v.backupCount);
    PutString(s, SET_CDINI_BACKUP_PATH, v.backupPath);
    PutInt(s, SET_LNG_ENABLE, v.lngEnable);
    PutString(s, SET_LNG_LNG, v.lng);

    PutInt(s, SET_SR_MODE, v.srMode);
    PutInt(s, SET_SR_AGREEING_READS, v.srAgreeing);
    // At least as many reads as must agree, as the read engine takes them.
    PutInt(s, SET_SR_MAX_REREADS, std::max(v.srMaxRereads, v.srAgreeing));
    PutInt(s, SET_SR_USE_C2, v.srUseC2);
    PutInt(s, SET_SR_TRUST_C2, v.srTrustC2);
    PutInt(s, SET_SR_DEFEAT_CACHE, v.srDefeatCache);
    PutInt(s, SET_SR_TEST_COPY, v.srTestCopy);
    // Written only when it differs from the stored offset. An absent key reads as 0, so an offset
    // of 0 doesn't create one.
    if (!m_driveSection.empty() &&
        s.Profile().GetProfileInt(m_driveSection, "ReadOffset", 0) != v.readOffset)
        s.Profile().WriteProfileInt(m_driveSection, "ReadOffset", v.readOffset);
    PutInt(s, SET_RIP_LOG, v.writeLog);
    PutInt(s, SET_CUE_LAYOUT, v.cueLayout);
    PutInt(s, SET_AR_VERIFY, v.arVerify);
    PutString(s, SET_AR_SERVER, v.arServer);

    // Compares the choice with the language loaded in this run, not with the stored one. Without a
    // language object nothing counts as loaded.
    const bool inUse = m_language && m_language->IsInUse();
    const std::string loaded = m_language ? m_language->GetLanguage() : std::string();
    // Switching languages on or off counts as a change, as does choosing another name while they
    // are on. Another name with the option off does not.
    if ((v.lngEnable != 0) != inUse || (v.lngEnable && v.lng != loaded)) {
        result.languageChanged = true;
        BnMessageBox("You changed the language. Please close Trovast and start it again.",
                     MB_OK | MB_ICONINFORMATION, "Trovast");
    }
    return result;
}
