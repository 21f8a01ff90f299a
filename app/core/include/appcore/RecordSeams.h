#pragma once
// The small interfaces through which the program's commands reach the
// extraction run, the file system questions and the TOC list, so that the
// command sequences run (and are tested) without widgets or drives.
#include <appcore/FileNaming.h>

#include <string>
#include <vector>

/// One call of the extraction run: a range of blocks of one row into one file.
struct RecordJobRequest {
    std::string file;      // output path with extension
    int row = 0;           // row of the TOC list
    int start = 0;         // blocks, relative to the row's start
    int length = 0;        // blocks
    int mode = 0;          // 0 WAV, 1 encode while reading, 2/3 WAV then encode
    int encoder = 1;
    int bitrate = 192;
    bool startDrive = false;
    int trackNo = 0;
    int trackCount = 0;
    bool newFile = false;  // the file (and an encoded file made from it) must not exist yet: part files
};

/// Result of the extraction run that ends a multi-file run ("Cancel All").
inline constexpr int kRecordCancelAll = -2;
/// Result of a record whose selection holds no blocks (the run's error result).
inline constexpr int kRecordEmptySelection = -3;

/// The extraction run and its progress dialog.
class IRecordRunner {
public:
    virtual ~IRecordRunner() = default;
    /// Creates and shows the progress dialog.
    virtual void CreateProgress() = 0;
    virtual void DestroyProgress() = 0;
    /// Runs one job; negative is failure, kRecordCancelAll stops a run.
    virtual int Record(const RecordJobRequest& job) = 0;
};

/// Folder creation and the overwrite question.
class IAppFileOps {
public:
    virtual ~IAppFileOps() = default;
    /// Creates every missing folder of `folder`, first asking
    /// "The path do not exist:\n%s\nShould I create it?" when `ask` is
    /// non-zero; non-zero when the folder exists afterwards.
    virtual int CreatePath(const std::string& folder, int ask) = 0;
    /// 1 when the file does not exist or the user allows overwriting it.
    virtual int OverwriteExistingFile(const std::string& path) = 0;
};

/// The real file operations (the common library's, asking through the UI host).
class CAppFileOps : public IAppFileOps {
public:
    int CreatePath(const std::string& folder, int ask) override;
    int OverwriteExistingFile(const std::string& path) override;
};

/// What the commands read of one row of the TOC list.
struct TocRowInfo {
    SaveNameRow naming;
    int length = 0;    // blocks
    int listRow = -1;  // the row's number in the TOC list; -1: its position in the vector given
};

/// The list row of `rows[i]` (the commands that name track n take rows[n - 1]).
inline int ListRowOf(const std::vector<TocRowInfo>& rows, int i)
{
    const int own = i >= 0 && i < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(i)].listRow : -1;
    return own >= 0 ? own : i;
}

/// Extension of encoded files for an encoder number (4 VORBIS gives "ogg").
std::string EncodedExtension(int encoder);
