#pragma once
// MusicBrainz as the CD information commands use it: look the disc up, let
// the user choose among the releases (the same list the CDDB client shows
// for several matches), fill the record, fetch the release's front cover.
#include <appcore/Settings.h>
#include <bncddb/MusicBrainz.h>
#include <bncommon/Output.h>

#include <memory>
#include <string>
#include <vector>

class IMbSource {
public:
    virtual ~IMbSource() = default;
    /// Looks the record's disc up and fills the record from the release
    /// chosen. 1 filled; 0 the service does not know the disc; -1 failed or
    /// the choice was cancelled (the record is unchanged then).
    virtual int GetCdInfo(TOC& toc) = 0;
    /// The front cover the last lookup brought (empty: none).
    virtual std::string FrontCover() const { return {}; }
};

/// One line of the choice among releases: title, artist, date, country,
/// label, barcode and medium ("CD 2/3"), the empty ones left out.
std::string MbReleaseLine(const bncddb::MbRelease& release);

/// The user agent the service's rules ask for: "Trovast/<version> ( <contact> )".
std::string MbUserAgent(const std::string& version, const std::string& contact);

/// The source over the web service, as the settings configure it.
class CMbSource : public IMbSource {
public:
    CMbSource(const CSettings& settings, COutput* trace, std::string version);
    int GetCdInfo(TOC& toc) override;

    /// The releases the last lookup found, best first.
    const std::vector<bncddb::MbRelease>& Releases() const { return m_releases; }
    /// The release chosen by the last successful lookup (null before).
    const bncddb::MbRelease* Chosen() const { return m_chosen.get(); }
    /// The front cover of the chosen release, fetched when the settings ask
    /// for covers and the release has one; empty otherwise.
    const std::string& Cover() const { return m_cover; }
    std::string FrontCover() const override { return m_cover; }

private:
    void Trace(const std::string& line);

    const CSettings& m_settings;
    COutput* m_trace;
    std::unique_ptr<bncddb::MbClient> m_client;
    std::unique_ptr<bncddb::MbRelease> m_chosen;
    std::vector<bncddb::MbRelease> m_releases;
    std::string m_cover;
};

/// Writes `image` as "cover.jpg" (".png" for a PNG) in `folder`, under the
/// audio files' rule: an existing file is replaced only when `overwrite`.
/// 1 written, 0 kept, -1 failed (`why`); nothing written for an image that
/// is neither JPEG nor PNG. `path` (when given) gets the file's path.
int SaveCoverImage(const std::string& folder, const std::string& image, bool overwrite, std::string* why,
                   std::string* path = nullptr);
