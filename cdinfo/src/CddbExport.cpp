// Export of the CD information store as an XML catalogue or a text table.
#include <bncddb/ConnectCddb.h>

#include "CddbText.h"

#include <bncommon/FileDialog.h>
#include <bncommon/IniFile.h>
#include <bncommon/Profile.h>
#include <bncommon/TextCodec.h>
#include <bncommon/UiHost.h>

#include <strings.h>

#include <cstdio>
#include <memory>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f) std::fclose(f);
    }
};

// Drops what XML 1.0 cannot carry: control characters other than tab, line
// feed and carriage return, U+FFFE and U+FFFF. Text that is not UTF-8 (stores
// that older versions wrote) is read as CP1252 first, as every reader of the
// store reads it, and converted rather than lost.
std::string XmlChars(const std::string& stored)
{
    const std::string text = BnStoredToUtf8(stored);  // well-formed UTF-8 from here on
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += static_cast<char>(c);
            ++i;
            continue;
        }
        const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        // U+FFFE and U+FFFF: EF BF BE / EF BF BF.
        const bool nonCharacter = len == 3 && c == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                                  static_cast<unsigned char>(text[i + 2]) >= 0xBE;
        if (!nonCharacter) out.append(text, i, len);
        i += len;
    }
    return out;
}

// Text of a plain element.
std::string XmlText(const std::string& text)
{
    std::string out;
    for (char c : XmlChars(text)) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// Text of a CDATA section: "]]>" would end it, so it is split across two sections.
std::string XmlCdata(const std::string& text)
{
    std::string out = XmlChars(text);
    for (std::size_t p = 0; (p = out.find("]]>", p)) != std::string::npos; p += 15) out.replace(p, 3, "]]]]><![CDATA[>");
    return out;
}

}  // namespace

bool CConnectCddb::WriteCdEntry(std::FILE* file, int text, const std::string& mediaId, CIniFile& player, CIniFile& ext)
{
    const std::string artist = player.GetValue(mediaId, "artist", "");
    if (artist.empty()) {
        WriteError("Can't write CD info (Media ID %s). The entry 'artist' is empty.", mediaId.c_str());
        return false;
    }
    const std::string title = player.GetValue(mediaId, "title", "");
    if (title.empty()) {
        WriteError("Can't write CD info (Media ID %s). The entry 'title' is empty.", mediaId.c_str());
        return false;
    }
    int tracks = player.GetValueI(mediaId, "numtracks", 0);
    if (tracks <= 0) {
        WriteError("Can't write CD info (Media ID %s). The entry 'numtracks' is empty.", mediaId.c_str());
        return false;
    }
    if (tracks > 99) tracks = 99;  // a disc has at most 99 tracks

    const std::string discId = ext.GetValue(mediaId, "DiscId", "");
    const std::string extd = ext.GetValue(mediaId, "ExtD", "");
    const std::string category = ext.GetValue(mediaId, "Category", "");
    const std::string genre = ext.GetValue(mediaId, "Genre", "");
    const std::string year = ext.GetValue(mediaId, "Year", "");

    std::string out;
    if (!text) {
        out += "\n <cd>";
        out += "\n  <mediaid>" + XmlText(mediaId) + "</mediaid>";
        out += "\n  <discid>" + XmlText(discId) + "</discid>";
        out += "\n  <artist><![CDATA[" + XmlCdata(artist) + "]]></artist>";
        out += "\n  <title><![CDATA[" + XmlCdata(title) + "]]></title>";
        out += "\n  <extd><![CDATA[" + XmlCdata(extd) + "]]></extd>";
        out += "\n  <category><![CDATA[" + XmlCdata(category) + "]]></category>";
        out += "\n  <id3genre><![CDATA[" + XmlCdata(genre) + "]]></id3genre>";
        out += "\n  <year><![CDATA[" + XmlCdata(year) + "]]></year>";
        out += BnFormat("\n  <numtracks>%02i</numtracks>", tracks);
        out += "\n  <tracks>";
    }
    for (int i = 0; i < tracks; ++i) {
        const std::string trackTitle = player.GetValue(mediaId, BnFormat("%d", i), "");
        if (trackTitle.empty()) {
            if (text)
                WriteError("Can't write CD info (Media ID %s). The entry 'title' of track %i is empty. Skipping track.",
                           mediaId.c_str(), i);
            else
                WriteError("(Media ID %s). The entry 'title' of track %i is empty. Skipping track.", mediaId.c_str(), i);
            continue;
        }
        const std::string extt = ext.GetValue(mediaId, BnFormat("EXTT%d", i), "");
        const std::string offset = ext.GetValue(mediaId, BnFormat("%02dOffset", i), "");
        const std::string length = ext.GetValue(mediaId, BnFormat("%02dLength", i), "");
        if (text) {
            // Stored bytes as every reader of the store sees them (UTF-8).
            const auto u = [](const std::string& stored) { return BnStoredToUtf8(stored); };
            out += mediaId + "|" + discId + "|" + u(artist) + "|" + u(title) + "|" + u(extd) + "|" + u(category) + "|" +
                   u(genre) + "|" + u(year) + BnFormat("|%02d|", i + 1) + u(trackTitle) + "|" + u(extt) + "|" + offset +
                   "|" + length + "\n";
        } else {
            out += "\n   <track>";
            out += BnFormat("\n    <tracknum>%02i</tracknum>", i + 1);
            out += "\n    <ttitle><![CDATA[" + XmlCdata(trackTitle) + "]]></ttitle>";
            out += "\n    <extt><![CDATA[" + XmlCdata(extt) + "]]></extt>";
            out += "\n    <offset>" + XmlText(offset) + "</offset>";
            out += "\n    <length>" + XmlText(length) + "</length>";
            out += "\n   </track>";
        }
    }
    if (!text) out += "\n  </tracks>\n </cd>";
    return std::fwrite(out.data(), 1, out.size(), file) == out.size();
}

int CConnectCddb::WriteCdInfoToFile(const char* mediaIdArg)
{
    CBnFileDialog dialog;
    std::string path;
    if (!dialog.Save(path, "", "AudioCdList", "Select location to save the Audio CD information list", "*.xml",
                     "XML|*.xml|Text|*.txt||", 1))
        return 0;
    const int text = dialog.GetSaveFilterIndex() == 2 ? 1 : 0;

    Write("* Try to export Audio CD list");
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "w"));
    if (!file) {
        WriteError("Can't open file '%s'", path.c_str());
        return 0;
    }

    CIniFile player;
    player.SetPath(CCdPlayerIni::kPlayerFile);
    player.ReadFile();
    const int sections = player.GetNumKeys();
    const std::string mediaId = BnCutUtf8(mediaIdArg ? mediaIdArg : "", 16);
    if (mediaId.empty() && sections < 1) {
        WriteError("Can't get entries from file '%s'.", CCdPlayerIni::kPlayerFile);
        return 0;
    }
    if (mediaId.empty()) CheckOldIniFile();
    CIniFile ext;
    ext.SetPath(CCdPlayerIni::kExtFile);
    ext.ReadFile();

    // Header.
    std::string head;
    if (text) {
        head = "Media ID|Disc ID|CD Artist|CD Title|CD Extension|CD Category|CD ID3Genre|CD Year|Track "
               "Number|Title|Extension|Start|Length\n";
    } else {
        // The store holds UTF-8, and the catalogue says so.
        head = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
        const CBnProfile& profile = BnProfile();
        std::string xsl = profile.GetProfileString("Options", "XslName", "");
        if (profile.GetProfileInt("Options", "XslAdd", 1) && !xsl.empty()) {
            if (xsl.size() >= 4 && strcasecmp(xsl.c_str() + xsl.size() - 4, ".xsl") == 0) xsl.resize(xsl.size() - 4);
            for (char& c : xsl) {
                if (c == '\\') c = '/';
            }
            xsl = XmlText(xsl);
            for (std::size_t p = 0; (p = xsl.find('"', p)) != std::string::npos; p += 6) xsl.replace(p, 1, "&quot;");
            head += "\n<!-- This will be used by IE 5 and IE 5.5 -->";
            head += BnFormat("\n<?xml-stylesheet type=\"text/xsl\" href=\"file://%s_wd.xsl\" ?>", xsl.c_str());
            head += "\n<!-- This will be used by IE 6 and Mozilla/Netscape 6 -->";
            head += BnFormat("\n<?xml-stylesheet type=\"text/xsl\" href=\"file://%s_10.xsl\" ?>", xsl.c_str());
        }
        head += "\n<catalog>";
    }
    std::fwrite(head.data(), 1, head.size(), file.get());

    int written = 0;
    if (!mediaId.empty()) {
        if (WriteCdEntry(file.get(), text, mediaId, player, ext)) written = 1;
    } else {
        for (int k = 0; k < sections; ++k) {
            const std::string id = BnCutUtf8(player.GetKeyName(k), 16);
            if (WriteCdEntry(file.get(), text, id, player, ext)) {
                Write(" Write CD info (Media ID %s).", id.c_str());
                ++written;
            } else {
                WriteError("Write CD info (Media ID %s) failed.", id.c_str());
            }
        }
    }
    if (!text) std::fputs("\n</catalog>\n", file.get());
    const bool writeFailed = std::ferror(file.get()) != 0;
    if (std::fclose(file.release()) != 0 || writeFailed) {
        WriteError("Can't close file '%s'", path.c_str());
        return 0;
    }
    Write(" Wrote %i entries (of %i) to file '%s'", written, sections, path.c_str());
    Write(written > 0 ? " Export Audio CD list successfully." : " Export Audio CD list failed.");
    return 1;
}
