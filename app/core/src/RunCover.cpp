/*
 * Chooses a cover once for each output folder and caches the answer, so later files there share
 * the same image.
 */
#include <appcore/RunCover.h>

CRunCover::CRunCover(const CSettings& settings, COutput* trace, std::function<std::string()> fetched)
    : m_embed(settings.GetInt(SET_COVER_EMBED) != 0),
      m_maxBytes(static_cast<std::size_t>(settings.GetInt(SET_COVER_MAX_KIB)) * 1024),
      m_trace(trace),
      m_fetched(std::move(fetched))
{
}

const CoverImage* CRunCover::ForFile(const std::string& file)
{
    if (!m_embed) return nullptr;
    const std::size_t slash = file.rfind('/');
    // "/a.flac" has its slash at 0, where substr would give an empty folder.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    auto it = m_byFolder.find(folder);
    if (it == m_byFolder.end()) {
        auto image = std::make_unique<CoverImage>();
        std::vector<std::string> notes;
        const int status = ChooseCover(m_fetched ? m_fetched() : std::string(), folder, m_maxBytes, *image, &notes);
        if (m_trace)
            for (const std::string& line : notes) m_trace->WriteLine(line);
        // A null entry is cached too, so a folder without a usable cover is not searched again.
        if (status != COVER_OK) image.reset();
        it = m_byFolder.emplace(folder, std::move(image)).first;
    }
    if (it->second) m_last = it->second.get();
    return it->second.get();
}
