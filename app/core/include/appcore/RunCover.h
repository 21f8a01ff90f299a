#pragma once
// The front cover a run embeds into its encoded files: what the CD
// information supplied, else the cover.jpg or folder.jpg the user keeps in
// the output folder; decided once per folder, under the settings' switch and
// size cap, each choice and refusal traced.
#include <appcore/Settings.h>
#include <bncommon/Output.h>
#include <trvencode/CoverArt.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

class CRunCover {
public:
    /// `fetched` gives the image the CD information supplied (empty: none);
    /// asked when the first file needs it, so a lookup made by the run itself counts.
    CRunCover(const CSettings& settings, COutput* trace, std::function<std::string()> fetched);

    /// The cover for a file about to be written at `file` (null: none, or
    /// embedding is switched off).
    const CoverImage* ForFile(const std::string& file);
    /// The last cover chosen (null: none yet).
    const CoverImage* Last() const { return m_last; }

private:
    bool m_embed;
    std::size_t m_maxBytes;
    COutput* m_trace;
    std::function<std::string()> m_fetched;
    std::map<std::string, std::unique_ptr<CoverImage>> m_byFolder;  // null entry: none for that folder
    const CoverImage* m_last = nullptr;
};
