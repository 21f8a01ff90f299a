#pragma once
// The values and rules of the Options dialog: what each page shows for the
// stored settings, which controls are enabled, how the values go back into
// the table, and what the closing of the dialog hands to the view. No widget
// here; the Qt pages only show these values and apply these rules.
#include <appcore/Settings.h>

#include <string>
#include <vector>

class CLanguageFile;

/// The CD information client as the Options dialog uses it.
class IOptionsCddbClient {
public:
    virtual ~IOptionsCddbClient() = default;
    virtual std::string GetServer() const = 0;
    virtual void SetEmail(const std::string& email) = 0;
    virtual void SetServer(const std::string& server) = 0;
    virtual void SetProxy(int enable, const std::string& host, const std::string& port) = 0;
    /// Lets the user pick another server of the sites list; non-zero on success.
    virtual int ChangeServer() = 0;
};

/// The adapter over the library's client.
class CConnectCddbOptionsClient : public IOptionsCddbClient {
public:
    explicit CConnectCddbOptionsClient(CConnectCddb& client) : m_client(client) {}
    std::string GetServer() const override { return m_client.GetServer(); }
    void SetEmail(const std::string& email) override { m_client.SetEmail(email); }
    void SetServer(const std::string& server) override { m_client.SetServer(server); }
    void SetProxy(int enable, const std::string& host, const std::string& port) override
    {
        m_client.SetProxy(enable, host, port);
    }
    int ChangeServer() override { return m_client.ChangeServer(); }

private:
    CConnectCddb& m_client;
};

/// Everything the eight pages edit. List choices are kept as the chosen
/// entry's text (as the lists keep them); the speed as the stored number.
struct OptionsValues {
    // Filename page
    int filenameMode = 0;
    int confirmCreatePath = 0;
    std::string defaultSavePath, defaultSaveName, string1, string2, string3;
    // Save file page
    int saveMode = 0;
    int mp3ModeButton = 0;  // 0..2: 12108..12110
    int showSaveAs = 1, safetyWav = 1, safetyMp3 = 1;
    std::string encoderText, bitrateText;
    int addV1Tag = 1, addV2Tag = 1;
    int flacLevel = 5, flacVerify = 1;  // 12117, 12119
    int replayGain = 1;                 // 12120
    int coverEmbed = 1, coverMaxKiB = 1024;  // 12121, 12122
    // Read page
    int blocksPerRead = 27, retryOnError = 1, enableSpeed = 0, readingSpeed = 255;
    int startDrive = 0, startWaitTime = 3;
    int deleteNullStart = 1, deleteNullEnd = 1, nullThreshold = 0;
    int fadeIn = 0, fadeInBlocks = 75, fadeOut = 0, fadeOutBlocks = 75;
    int soundEnable = 1;
    std::string soundFile;
    // Play page
    int firstFrame = 750, lastFrame = 750, playAsOne = 0, digitalPlayback = 1;
    // TOC page
    int addWholeCd = 0, readIsrc = 0;
    // CD info page
    int askCddb = 0, closeDialup = 0, closeDialupAsk = 1, confirmAddNewEntry = 1, modeAsk = 2, showEdit = 0;
    std::string email, server;
    int proxy = 0;
    std::string proxyServer, proxyPort;
    int mbOrder = 0;  // 12531: CdInfoOrder as the list position
    std::string mbServer, mbContact;  // 12533, 12535
    int mbCover = 1;  // 12537: none, 500 pixels, original size
    // Misc page
    int afterRecordOpenTray = 0, afterRecordCloseProg = 0, singleInstance = 0, backupCount = 0;
    std::string backupPath;
    int lngEnable = 0;
    std::string lng;
    // Secure reading page
    int srMode = 0;                        // 12701: burst, secure, paranoia
    int srAgreeing = 2, srMaxRereads = 32;  // 12703, 12705
    int srUseC2 = 1, srDefeatCache = 1;    // 12706, 12707
    int srTrustC2 = 0;                     // 12711: a read without C2 bits needs no confirming read
    int readOffset = 0;                    // 12709: the selected drive's "ReadOffset"
    int srTestCopy = 0;                    // 12710
    int writeLog = 0;                      // 12712
    int cueLayout = 0;                     // 12714: none, one file per track, one file of the disc
    int arVerify = 2;                      // 12716: never, always, with secure or paranoia reading
    std::string arServer;                  // 12718
};

/// Which controls are enabled for a set of values.
struct OptionsEnables {
    bool mp3Controls = false;      // 12108-12110, 12112, 12114, 12115, 12116
    bool speedList = false;        // 12203
    bool waitTime = false;         // 12210, 12211
    bool soundFile = false;        // 12226, 12225
    bool closeDialupAsk = false;   // 12519
    bool proxyFields = false;      // 12510, 12511
    bool languageCheck = false;    // 12610
    bool languageList = false;     // 12611
    bool secureControls = false;   // 12702-12707: secure or paranoia reading
    bool trustC2 = false;          // 12711: secure reading with C2
    bool readOffset = false;       // 12708, 12709: a drive is selected
    bool arServer = false;         // 12717, 12718
};

/// One numeric field with its range, for the check when a page's data are taken.
struct OptionsRange {
    int controlId;
    int minValue;
    int maxValue;
};

/// The result of closing the dialog with OK.
struct OptionsCloseResult {
    int retryOnError = 1;        // the view's new copy of the retry flag
    bool languageChanged = false;  // the restart message was shown
};

class COptionsModel {
public:
    static constexpr int kPageCount = 8;

    static const std::vector<std::string>& EncoderEntries();
    static const std::vector<std::string>& BitrateEntries();
    static const std::vector<std::string>& SpeedEntries();
    /// The entries of the CD information order (12531) and cover (12537) lists, by stored value.
    static const std::vector<std::string>& CdInfoOrderEntries();
    static const std::vector<std::string>& CoverEntries();
    /// The entries of the read mode (12701), cue sheet (12714) and AccurateRip (12716) lists, by stored value.
    static const std::vector<std::string>& ReadModeEntries();
    static const std::vector<std::string>& CueLayoutEntries();
    static const std::vector<std::string>& ArVerifyEntries();
    static const std::vector<OptionsRange>& Ranges();
    /// The range of a numeric control, or nullptr.
    static const OptionsRange* RangeOf(int controlId);

    /// List position for a stored encoder number (unknown: "BLADE").
    static int EncoderIndex(int stored);
    /// Stored number for a chosen entry: 2 LAME, 3 GOGO, 4 VORBIS, 5 FLAC, 6 OPUS, 1 otherwise.
    static int EncoderFromText(const std::string& text);
    /// List position for a stored bit rate (not in the list: "128").
    static int BitrateIndex(int stored);
    /// Stored bit rate for a chosen entry's text; 192 when it reads as 0.
    static int BitrateFromText(const std::string& text);
    /// List position for a stored speed (not in the list: "Maximum").
    static int SpeedIndex(int stored);
    /// The speed of a list position (0: 255 for the drive's maximum).
    static int SpeedAt(int index);
    /// The page opened first for a stored "OptionsActiveIndex".
    static int StartPage(int stored);

    static OptionsEnables Enables(const OptionsValues& v, bool hasLanguages, bool hasDrive = false);

    COptionsModel(const CSettings& settings, const CLanguageFile* language = nullptr);

    /// The selected drive's own profile section, where its read offset lives
    /// (before Load; empty: no drive, the offset cannot be set).
    void SetDriveSection(const std::string& section) { m_driveSection = section; }
    bool HasDrive() const { return !m_driveSection.empty(); }

    /// Fills the values from the table; `retryFromView` is the view's copy.
    void Load(int retryFromView);
    OptionsValues& Values() { return m_values; }
    const OptionsValues& Values() const { return m_values; }
    const std::vector<std::string>& Languages() const { return m_languages; }
    bool HasLanguages() const { return !m_languages.empty(); }
    int StartPage() const;

    /// Picks an entry of the speed list; only this replaces the stored number.
    void ChooseSpeed(int index);

    /// The first value outside its range as its control number, or 0.
    int FirstOutOfRange() const;
    /// The framework's text for a value outside `range`.
    static std::string RangeMessage(const OptionsRange& range);

    /// "Change" (12504): hands the page's values to the client and asks it
    /// to change the server. True on success; on failure the box is shown.
    bool ChangeServer(IOptionsCddbClient& client);
    /// "Set LOCAL" (12505): asks for a server; true when one was taken.
    bool SetLocalServer(IOptionsCddbClient* client);

    /// Closing: writes the active page always and, after OK, every value.
    OptionsCloseResult Close(bool ok, int activePage, IOptionsCddbClient* client);

private:
    int Get(int id) const { return m_settings.GetInt(id); }
    const CSettings& m_settings;
    const CLanguageFile* m_language;
    OptionsValues m_values;
    std::vector<std::string> m_languages;
    std::string m_driveSection;
};

/// "Options\\Play" "DigitalPlayback": read through the sound output (1) or
/// the drive's own audio output (0).
inline constexpr const char* kDigitalPlaybackSection = "Options\\Play";
inline constexpr const char* kDigitalPlaybackKey = "DigitalPlayback";
