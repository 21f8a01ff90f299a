#pragma once
// The encoder-backed writer and its two adapters: modules with the
// Blade-style stream interface (BLADE, LAME, VORBIS) and the GOGO module.
#include <trvencode/CoverArt.h>
#include <trvencode/EncodeProgressDlg.h>
#include <trvencode/EncoderModule.h>
#include <trvencode/EncoderTagInfo.h>

#include <trvenc/BladeApi.h>
#include <trvenc/GogoApi.h>

#include <cstdint>
#include <string>
#include <vector>

struct TOC;

enum : std::uint8_t {
    ENCODER_BLADE = 1,
    ENCODER_LAME = 2,
    ENCODER_GOGO = 3,
    ENCODER_VORBIS = 4,
    ENCODER_FLAC = 5,
    ENCODER_OPUS = 6,
};

/// The settings of the lossless encoder (section "Options\\File").
constexpr int kFlacLevelDefault = 5;  // "FlacLevel", 0-8
constexpr int kFlacPadding = 8192;    // bytes kept free after the tags for later edits

/// The document whose title a conversion resets (the program's active document).
class IConvertDocument {
public:
    virtual ~IConvertDocument() = default;
    virtual void SetTitle(const std::string& title) = 0;
};

/// The load error text of an encoder (1-6), without the legal lines.
std::string EncoderLoadErrorText(int encoder);

class CBladeEncoder {
public:
    explicit CBladeEncoder(EncoderTagInfo& tags) : m_tags(tags) {}
    ~CBladeEncoder();
    CBladeEncoder(const CBladeEncoder&) = delete;
    CBladeEncoder& operator=(const CBladeEncoder&) = delete;

    /// 0 loaded; -1 no module; -2 a function is missing.
    int Load(int encoder);
    void Free();
    void SetBitrate(unsigned bitrate, int sampleRate)
    {
        m_bitrate = bitrate;
        m_sampleRate = sampleRate;
    }
    /// FLAC and Opus: the comments ("KEY=VALUE") the stream carries.
    void SetComments(std::vector<std::string> comments) { m_comments = std::move(comments); }
    /// FLAC, Opus and Vorbis: the picture comment ("METADATA_BLOCK_PICTURE=…"), empty for none.
    void SetPictureComment(std::string comment) { m_picture = std::move(comment); }
    /// FLAC: compression level (0-8) and whether every frame is decoded again and compared.
    void SetLossless(int level, bool verify)
    {
        m_level = level;
        m_verify = verify;
    }
    /// Sample frames the next stream will hold (0: unknown); FLAC lays out its seek table by it.
    void SetExpectedFrames(std::uint64_t frames) { m_expectedFrames = frames; }
    /// Fills the configuration record (the comment texts live in `comment`).
    void BuildConfig(BE_CONFIG& config, std::vector<char>& comment) const;
    /// Opens the stream and allocates the output buffer.
    bool InitStream();
    /// Encodes `samples` 16-bit samples and writes the output to `fd`.
    bool EncodeChunk(const std::int16_t* data, std::uint32_t samples, int fd);
    /// Flushes the encoder, writes the rest, lets the module complete the file
    /// at `path` when it can, closes the stream, frees the buffer.
    bool FinishStream(int fd, const std::string& path);
    /// Closes a stream (after a failure) and frees the buffer.
    void AbortStream();
    /// Encodes `dataSize` bytes of 16-bit samples from `src` into `dst`.
    int ConvertFile(int src, std::uint64_t dataSize, int dst, const std::string& srcPath, const std::string& dstPath);

    std::uint32_t SamplesPerChunk() const { return m_samplesPerChunk; }
    const std::string& ErrorText() const { return m_error; }
    const std::string& FullName() const { return m_fullName; }
    const std::string& Version() const { return m_version; }
    const BE_VERSION& VersionRecord() const { return m_versionRecord; }
    double Elapsed() const { return m_elapsed; }
    CEncodeProgressDlg& Progress() { return m_progress; }

private:
    EncoderTagInfo& m_tags;
    std::string m_error;
    CEncoderModule m_module;
    BEINITSTREAM m_init = nullptr;
    BEENCODECHUNK m_encode = nullptr;
    BEDEINITSTREAM m_deinit = nullptr;
    BECLOSESTREAM m_close = nullptr;
    BEVERSION m_versionFn = nullptr;
    BEWRITEINFOTAG m_infoTag = nullptr;  // optional
    BE_VERSION m_versionRecord{};
    HBE_STREAM m_stream = 0;
    bool m_streamOpen = false;
    std::uint32_t m_samplesPerChunk = 0;
    std::uint32_t m_outSize = 0;
    std::vector<std::uint8_t> m_out;
    std::string m_fullName;
    std::string m_version;
    int m_encoder = 0;
    unsigned m_bitrate = 192;
    int m_sampleRate = 44100;
    std::vector<std::string> m_comments;
    std::string m_picture;
    int m_level = kFlacLevelDefault;
    bool m_verify = true;
    std::uint64_t m_expectedFrames = 0;
    double m_elapsed = 0;
    CEncodeProgressDlg m_progress;
};

class CGogoEncoder {
public:
    CGogoEncoder() = default;
    ~CGogoEncoder();
    CGogoEncoder(const CGogoEncoder&) = delete;
    CGogoEncoder& operator=(const CGogoEncoder&) = delete;

    int Load();
    void Free();
    void SetBitrate(unsigned bitrate, int sampleRate)
    {
        m_bitrate = bitrate;
        m_sampleRate = sampleRate;
    }
    bool OpenStream(const std::string& path);
    /// Encodes every whole frame of `buffer`; returns the bytes consumed.
    bool ProcessFrames(const std::uint8_t* buffer, std::size_t bytes, std::size_t* consumed);
    /// Encodes the rest (padded to one frame) and ends the coder.
    bool CloseStream(const std::uint8_t* buffer, std::size_t bytes);
    int ConvertFile(const std::string& src, const std::string& dst);

    std::size_t FrameBytes() const { return m_frameBytes; }
    const std::string& ErrorText() const { return m_error; }
    const std::string& FullName() const { return m_fullName; }
    const std::string& Version() const { return m_version; }
    double Elapsed() const { return m_elapsed; }
    CEncodeProgressDlg& Progress() { return m_progress; }

private:
    void CommonSettings();

    std::string m_error;
    CEncoderModule m_module;
    MPGE_INITIALIZEWORK m_initializeWork = nullptr;
    MPGE_SETCONFIGURE m_setConfigure = nullptr;
    MPGE_GETCONFIGURE m_getConfigure = nullptr;
    MPGE_DETECTCONFIGURE m_detectConfigure = nullptr;
    MPGE_PROCESSFRAME m_processFrame = nullptr;
    MPGE_CLOSECODER m_closeCoder = nullptr;
    MPGE_ENDCODER m_endCoder = nullptr;
    MPGE_GETVERSION m_getVersion = nullptr;
    std::string m_fullName;
    std::string m_version;
    unsigned m_bitrate = 192;
    int m_sampleRate = 44100;
    std::size_t m_frameBytes = 0;
    char m_outPath[4096] = {};
    double m_elapsed = 0;
    CEncodeProgressDlg m_progress;
};

class CSaveMp3 {
public:
    CSaveMp3();
    ~CSaveMp3();
    CSaveMp3(const CSaveMp3&) = delete;
    CSaveMp3& operator=(const CSaveMp3&) = delete;

    bool SetEncoder(int encoder, bool showMessage);
    /// The file name of the module an encoder number loads ("lame_enc.so", …).
    static std::string ModuleName(int encoder);
    /// The names of the encoders whose modules load ("LAME", "VORBIS", …).
    static std::vector<std::string> InstalledEncoders();
    /// "The BLADE encoder needs the module bladeenc.so, which is not installed.
    /// Installed encoders: LAME, VORBIS." (or "none").
    static std::string MissingModuleText(int encoder);
    void SetBitrate(unsigned bitrate, int sampleRate);
    void SetTagInfo(const TOC& toc, int trackIndex);
    /// The front cover every following file embeds (null: none); the image
    /// must outlive the files' writing.
    void SetCover(const CoverImage* cover);
    /// Sample frames the next stream will hold (0: unknown).
    void SetExpectedFrames(std::uint64_t frames) { m_blade.SetExpectedFrames(frames); }
    /// The encoded file must be new (no existing file or link under its name):
    /// for part files in folders other users may write to. A module that
    /// opens its own files (GOGO) is beyond this.
    void SetCreateNew(bool createNew) { m_createNew = createNew; }
    bool OpenStream(const std::string& path, std::size_t maxBytes, unsigned bitrate);
    bool WriteSamples(const void* buffer, std::size_t bytes);
    bool CloseStream();
    void AddTags(const std::string& path);
    void DeleteOutput();
    /// 0 success; otherwise non-zero and the error text is set. An empty
    /// source path asks the user for the files.
    int ConvertWav(IConvertDocument* document, const std::string& source, const std::string& destination,
                   bool showMessages);

    const std::string& ErrorText() const { return m_error; }
    const std::string& EncoderName() const { return m_name; }
    const std::string& FullName() const { return m_fullName; }
    const std::string& Version() const { return m_version; }
    const std::string& Extension() const { return m_extension; }
    /// The full name when a version is known, else the name.
    std::string EncoderText() const { return m_version.empty() ? m_name : m_fullName; }
    int Encoder() const { return m_encoder; }
    unsigned Bitrate() const { return m_bitrate; }
    int SampleRate() const { return m_sampleRate; }
    double Elapsed() const { return m_elapsed; }
    const std::string& OutputPath() const { return m_outputPath; }
    EncoderTagInfo& TagInfo() { return m_tags; }
    CBladeEncoder& Blade() { return m_blade; }
    CGogoEncoder& Gogo() { return m_gogo; }
    /// The last message a conversion built (shown or not).
    const std::string& LastMessage() const { return m_lastMessage; }

private:
    int ConvertFiles(IConvertDocument* document, const std::vector<std::string>& sources,
                     const std::vector<std::string>& destinations, bool showMessages);
    int ConvertOne(const std::string& source, const std::string& destination, bool* began);
    void CloseHandles();
    void ApplyLosslessSettings();

    std::string m_error;
    std::string m_name = "LAME";
    std::string m_fullName;
    std::string m_version;
    std::string m_extension = "MP3";
    bool m_createNew = false;
    std::uint8_t m_encoder = ENCODER_LAME;
    std::uint16_t m_bitrate = 192;
    int m_sampleRate = 44100;
    double m_elapsed = 0;
    std::string m_outputPath;
    int m_src = -1;
    int m_dst = -1;
    std::uint64_t m_srcDataSize = 0;
    std::vector<std::int16_t> m_samples;
    std::size_t m_buffered = 0;
    bool m_open = false;
    bool m_streamFailed = false;
    bool m_askOverwrite = true;
    EncoderTagInfo m_tags{};
    const CoverImage* m_cover = nullptr;
    CBladeEncoder m_blade;
    CGogoEncoder m_gogo;
    std::string m_lastMessage;
};

/// The conversion commands of the File menu (encoder numbers 1-6).
int ConvertWavCommand(int encoder, IConvertDocument* document);
