/*
 * Records one selection of a disc into a WAV or encoded file and reports how well the reading
 * went. Record checks the job and the drive, makes a test read, opens the output, then pulls the
 * audio through either a plain retry loop or the secure reader. Blocks to be kept go through one
 * write step that updates checksums and peak before passing them to the open file. Afterwards the
 * file is closed or deleted according to the result, the log and reports are filled, and some
 * modes convert the finished WAV. Reports and the shifted AccurateRip sums live in the object and
 * carry over from one Record call to the next.
 */
#include <trvextract/RecordRun.h>

#include <bncddb/AccurateRip.h>
#include <bnrecords/Toc.h>

#include <trvextract/SaveWav.h>

#include <trvencode/ReplayGain.h>
#include <trvencode/SaveMp3.h>

#include <bncommon/Clock.h>
#include <bncommon/Output.h>
#include <bncommon/Profile.h>
#include <bncommon/UiHost.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

namespace {

constexpr const char* kReadSection = "Options\\Read";

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

std::string TimeText(std::uint32_t blocks)
{
    CMSF m;
    m.SetB(blocks);
    return m.GetTimeCStr();
}

// Switches the drive back from audio mode on every way out of the run.
class AudioModeGuard {
public:
    explicit AudioModeGuard(IRecordDrive& drive) : m_drive(drive) {}
    ~AudioModeGuard() { Restore(); }
    // Disarms itself, so an early call and the destructor together switch the drive back once.
    void Restore()
    {
        if (m_armed) m_drive.SetReadMode(0);
        m_armed = false;
    }

private:
    IRecordDrive& m_drive;
    bool m_armed = true;
};

}  // namespace

// Tells the errors that a retry cannot cure. Sense data of all zeros counts as final too, as it
// gives no cause to hope for a better answer.
bool CRecordRun::IsFinalReadError(const RecordReadError& e)
{
    if (e.responseCode == 0 && e.senseKey == 0 && e.asc == 0 && e.ascq == 0) return true;
    // The mask drops the top bit, which is not part of the code: 0xF0 and 0x70 both match. Sense
    // key 5 is an illegal request.
    if ((e.responseCode & 0x7F) == 0x70 && e.senseKey == 5) {
        if (e.asc == 0x20 && e.ascq == 0x00) return true;  // invalid command
        if (e.asc == 0x64 && e.ascq == 0x00) return true;  // illegal mode for this track
    }
    return false;
}

void CRecordRun::Trace(const std::string& line)
{
    if (m_trace) m_trace->WriteLine(line);
}

// Lists the table-of-contents indexes (from 0) of the audio tracks. The optional vectors are
// appended to in the same order, so they should come in empty. Both hold stereo frames, 588 per
// block, with starts counted from absolute block 150: a track at block 300 starts at 150 * 588 =
// 88200.
std::vector<int> ArAudioTracks(const TOC& toc, std::vector<std::int64_t>* starts, std::vector<std::uint64_t>* samples)
{
    std::vector<int> index;
    for (int i = 0; i < toc.byTracks && i < 99; ++i) {
        if (!toc.track[i].bAudio) continue;
        index.push_back(i);
        if (starts) starts->push_back((static_cast<std::int64_t>(toc.track[i].msfStart.GetB()) - 150) * 588);
        if (samples) samples->push_back(static_cast<std::uint64_t>(toc.track[i].msfLength.GetB()) * 588);
    }
    return index;
}

CRecordRun::CRecordRun(IRecordDrive& drive, COutput* trace) : m_drive(drive), m_trace(trace) {}

CRecordRun::~CRecordRun() = default;

// Returns the number of failed reads of the plain loop when the recording was kept, otherwise a
// RECORD_ code or the cancel code. A conversion that fails afterwards is logged but does not
// change the return value.
int CRecordRun::Record(const RecordJob& job)
{
    const CBnProfile& profile = BnProfile();
    // 0 would never advance and more than 27 would overrun the buffer.
    const int blocksPerRead = Clamp(profile.GetProfileInt(kReadSection, "BlocksPerRead", 27), 1, 27);
    const bool retryOnError = profile.GetProfileInt(kReadSection, "RetryOnError", 1) != 0;
    // Mode 1 encodes while reading. The other modes write a WAV file first; 2 and 3 convert it at
    // the end, and 3 then deletes it.
    const bool wavOutput = job.byMode != 1;
    CSaveWav wav(ReadWavTrimSettings());
    wav.SetCreateNew(job.bNewFile);
    CSaveMp3 encoder;
    encoder.SetCreateNew(job.bNewFile);
    const std::string& name = job.strRowName;
    // Settings given to the object take precedence over the profile and the drive's own section.
    const SecureReadSettings secure =
        m_secureSet ? m_secure : SecureReadSettings::FromProfile(profile, m_drive.ProfileSection());
    m_report = TrackReadReport();
    m_report.mode = secure.mode;
    // The plain loop knows neither read offset nor test pass, so either of them sends even burst
    // mode through the secure reader.
    const bool useEngine = secure.mode != SecureReadMode::Burst || secure.offset != 0 || secure.testCopy;

    // An empty selection would make a file of a header only and pass for a
    // recording: refuse it before anything is created.
    if (job.nLength <= 0) {
        Trace(BnFormat("%s: Can't record, the record selection holds no blocks", name.c_str()));
        return RECORD_ERROR;
    }

    int status = m_drive.TestUnitReady();
    if (status != 1) {
        m_drive.ShowScsiError(status, "TrvView", "OnButtonRecord", "TestUnitReady");
        return RECORD_ERROR;
    }
    if (profile.GetProfileInt(kReadSection, "EnableSpeed", 0))
        m_drive.SetCDSpeed(static_cast<std::uint8_t>(profile.GetProfileInt(kReadSection, "ReadingSpeed", 255)));

    status = m_drive.SetReadMode(1);
    // Set up before the status is looked at, so the drive is switched back even when entering
    // audio mode failed. That failure is only shown; the test read below decides whether the run
    // goes on.
    AudioModeGuard audioMode(m_drive);
    if (status != 1) m_drive.ShowScsiError(status, "TrvView", "Record", "Set Sector Size");

    std::vector<std::uint8_t> buffer(kBufferBytes);
    const std::uint32_t start = job.nStart > 0 ? static_cast<std::uint32_t>(job.nStart) : 0;
    const std::uint32_t length = job.nLength > 0 ? static_cast<std::uint32_t>(job.nLength) : 0;
    // Row starts are absolute addresses, in which block 150 is LBA 0: a row at 150 with a
    // selection from 75 reads from LBA 75.
    std::uint32_t lba = job.dwRowStart + start - 150;
    // One block is read before any output is opened, so a drive or disc that cannot deliver audio
    // leaves an existing file of that name untouched. The loop reads this block again.
    status = m_drive.ReadCD(lba, 1, buffer.data(), 2352);
    if (status != 1) {
        m_drive.ShowScsiError(status, "TrvView", "Record", "ReadCD (check Read command)");
        Trace(BnFormat("%s: Can't record, ReadCD command returns with error %i", name.c_str(), status));
        return RECORD_TEST_READ_FAILED;
    }

    if (wavOutput) {
        if (wav.Open(job.strFile, static_cast<int>(length)) != 0) {
            wav.Remove();
            Trace(BnFormat("Skipping record %s, can't create WAV-file", name.c_str()));
            return RECORD_CANT_CREATE_WAV;
        }
    } else {
        if (!encoder.SetEncoder(job.byEncoder, false)) {
            Trace(BnFormat("Skipping record %s, can't load encoder: %s", name.c_str(), encoder.ErrorText().c_str()));
            return RECORD_ENCODER_OPEN;
        }
        encoder.SetBitrate(static_cast<unsigned>(job.nBitrate), 44100);
        if (job.pToc) encoder.SetTagInfo(*job.pToc, job.nTrackIndex);
        encoder.SetCover(job.pCover);
        encoder.SetExpectedFrames(static_cast<std::uint64_t>(length) * 588);  // 588 stereo frames per block
        if (!encoder.OpenStream(job.strFile, static_cast<std::size_t>(blocksPerRead) * 2352,
                                static_cast<unsigned>(job.nBitrate))) {
            Trace(BnFormat("Skipping record %s, can't initialize append: %s", name.c_str(),
                           encoder.ErrorText().c_str()));
            return RECORD_ENCODER_OPEN;
        }
    }

    Trace(BnFormat("%s: record from %s, length: %s (%i blocks)", name.c_str(), TimeText(start).c_str(),
                   TimeText(length).c_str(), static_cast<int>(length)));
    // Stands in when the job brings no dialog, so the code below can report progress without
    // checking for one.
    CRecordProgressDlg fallbackProgress;
    CRecordProgressDlg& progress = job.pProgress ? *job.pProgress : fallbackProgress;
    CMSF startMsf;
    startMsf.SetB(start);
    // Init adds the 150 back when it works out the absolute times.
    progress.Init(startMsf, length, job.dwRowStart - 150, job.strFile, name, job.nTrackNo, job.nTrackCount);
    if (!wavOutput)
        progress.SetEncoderInfo(encoder.Extension(), job.nBitrate, encoder.EncoderText());

    // The wait comes before progress.Start, so it does not count as reading time. A virtual drive
    // has nothing to spin up.
    if (job.bStartDrive && !m_drive.IsVirtual()) {
        const int wait = Clamp(profile.GetProfileInt(kReadSection, "StartWaitTime", 3), 1, 10);
        progress.SetStatusText(BnFormat("Wait %i sec to spin up CDROM.", wait));
        BnClock().SleepMs(static_cast<unsigned>(wait) * 1000);
        progress.SetStatusText("");
    }

    progress.Start();
    // 0 after a good WAV write, 1 after a good encoder write; both keep the loops going and any
    // other value ends them.
    int result = 0;
    std::uint32_t pos = start;
    const std::uint32_t end = start + length;
    // consecutive goes back to 0 after a good read and limits the retries; failures only grows and
    // is what the log and the return value give.
    int consecutive = 0;
    int failures = 0;
    RecordReadError sense;
    std::uint32_t crc = 0;
    int peak = 0;
    // AccurateRip's checksums, as the audio goes by, when the row is one
    // whole audio track: the database keeps them per track.
    std::unique_ptr<bncddb::ArTrackChecksum> arSum;
    if (job.pToc && job.nTrackIndex >= 0 && job.nTrackIndex < job.pToc->byTracks && job.nTrackIndex < 99) {
        const TOC& toc = *job.pToc;
        const int t = job.nTrackIndex;
        // The row has to match the track in start and length and be selected from its beginning,
        // as a checksum over part of a track could not be found in the database.
        if (toc.track[t].bAudio && start == 0 && job.dwRowStart == toc.track[t].msfStart.GetB() &&
            length == toc.track[t].msfLength.GetB()) {
            // First and last are judged among the audio tracks alone: with a data track at the end
            // of the disc, the audio track before it still counts as last. AccurateRip leaves out
            // some samples at these two outer edges.
            bool first = true, last = true;
            for (int i = 0; i < toc.byTracks && i < 99; ++i) {
                if (!toc.track[i].bAudio) continue;
                if (i < t) first = false;
                if (i > t) last = false;
            }
            arSum = std::make_unique<bncddb::ArTrackChecksum>(static_cast<std::uint64_t>(length) * 588, first, last);
        }
    }
    // Every row of the disc feeds the checksums at the shifts of a pressing
    // offset; a run over another disc starts them again.
    if (job.pToc) {
        std::vector<std::int64_t> starts;
        std::vector<std::uint64_t> samples;
        std::vector<int> tracks = ArAudioTracks(*job.pToc, &starts, &samples);
        // The sums are kept while the audio tracks and their starts stay the same, so the rows of
        // one disc, recorded by separate calls, add up in one object.
        if (!m_shifted || tracks != m_shiftedTracks || starts != m_shiftedStarts) {
            m_shifted.reset();
            m_shiftedTracks = tracks;
            m_shiftedStarts = starts;
            if (!tracks.empty()) {
                std::vector<bncddb::ArShiftedSums::Track> layout;
                for (std::size_t i = 0; i < tracks.size(); ++i)
                    layout.push_back({starts[i], samples[i], i == 0, i + 1 == tracks.size()});
                m_shifted = std::make_unique<bncddb::ArShiftedSums>(std::move(layout));
            }
        }
    }
    // The disc position of the next stereo frame, from LBA 0. It moves on by bytes / 4: a read of
    // 27 blocks is 63504 bytes, or 15876 frames.
    std::int64_t streamAt = (static_cast<std::int64_t>(job.dwRowStart) - 150 + start) * 588;
    bncddb::ArShiftedSums* const shifted = job.pToc ? m_shifted.get() : nullptr;
    // Takes the audio as it was read, before the WAV writer drops silence or fades, so trim
    // settings do not alter the checksums or the peak.
    auto account = [&](const std::uint8_t* data, std::size_t bytes) {
        crc = Crc32(crc, data, bytes);
        if (arSum) arSum->Add(data, bytes);
        if (shifted) shifted->Add(streamAt, data, bytes);
        streamAt += static_cast<std::int64_t>(bytes / 4);
        if (job.pGain) job.pGain->Add(data, bytes);
        for (std::size_t i = 0; i + 1 < bytes; i += 2) {
            // Samples are little-endian. The magnitude is formed as an int, so bytes 00 80 give
            // -32768 and a peak of 32768, which 16 bits could not hold.
            const int v = static_cast<std::int16_t>(data[i] | data[i + 1] << 8);
            peak = std::max(peak, v < 0 ? -v : v);
        }
    };
    // The one way into the output for both read paths. The test pass does not use it, so no block
    // is counted twice.
    auto write = [&](const std::uint8_t* data, std::size_t bytes) {
        account(data, bytes);
        if (!wavOutput) return encoder.WriteSamples(data, bytes) ? 1 : RECORD_ENCODER_ERROR;
        return wav.Write(data, bytes) == 0 ? 0 : RECORD_ERROR;
    };
    if (!useEngine) {
        while ((result == 0 || result == 1) && pos < end) {
            // The last read takes what is left: 100 blocks at 27 per read go as 27, 27, 27 and 19.
            const std::uint32_t n = end - pos < static_cast<std::uint32_t>(blocksPerRead)
                                        ? end - pos
                                        : static_cast<std::uint32_t>(blocksPerRead);
            status = m_drive.ReadCD(lba, n, buffer.data(), 2352);
            if (status == 1) {
                consecutive = 0;
                result = write(buffer.data(), static_cast<std::size_t>(n) * 2352);
                progress.Update(pos - start);
                pos += n;
                lba += n;
            } else {
                // Fetched before any other command goes to the drive, since a later command may
                // replace the sense data.
                sense = m_drive.GetScsiError();
                ++consecutive;
                ++failures;
                // Four failures in a row are retried and the fifth ends the run. pos and lba have
                // not moved, so the retry reads the same blocks.
                if (consecutive < 5 && retryOnError && !IsFinalReadError(sense)) {
                    progress.ShowReadError(sense, consecutive);
                    // Leaving and re-entering audio mode, then pausing six seconds, gives the
                    // drive a fresh start before the next try.
                    m_drive.SetReadMode(0);
                    m_drive.SetReadMode(1);
                    BnClock().SleepMs(6000);
                } else {
                    m_drive.ShowScsiError(status, "TrvView", "Record", "Read CD-ROM");
                    result = RECORD_ERROR;
                }
            }
            // After a good read consecutive is 0, which clears an error message still on display.
            progress.ShowReadError(sense, consecutive);
            const int cancel = progress.CheckCancel();
            if (cancel != 0) result = cancel;
        }
    } else {
        // Window by window through the secure reader; with test & copy the
        // whole selection is read once for its CRC before the copy.
        CSecureReader reader(m_drive, secure, m_drive.ReportsC2(), m_drive.CacheKiB());
        std::vector<std::uint8_t> window(static_cast<std::size_t>(reader.WindowBlocks()) * 2352);
        const int firstLba = static_cast<int>(job.dwRowStart + start) - 150;
        // Reads the whole selection once, starting over at its first block. The test pass only
        // builds testCrc; the copy pass writes. Both share result, so a cancel or a failed read in
        // the first also stops the second.
        auto pass = [&](bool copy) {
            pos = start;
            while ((result == 0 || result == 1) && pos < end) {
                const std::uint32_t n = std::min<std::uint32_t>(end - pos, static_cast<std::uint32_t>(reader.WindowBlocks()));
                status = reader.Read(firstLba + static_cast<int>(pos - start), static_cast<int>(n), window.data());
                if (status != 1) {
                    m_drive.ShowScsiError(status, "TrvView", "Record", "Read CD-ROM");
                    result = RECORD_ERROR;
                    break;
                }
                const std::size_t bytes = static_cast<std::size_t>(n) * 2352;
                if (copy) result = write(window.data(), bytes);
                else m_report.testCrc = Crc32(m_report.testCrc, window.data(), bytes);
                pos += n;
                progress.Update(pos - start);
                progress.SetSecureText(BnFormat("%s%s, %lld re-reads, %zu suspicious", copy ? "" : "test, ",
                                                SecureReadModeName(secure.mode), reader.ReReads(),
                                                reader.Suspicious().size()));
                const int cancel = progress.CheckCancel();
                if (cancel != 0) result = cancel;
            }
        };
        if (secure.testCopy) {
            pass(false);
            m_report.tested = true;
            // Re-reads and suspicious places of the test pass are dropped; the report describes
            // the pass that made the file.
            reader.ResetCounts();
        }
        if (result == 0 || result == 1) pass(true);
        m_report.reReads = reader.ReReads();
        // The reader gives disc positions and the report wants them from the start of the row,
        // even if the selection begins later. With a row at 300 the base is 88200, so disc samples
        // 88788 to 89376 become 588 to 1176. A position before the row becomes 0.
        const std::uint64_t base = static_cast<std::uint64_t>(job.dwRowStart - 150) * 588;
        for (SuspiciousRange r : reader.Suspicious()) {
            r.first -= std::min(r.first, base);
            r.end -= std::min(r.end, base);
            m_report.suspicious.push_back(r);
        }
    }
    m_report.copyCrc = crc;
    m_report.peak = peak;
    // A row that is not one whole track has no arSum, and a run cut short does not complete it;
    // arValid then stays false.
    if (arSum && arSum->Complete()) {
        m_report.arValid = true;
        m_report.arEntry = job.nTrackIndex;
        m_report.arV1 = arSum->V1();
        m_report.arV2 = arSum->V2();
        m_report.arHasFrame450 = arSum->HasFrame450();
        m_report.arFrame450 = arSum->Frame450();
    }
    // No reads follow, so the drive is released before the file is finished, not when Record
    // returns.
    audioMode.Restore();

    // Taken before closing, so trimming, fading and finishing the file do not count towards the
    // speed.
    const double elapsed = progress.ElapsedSeconds();
    // Over the whole run and to the millisecond: the dialog's own figure only
    // moves on whole seconds and stays 0 for a run shorter than one.
    const double speed = progress.AverageSpeed(pos - start);
    if (wavOutput) {
        // A failed or cancelled run leaves no partial file behind, and neither does a WAV file
        // that cannot be finished.
        if (result < 0) {
            wav.Remove();
        } else if (wav.Close() != 0) {
            wav.Remove();
            Trace(BnFormat(" Can't finish the WAV-file %s, the file was deleted", job.strFile.c_str()));
            result = RECORD_ERROR;
        }
    } else {
        // The stream is closed whatever the result, so that the file is no longer being written
        // when it is deleted or tagged.
        const bool closed = encoder.CloseStream();
        if (result < 0) {
            encoder.DeleteOutput();
        } else if (!closed) {
            encoder.DeleteOutput();
            result = RECORD_ENCODER_CLOSE;
        } else {
            result = 1;
            encoder.AddTags(encoder.OutputPath());
        }
    }

    const std::string type = encoder.Extension();
    switch (result) {
    case 0:
        if (failures)
            Trace(BnFormat("*** Please check the recorded WAVE file 'cause I detected %i possible reading error(s) "
                           "(which may be corrected automatically).",
                           failures));
        Trace(BnFormat("Record successfully in %1.0f s, speed: %4.1f KBytes/s", elapsed, speed));
        break;
    case 1:
        if (failures)
            Trace(BnFormat("*** Please check the recorded %s file 'cause I detected %i possible reading error(s) "
                           "(which may be corrected automatically).",
                           type.c_str(), failures));
        Trace(BnFormat("Reading and %s encoding (%s, %s) successfully in %1.0f s, speed: %4.1f KBytes/s",
                       type.c_str(), encoder.EncoderName().c_str(), encoder.Version().c_str(), elapsed, speed));
        break;
    case RECORD_CANCEL: Trace("Record stopped because Cancel-button pressed"); break;
    case RECORD_CANCEL_ALL: Trace("Record stopped because Cancel All-button pressed"); break;
    case RECORD_ERROR: Trace("Record stopped because an error occured"); break;
    case RECORD_ENCODER_ERROR:
        Trace(BnFormat("Record stopped because an %s encoding error occured", type.c_str()));
        break;
    case RECORD_ENCODER_CLOSE: Trace(BnFormat("Record stopped because close %s failed", type.c_str())); break;
    default: break;
    }
    // Kept by track index for the callers; failed and cancelled runs leave no entry.
    if (result >= 0) m_reports.emplace_back(job.nTrackIndex, m_report);
    if (result >= 0 && m_report.arValid)
        Trace(BnFormat("AccurateRip v1 %08X, v2 %08X", m_report.arV1, m_report.arV2));
    if (result >= 0 && useEngine) {
        Trace(BnFormat("Read mode %s, re-reads: %lld, peak level %s %%", SecureReadModeName(secure.mode),
                       m_report.reReads, m_report.PeakText().c_str()));
        if (m_report.tested)
            Trace(BnFormat("Test CRC %08X, copy CRC %08X%s", m_report.testCrc, m_report.copyCrc,
                           m_report.testCrc == m_report.copyCrc ? "" : " (the CRCs do not match)"));
        else
            Trace(BnFormat("Copy CRC %08X", m_report.copyCrc));
        for (const SuspiciousRange& r : m_report.suspicious) Trace("Suspicious position " + r.Text());
        // Suspicious samples or differing test and copy CRCs lead here. The file is kept and the
        // run still counts as recorded.
        if (!m_report.Trustworthy()) {
            Trace("*** The track is not trustworthy");
            m_untrustworthy.emplace_back(name, m_report);
        }
    }
    if (result < 0) return result;

    // Works on the closed WAV file, so the encoder gets the audio after trimming and fades.
    if (job.byMode == 2 || job.byMode == 3) {
        CSaveMp3 converter;
        converter.SetCreateNew(job.bNewFile);
        std::string message;
        const bool loaded = converter.SetEncoder(job.byEncoder, false);
        const std::string ctype = converter.Extension();
        if (!loaded) {
            message = BnFormat("WAV to %s encoding (%s, %s) stopped because an error occured: %s", ctype.c_str(),
                               converter.EncoderName().c_str(), converter.Version().c_str(),
                               converter.ErrorText().c_str());
        } else {
            Trace(BnFormat("%s: encoding WAV to %s", name.c_str(), ctype.c_str()));
            converter.SetBitrate(static_cast<unsigned>(job.nBitrate), 44100);
            if (job.pToc) converter.SetTagInfo(*job.pToc, job.nTrackIndex);
            converter.SetCover(job.pCover);
            // The encoded file takes the WAV file's name with the lower-case
            // extension, as a file encoded while reading does.
            std::string ext = ctype;
            // The cast matters because tolower is undefined for negative char values.
            for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string dest = job.strFile;
            // Swaps the last three characters, so the WAV name should end in a three-letter
            // extension: "Song.wav" becomes "Song.mp3". A name shorter than three characters is
            // replaced as a whole.
            dest.replace(dest.size() >= 3 ? dest.size() - 3 : 0, 3, ext);
            if (converter.ConvertWav(nullptr, job.strFile, dest, false) == 0) {
                message = BnFormat("WAV to %s encoding (%s, %s) successfully in %1.0f s", ctype.c_str(),
                                   converter.EncoderName().c_str(), converter.Version().c_str(), converter.Elapsed());
                converter.AddTags(dest);
                // Reached only after a successful conversion; if that fails, the WAV file remains
                // as the sole copy of the audio.
                if (job.byMode == 3) {
                    ::unlink(job.strFile.c_str());
                    message = "Delete WAV-file\n" + message;
                }
            } else {
                message = BnFormat("WAV to %s encoding (%s, %s) stopped because an error occured: %s", ctype.c_str(),
                                   converter.EncoderName().c_str(), converter.Version().c_str(),
                                   converter.ErrorText().c_str());
            }
        }
        Trace(message);
    }
    return failures;
}
