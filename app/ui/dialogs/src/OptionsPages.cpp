/*
 * Builds the pages of the options dialog and moves their values between widgets and an
 * OptionsValues. On each page the constructor creates the controls, Load() fills them and Store()
 * reads them back, so a new setting needs a line in all three. The pages do not decide which
 * controls are usable: they emit Reevaluate, and the answer comes back through ApplyEnables().
 * Store() also reads disabled controls, so a setting survives while its control is greyed out.
 */
#include "OptionsPages.h"

#include <uidialogs/DialogSupport.h>

#include <appcore/LanguageIds.h>
#include <appcore/LanguageTexts.h>
#include <bncommon/FileDialog.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

using uidlg::Id;
using uidlg::Q;
using uidlg::S;

namespace {
// Takes the text from the built-in table, as the tab captions do, and the fallback only if the
// table has no entry for the id. Both are read as UTF-8.
QString Builtin(int id, const char* fallback)
{
    const char* t = FindBuiltIn(BuiltInDialogTexts(), id);
    return QString::fromUtf8(t ? t : fallback);
}

QPushButton* Button(QWidget* parent, int id, const QString& text)
{
    auto* b = Id(new QPushButton(text, parent), id);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a text field
    // could then open a folder dialog or change the server.
    b->setAutoDefault(false);
    return b;
}

// The first widget takes all spare width and the second keeps its own. The layout has no parent
// yet, so the caller must add it to another layout, which then owns it.
QHBoxLayout* Row(QWidget* a, QWidget* b)
{
    auto* row = new QHBoxLayout;
    row->addWidget(a, 1);
    row->addWidget(b);
    return row;
}
}  // namespace

// ---------------------------------------------------------------- base

COptionsPage::COptionsPage(int dialogNumber, QWidget* parent) : QWidget(parent), m_dialogNumber(dialogNumber)
{
    setObjectName(QStringLiteral("page%1").arg(dialogNumber));
}

QCheckBox* COptionsPage::Check(int id, const QString& text)
{
    auto* box = Id(new QCheckBox(text, this), id);
    return box;
}

// The index becomes the button's id in the group, and so the number that Load() selects by and
// Store() writes. Changing the order of the buttons on screen is harmless, changing their index
// alters the meaning of stored settings.
QRadioButton* COptionsPage::Radio(int id, const QString& text, QButtonGroup* group, int index)
{
    auto* r = Id(new QRadioButton(text, this), id);
    group->addButton(r, index);
    return r;
}

// Only editId takes part in the range lookup; spinId is merely kept as a property. An id without a
// range keeps QSpinBox's own limits of 0 to 99. As setValue() clamps, a stored 150 would then be
// shown, and written back, as 99.
QSpinBox* COptionsPage::Spin(int editId, int spinId)
{
    auto* spin = Id(new QSpinBox(this), editId);
    spin->setProperty("spinId", spinId);
    if (const OptionsRange* r = COptionsModel::RangeOf(editId)) spin->setRange(r->minValue, r->maxValue);
    spin->setMinimumWidth(80);
    return spin;
}

// Entries keep the order given. Several pages store the index of the chosen entry, so the order of
// those entry lists is part of the stored format.
QComboBox* COptionsPage::List(int id, const std::vector<std::string>& entries)
{
    auto* list = Id(new QComboBox(this), id);
    for (const std::string& e : entries) list->addItem(Q(e));
    return list;
}

// Any value but 0 counts as checked, while Get() gives back only 0 or 1. A stored 5 thus becomes 1
// after one pass through the dialog.
void COptionsPage::Set(QCheckBox* box, int value) { box->setChecked(value != 0); }
int COptionsPage::Get(const QCheckBox* box) { return box->isChecked() ? 1 : 0; }

// ---------------------------------------------------------------- Filename (120)

CPropPageFilename::CPropPageFilename(std::function<void(QWidget*)> compile, QWidget* parent)
    : COptionsPage(IDD_PAGE_FILENAME, parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* modeBox = Id(new QGroupBox(tr("Filename"), this), 12001);
    auto* modeLayout = new QGridLayout(modeBox);
    // The ids 0 to 3 are the values of filenameMode. The Compile button shares grid row 2 with the
    // mode that uses compiled names.
    m_mode = new QButtonGroup(this);
    modeLayout->addWidget(Radio(IDC_FN_MODE_TITLE, Builtin(IDC_FN_MODE_TITLE, ""), m_mode, 0), 0, 0);
    modeLayout->addWidget(Radio(IDC_FN_MODE_DEFAULT, Builtin(IDC_FN_MODE_DEFAULT, ""), m_mode, 1), 1, 0);
    modeLayout->addWidget(Radio(IDC_FN_MODE_COMPILED, Builtin(IDC_FN_MODE_COMPILED, ""), m_mode, 2), 2, 0);
    modeLayout->addWidget(Radio(IDC_FN_MODE_ISRC, Builtin(IDC_FN_MODE_ISRC, ""), m_mode, 3), 3, 0);
    QPushButton* compileButton = Button(this, IDC_FN_COMPILE, Builtin(IDC_FN_COMPILE, "&Compile"));
    modeLayout->addWidget(compileButton, 2, 1);
    modeLayout->setColumnStretch(0, 1);
    layout->addWidget(modeBox);
    // The lambda keeps its own copy of the function, since the constructor's parameter is gone
    // when the button is clicked. With an empty function the click does nothing.
    connect(compileButton, &QPushButton::clicked, this, [this, compile] {
        if (compile) compile(this);
    });

    auto* form = new QFormLayout;
    m_path = Id(new QLineEdit(this), 12008);
    uidlg::LimitTypedLength(m_path, 150);
    QPushButton* browse = Button(this, 12009, tr("..."));
    form->addRow(Id(new QLabel(tr("Default path:"), this), 12007), Row(m_path, browse));
    connect(browse, &QPushButton::clicked, this, [this] {
        // The present text is passed in, and the same string brings back the folder picked. The
        // field is written only on success, so cancelling leaves it as it was.
        std::string folder = S(m_path->text());
        CBnFileDialog dlg;
        if (dlg.BrowseForFolder(folder, "Select folder of default save path.")) m_path->setText(Q(folder));
    });
    m_confirm = Check(IDC_FN_CONFIRM_CREATE_PATH, tr("Ask before creating a missing folder"));
    form->addRow(QString(), m_confirm);
    m_name = Id(new QLineEdit(this), 12012);
    form->addRow(Id(new QLabel(tr("Default filename:"), this), 12011), m_name);
    m_s1 = Id(new QLineEdit(this), 12014);
    form->addRow(Id(new QLabel(tr("String 1:"), this), 12013), m_s1);
    m_s2 = Id(new QLineEdit(this), 12016);
    form->addRow(Id(new QLabel(tr("String 2:"), this), 12015), m_s2);
    m_s3 = Id(new QLineEdit(this), 12018);
    form->addRow(Id(new QLabel(tr("String 3:"), this), 12017), m_s3);
    layout->addLayout(form);
    layout->addStretch(1);
}

void CPropPageFilename::Load(const OptionsValues& v)
{
    // filenameMode must be one of the ids 0 to 3, because button() returns null for any other.
    m_mode->button(v.filenameMode)->setChecked(true);
    m_path->setText(Q(v.defaultSavePath));
    Set(m_confirm, v.confirmCreatePath);
    m_name->setText(Q(v.defaultSaveName));
    m_s1->setText(Q(v.string1));
    m_s2->setText(Q(v.string2));
    m_s3->setText(Q(v.string3));
}

void CPropPageFilename::Store(OptionsValues& v) const
{
    // checkedId() is -1 as long as no button is checked, so a meaningful mode needs a Load()
    // first. From then on the exclusive group keeps one button checked.
    v.filenameMode = m_mode->checkedId();
    v.defaultSavePath = S(m_path->text());
    v.confirmCreatePath = Get(m_confirm);
    v.defaultSaveName = S(m_name->text());
    v.string1 = S(m_s1->text());
    v.string2 = S(m_s2->text());
    v.string3 = S(m_s3->text());
}

// ---------------------------------------------------------------- Save file (121)

CPropPageFile::CPropPageFile(QWidget* parent) : COptionsPage(IDD_PAGE_FILE, parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* formatBox = Id(new QGroupBox(tr("Save as"), this), 12101);
    auto* formatLayout = new QHBoxLayout(formatBox);
    m_format = new QButtonGroup(this);
    formatLayout->addWidget(Radio(IDC_FILE_WAV, Builtin(IDC_FILE_WAV, "WAV"), m_format, 0));
    formatLayout->addWidget(Radio(IDC_FILE_MP3, Builtin(IDC_FILE_MP3, "Encoded"), m_format, 1));
    formatLayout->addStretch(1);
    layout->addWidget(formatBox);
    // idClicked comes only from a click of the user, not from setChecked() in Load(). The signal
    // carries the button's id, which Reevaluate leaves out because the dialog reads all pages
    // anew.
    connect(m_format, &QButtonGroup::idClicked, this, &COptionsPage::Reevaluate);

    m_safetyWav = Check(IDC_FILE_SAFETY_WAV, tr("Ask before overwriting an existing WAV file"));
    m_safetyMp3 = Check(IDC_FILE_SAFETY_MP3, tr("Ask before overwriting an existing encoded file"));
    m_saveAs = Check(IDC_FILE_SHOW_SAVE_AS, tr("Show the 'Save as' dialog before recording"));
    layout->addWidget(m_safetyWav);
    layout->addWidget(m_safetyMp3);
    layout->addWidget(m_saveAs);

    auto* mp3Box = Id(new QGroupBox(tr("Encoded file"), this), 12107);
    auto* mp3Layout = new QGridLayout(mp3Box);
    // The ids 0 to 2 are the values of mp3ModeButton, in the order encode while reading, keep the
    // WAV file, delete the WAV file.
    m_mp3Mode = new QButtonGroup(this);
    QRadioButton* r1 = Radio(IDC_FILE_MP3MODE1, tr("Encode while reading"), m_mp3Mode, 0);
    QRadioButton* r2 = Radio(IDC_FILE_MP3MODE2, tr("Save WAV file, then encode it"), m_mp3Mode, 1);
    QRadioButton* r3 = Radio(IDC_FILE_MP3MODE3, tr("Save WAV file, encode it, then delete the WAV file"), m_mp3Mode, 2);
    mp3Layout->addWidget(r1, 0, 0, 1, 2);
    mp3Layout->addWidget(r2, 1, 0, 1, 2);
    mp3Layout->addWidget(r3, 2, 0, 1, 2);
    m_encoder = List(12112, COptionsModel::EncoderEntries());
    m_bitrate = List(12114, COptionsModel::BitrateEntries());
    auto* encLabel = Id(new QLabel(tr("Encoder:"), mp3Box), 12111);
    auto* rateLabel = Id(new QLabel(tr("Bitrate (kbit/s):"), mp3Box), 12113);
    mp3Layout->addWidget(encLabel, 3, 0);
    mp3Layout->addWidget(m_encoder, 3, 1);
    mp3Layout->addWidget(rateLabel, 4, 0);
    mp3Layout->addWidget(m_bitrate, 4, 1);
    m_v1 = Check(IDC_FILE_V1TAG, tr("Add ID3 version 1 tag"));
    m_v2 = Check(IDC_FILE_V2TAG, tr("Add ID3 version 2 tag"));
    mp3Layout->addWidget(m_v1, 5, 0, 1, 2);
    mp3Layout->addWidget(m_v2, 6, 0, 1, 2);
    m_flacLevel = Spin(IDC_FILE_FLAC_LEVEL, 12118);
    auto* levelLabel = new QLabel(tr("FLAC compression level (0-8):"), mp3Box);
    mp3Layout->addWidget(levelLabel, 7, 0);
    mp3Layout->addWidget(m_flacLevel, 7, 1);
    m_flacVerify = Check(IDC_FILE_FLAC_VERIFY, tr("Verify FLAC files while encoding"));
    mp3Layout->addWidget(m_flacVerify, 8, 0, 1, 2);
    m_replayGain = Check(IDC_FILE_REPLAYGAIN, tr("Write ReplayGain tags (track and album) into encoded files"));
    mp3Layout->addWidget(m_replayGain, 9, 0, 1, 2);
    m_coverEmbed = Check(IDC_FILE_COVER_EMBED, tr("Embed the front cover (the lookup's, cover.jpg or folder.jpg)"));
    mp3Layout->addWidget(m_coverEmbed, 10, 0, 1, 2);
    m_coverMax = Spin(IDC_FILE_COVER_MAX, 12123);
    // The suffix is for display only: a field showing "500 KiB" still gives 500 from value().
    m_coverMax->setSuffix(tr(" KiB"));
    auto* coverLabel = new QLabel(tr("Largest cover embedded:"), mp3Box);
    mp3Layout->addWidget(coverLabel, 11, 0);
    mp3Layout->addWidget(m_coverMax, 11, 1);
    mp3Layout->setColumnStretch(1, 1);
    layout->addWidget(mp3Box);
    layout->addStretch(1);
    // Holds the whole content of the encoding box, labels included, so that ApplyEnables() can
    // grey it out in one loop while the frame itself stays enabled. A control added to the box
    // must be listed here too, or it would stay usable when the rest is disabled. The two
    // overwrite checks and the 'Save as' check lie outside the box and are left out.
    m_mp3Widgets = {r1, r2, r3, m_encoder, m_bitrate, encLabel, rateLabel, m_v1, m_v2, levelLabel, m_flacLevel, m_flacVerify, m_replayGain,
                    m_coverEmbed, coverLabel, m_coverMax};
}

void CPropPageFile::Load(const OptionsValues& v)
{
    m_format->button(v.saveMode)->setChecked(true);
    m_mp3Mode->button(v.mp3ModeButton)->setChecked(true);
    Set(m_safetyWav, v.safetyWav);
    Set(m_safetyMp3, v.safetyMp3);
    Set(m_saveAs, v.showSaveAs);
    // The encoder and bitrate are stored as text, so their lists may grow or change order without
    // touching old settings. findText() needs an exact match and gives -1 otherwise, which leaves
    // the list with nothing selected.
    m_encoder->setCurrentIndex(m_encoder->findText(Q(v.encoderText)));
    m_bitrate->setCurrentIndex(m_bitrate->findText(Q(v.bitrateText)));
    Set(m_v1, v.addV1Tag);
    Set(m_v2, v.addV2Tag);
    m_flacLevel->setValue(v.flacLevel);
    Set(m_flacVerify, v.flacVerify);
    Set(m_replayGain, v.replayGain);
    Set(m_coverEmbed, v.coverEmbed);
    m_coverMax->setValue(v.coverMaxKiB);
}

void CPropPageFile::Store(OptionsValues& v) const
{
    v.saveMode = m_format->checkedId();
    v.mp3ModeButton = m_mp3Mode->checkedId();
    v.safetyWav = Get(m_safetyWav);
    v.safetyMp3 = Get(m_safetyMp3);
    v.showSaveAs = Get(m_saveAs);
    // Written as the text of the entry and not as its index, to match the lookup by findText() in
    // Load().
    v.encoderText = S(m_encoder->currentText());
    v.bitrateText = S(m_bitrate->currentText());
    v.addV1Tag = Get(m_v1);
    v.addV2Tag = Get(m_v2);
    v.flacLevel = m_flacLevel->value();
    v.flacVerify = Get(m_flacVerify);
    v.replayGain = Get(m_replayGain);
    v.coverEmbed = Get(m_coverEmbed);
    v.coverMaxKiB = m_coverMax->value();
}

void CPropPageFile::ApplyEnables(const OptionsEnables& e)
{
    for (QWidget* w : m_mp3Widgets) w->setEnabled(e.mp3Controls);
}

// ---------------------------------------------------------------- Read (122)

CPropPageRead::CPropPageRead(QWidget* parent) : COptionsPage(IDD_PAGE_READ, parent)
{
    auto* grid = new QGridLayout(this);
    int row = 0;
    // Adds one grid row with the number field in column 1 and, in column 0, either a new label or
    // the check box that governs the field. When a check box is given, the label id and text are
    // ignored, hence the 0 and empty string in those calls. row is captured by reference, so these
    // calls and the direct addWidget() calls share one counter.
    auto addSpin = [&](int labelId, const QString& label, QSpinBox* spin, QWidget* check = nullptr) {
        if (check) {
            grid->addWidget(check, row, 0);
        } else {
            grid->addWidget(Id(new QLabel(label, this), labelId), row, 0);
        }
        grid->addWidget(spin, row, 1);
        ++row;
    };
    m_blocks = Spin(12200, 12201);
    addSpin(12218, tr("Blocks per read:"), m_blocks);
    m_retry = Check(IDC_READ_RETRY, tr("Retry on read error"));
    grid->addWidget(m_retry, row++, 0, 1, 2);
    m_enableSpeed = Check(IDC_READ_ENABLE_SPEED, tr("Set reading speed:"));
    m_speed = List(12203, COptionsModel::SpeedEntries());
    // Both widgets belong in the same row, so the counter is raised only with the second. Here
    // both go to row 2, after the block count in row 0 and the retry box in row 1.
    grid->addWidget(m_enableSpeed, row, 0);
    grid->addWidget(m_speed, row++, 1);
    m_startDrive = Check(IDC_READ_START_DRIVE, tr("Spin up the drive, then wait (s):"));
    m_wait = Spin(12210, 12211);
    addSpin(0, QString(), m_wait, m_startDrive);
    m_delStart = Check(IDC_READ_DEL_START, tr("Delete silence at the start"));
    m_delEnd = Check(IDC_READ_DEL_END, tr("Delete silence at the end"));
    grid->addWidget(m_delStart, row++, 0, 1, 2);
    grid->addWidget(m_delEnd, row++, 0, 1, 2);
    m_threshold = Spin(12207, 12208);
    addSpin(12219, tr("Silence threshold (0-127):"), m_threshold);
    m_fadeIn = Check(IDC_READ_FADE_IN, tr("Fade in, blocks:"));
    m_fadeInBlocks = Spin(12214, 12215);
    addSpin(0, QString(), m_fadeInBlocks, m_fadeIn);
    m_fadeOut = Check(IDC_READ_FADE_OUT, tr("Fade out, blocks:"));
    m_fadeOutBlocks = Spin(12216, 12217);
    addSpin(0, QString(), m_fadeOutBlocks, m_fadeOut);
    m_sound = Check(IDC_READ_SOUND, tr("Play a sound after recording:"));
    grid->addWidget(m_sound, row++, 0, 1, 2);
    m_soundFile = Id(new QLineEdit(this), 12226);
    m_soundBrowse = Button(this, 12225, tr("..."));
    grid->addLayout(Row(m_soundFile, m_soundBrowse), row++, 0, 1, 2);
    // row is now 11, one past the sound file in row 10. Giving this empty row all the stretch
    // keeps the controls together at the top.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(0, 1);

    // These three boxes have controls that depend on them. The fade boxes are not connected, as
    // ApplyEnables() leaves their block counts alone. clicked is not emitted by setChecked(), so
    // Load() does not set this off.
    for (QCheckBox* box : {m_enableSpeed, m_startDrive, m_sound})
        connect(box, &QCheckBox::clicked, this, &COptionsPage::Reevaluate);
    // Only a pick of the user replaces the stored number.
    connect(m_speed, &QComboBox::activated, this, [this](int index) { m_speedValue = COptionsModel::SpeedAt(index); });
    connect(m_soundBrowse, &QPushButton::clicked, this, [this] {
        std::string path = S(m_soundFile->text());
        std::string folder, name, base, ext;
        // Splits the present path so that the file dialog can start in its folder with its name
        // filled in. base and ext are needed only for the call.
        CBnFileDialog::SplitFilename(path, folder, name, base, ext);
        CBnFileDialog dlg;
        if (dlg.Open(path, folder, name, "Select sound file.", "*.wav", "WAVE file|*.wav||"))
            m_soundFile->setText(Q(path));
    });
}

void CPropPageRead::Load(const OptionsValues& v)
{
    m_blocks->setValue(v.blocksPerRead);
    Set(m_retry, v.retryOnError);
    Set(m_enableSpeed, v.enableSpeed);
    // The stored speed is kept beside the list, which shows only the entry that SpeedIndex() finds
    // for it. Setting the index by program does not emit activated, so a speed without an entry of
    // its own is written back unchanged unless the user picks another.
    m_speedValue = v.readingSpeed;
    m_speed->setCurrentIndex(COptionsModel::SpeedIndex(v.readingSpeed));
    Set(m_startDrive, v.startDrive);
    m_wait->setValue(v.startWaitTime);
    Set(m_delStart, v.deleteNullStart);
    Set(m_delEnd, v.deleteNullEnd);
    m_threshold->setValue(v.nullThreshold);
    Set(m_fadeIn, v.fadeIn);
    m_fadeInBlocks->setValue(v.fadeInBlocks);
    Set(m_fadeOut, v.fadeOut);
    m_fadeOutBlocks->setValue(v.fadeOutBlocks);
    Set(m_sound, v.soundEnable);
    m_soundFile->setText(Q(v.soundFile));
}

void CPropPageRead::Store(OptionsValues& v) const
{
    v.blocksPerRead = m_blocks->value();
    v.retryOnError = Get(m_retry);
    v.enableSpeed = Get(m_enableSpeed);
    // Taken from the kept number and not from the list, so that opening the options and pressing
    // OK does not round the speed to a list entry.
    v.readingSpeed = m_speedValue;
    v.startDrive = Get(m_startDrive);
    v.startWaitTime = m_wait->value();
    v.deleteNullStart = Get(m_delStart);
    v.deleteNullEnd = Get(m_delEnd);
    v.nullThreshold = m_threshold->value();
    v.fadeIn = Get(m_fadeIn);
    v.fadeInBlocks = m_fadeInBlocks->value();
    v.fadeOut = Get(m_fadeOut);
    v.fadeOutBlocks = m_fadeOutBlocks->value();
    v.soundEnable = Get(m_sound);
    v.soundFile = S(m_soundFile->text());
}

void CPropPageRead::ApplyEnables(const OptionsEnables& e)
{
    m_speed->setEnabled(e.speedList);
    m_wait->setEnabled(e.waitTime);
    m_soundFile->setEnabled(e.soundFile);
    // The browse button follows the same flag as the path field, since it would otherwise still
    // change a path that cannot be edited.
    m_soundBrowse->setEnabled(e.soundFile);
}

// ---------------------------------------------------------------- Play (123)

CPropPagePlay::CPropPagePlay(QWidget* parent) : COptionsPage(IDD_PAGE_PLAY, parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Both lengths count blocks of 1/75 second, so a value of 750 plays ten seconds. The allowed
    // range comes from the model's table by way of Spin().
    m_first = Spin(12301, 12302);
    m_last = Spin(12304, 12305);
    form->addRow(Id(new QLabel(tr("'Play Start' plays (blocks):"), this), 12300), m_first);
    form->addRow(Id(new QLabel(tr("'Play End' plays (blocks):"), this), 12303), m_last);
    layout->addLayout(form);
    layout->addWidget(Id(new QLabel(tr("1 block = 1 frame\n75 blocks = 1 sec"), this), 12306));
    m_asOne = Check(IDC_PLAY_AS_ONE, tr("Play consecutive selected tracks as one"));
    m_digital = Check(12308, tr("Play through the sound card (digital playback)"));
    layout->addWidget(m_asOne);
    layout->addWidget(m_digital);
    layout->addStretch(1);
}

// Nothing on this page depends on another control, so it neither emits Reevaluate nor needs
// enabling rules of its own.
void CPropPagePlay::Load(const OptionsValues& v)
{
    m_first->setValue(v.firstFrame);
    m_last->setValue(v.lastFrame);
    Set(m_asOne, v.playAsOne);
    Set(m_digital, v.digitalPlayback);
}

void CPropPagePlay::Store(OptionsValues& v) const
{
    v.firstFrame = m_first->value();
    v.lastFrame = m_last->value();
    v.playAsOne = Get(m_asOne);
    v.digitalPlayback = Get(m_digital);
}

// ---------------------------------------------------------------- TOC (124)

CPropPageToc::CPropPageToc(QWidget* parent) : COptionsPage(IDD_PAGE_TOC, parent)
{
    auto* layout = new QVBoxLayout(this);
    m_wholeCd = Check(IDC_TOC_WHOLE_CD, tr("Add the whole CD as a last row of the TOC list"));
    m_isrc = Check(IDC_TOC_READ_ISRC, tr("Read the ISRC of each track with the TOC"));
    layout->addWidget(m_wholeCd);
    layout->addWidget(m_isrc);
    layout->addStretch(1);
}

void CPropPageToc::Load(const OptionsValues& v)
{
    Set(m_wholeCd, v.addWholeCd);
    Set(m_isrc, v.readIsrc);
}

void CPropPageToc::Store(OptionsValues& v) const
{
    v.addWholeCd = Get(m_wholeCd);
    v.readIsrc = Get(m_isrc);
}

// ---------------------------------------------------------------- CD info (125)

CPropPageCddb::CPropPageCddb(QWidget* parent) : COptionsPage(IDD_PAGE_CDDB, parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* serverBox = Id(new QGroupBox(tr("Server"), this), 12502);
    auto* form = new QFormLayout(serverBox);
    m_email = Id(new QLineEdit(serverBox), 12501);
    form->addRow(Id(new QLabel(tr("E-mail:"), serverBox), 12500), m_email);
    m_server = Id(new QLineEdit(serverBox), 12506);
    // The server cannot be typed in; it changes only by the two buttons beside it. Their clicks
    // are passed on as the signals ChangeServer and SetLocal, and the dialog returns the outcome
    // through ShowServer().
    m_server->setReadOnly(true);
    m_server->setEnabled(false);
    auto* change = Button(serverBox, IDC_CDDB_CHANGE, Builtin(IDC_CDDB_CHANGE, "Change"));
    auto* local = Button(serverBox, IDC_CDDB_SET_LOCAL, Builtin(IDC_CDDB_SET_LOCAL, "Set LOCAL"));
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(m_server, 1);
    serverRow->addWidget(change);
    serverRow->addWidget(local);
    form->addRow(Id(new QLabel(tr("Server:"), serverBox), 12503), serverRow);
    // Created with the box as its parent and not through Check(), which would make the page the
    // parent. The layout would move it into the box in either case.
    m_proxy = Id(new QCheckBox(tr("Use proxy server"), serverBox), 12508);
    form->addRow(QString(), m_proxy);
    m_proxyServer = Id(new QLineEdit(serverBox), 12510);
    m_proxyPort = Id(new QLineEdit(serverBox), 12511);
    m_proxyPort->setMaximumWidth(90);
    auto* proxyRow = new QHBoxLayout;
    proxyRow->addWidget(m_proxyServer, 1);
    proxyRow->addWidget(Id(new QLabel(tr("Port:"), serverBox), 12512));
    proxyRow->addWidget(m_proxyPort);
    form->addRow(Id(new QLabel(tr("Proxy:"), serverBox), 12509), proxyRow);
    layout->addWidget(serverBox);

    auto* askBox = Id(new QGroupBox(tr("Ask the server"), this), 12513);
    auto* askLayout = new QVBoxLayout(askBox);
    // The ids 0 to 2 are the values of modeAsk: always ask, ask without a local entry, and leave
    // it to the user when one is found.
    m_modeAsk = new QButtonGroup(this);
    askLayout->addWidget(Radio(IDC_CDDB_MODE_ALWAYS, tr("Always"), m_modeAsk, 0));
    askLayout->addWidget(Radio(IDC_CDDB_MODE_NO_LOCAL, tr("Only if no local entry is found"), m_modeAsk, 1));
    askLayout->addWidget(Radio(IDC_CDDB_MODE_ASK, tr("Ask if a local entry is found"), m_modeAsk, 2));
    layout->addWidget(askBox);

    // MusicBrainz beside the CDDB server: the order of the sources, the
    // service, the contact its rules ask for, front covers.
    auto* mbBox = Id(new QGroupBox(tr("MusicBrainz"), this), 12530);
    auto* mbForm = new QFormLayout(mbBox);
    // The order and the cover choice are stored as list indexes, unlike the encoder on the file
    // page, which is stored as text.
    m_mbOrder = List(12531, COptionsModel::CdInfoOrderEntries());
    mbForm->addRow(Id(new QLabel(tr("Ask:"), mbBox), 12532), m_mbOrder);
    m_mbServer = Id(new QLineEdit(mbBox), 12533);
    mbForm->addRow(Id(new QLabel(tr("Service:"), mbBox), 12534), m_mbServer);
    m_mbContact = Id(new QLineEdit(mbBox), 12535);
    mbForm->addRow(Id(new QLabel(tr("Contact:"), mbBox), 12536), m_mbContact);
    m_mbCover = List(12537, COptionsModel::CoverEntries());
    mbForm->addRow(Id(new QLabel(tr("Front cover:"), mbBox), 12538), m_mbCover);
    layout->addWidget(mbBox);

    m_ask = Check(IDC_CDDB_ASK, tr("Get CD information automatically during 'Record ALL'"));
    m_closeDialup = Check(IDC_CDDB_CLOSE_DIALUP, tr("Hang up the dial-up connection afterwards"));
    m_closeDialupAsk = Check(IDC_CDDB_CLOSE_DIALUP_ASK, tr("Ask before hanging up"));
    m_confirmAdd = Check(IDC_CDDB_CONFIRM_ADD, tr("Ask before adding found information to the local store"));
    m_showEdit = Check(IDC_CDDB_SHOW_EDIT, tr("Open the edit dialog after an inquiry"));
    for (QWidget* w : {m_ask, m_closeDialup, m_closeDialupAsk, m_confirmAdd, m_showEdit}) layout->addWidget(w);
    m_closeDialupAsk->setContentsMargins(20, 0, 0, 0);
    layout->addStretch(1);

    // Two boxes on this page govern other controls: hanging up the line governs the question
    // before it, and the proxy box governs the address and port.
    connect(m_closeDialup, &QCheckBox::clicked, this, &COptionsPage::Reevaluate);
    connect(m_proxy, &QCheckBox::clicked, this, &COptionsPage::Reevaluate);
    // A signal connected to a signal: the page has neither the model nor the client and only
    // reports that the button was pressed.
    connect(change, &QPushButton::clicked, this, &CPropPageCddb::ChangeServer);
    connect(local, &QPushButton::clicked, this, &CPropPageCddb::SetLocal);
}

void CPropPageCddb::Load(const OptionsValues& v)
{
    Set(m_ask, v.askCddb);
    Set(m_closeDialup, v.closeDialup);
    Set(m_closeDialupAsk, v.closeDialupAsk);
    Set(m_confirmAdd, v.confirmAddNewEntry);
    // modeAsk must be 0, 1 or 2, the ids given to the buttons in the constructor; button() has no
    // button to return for other numbers.
    m_modeAsk->button(v.modeAsk)->setChecked(true);
    Set(m_showEdit, v.showEdit);
    m_email->setText(Q(v.email));
    m_server->setText(Q(v.server));
    Set(m_proxy, v.proxy);
    m_proxyServer->setText(Q(v.proxyServer));
    m_proxyPort->setText(Q(v.proxyPort));
    m_mbOrder->setCurrentIndex(v.mbOrder);
    m_mbServer->setText(Q(v.mbServer));
    m_mbContact->setText(Q(v.mbContact));
    m_mbCover->setCurrentIndex(v.mbCover);
}

void CPropPageCddb::Store(OptionsValues& v) const
{
    v.askCddb = Get(m_ask);
    v.closeDialup = Get(m_closeDialup);
    v.closeDialupAsk = Get(m_closeDialupAsk);
    v.confirmAddNewEntry = Get(m_confirmAdd);
    v.modeAsk = m_modeAsk->checkedId();
    v.showEdit = Get(m_showEdit);
    v.email = S(m_email->text());
    // The read-only field is read back like any other, so it must always show the model's current
    // server. If it did not, the next Store() would put the old name back.
    v.server = S(m_server->text());
    v.proxy = Get(m_proxy);
    v.proxyServer = S(m_proxyServer->text());
    // The port is kept as text and passed on as typed; no number is made of it here.
    v.proxyPort = S(m_proxyPort->text());
    v.mbOrder = m_mbOrder->currentIndex();
    v.mbServer = S(m_mbServer->text());
    v.mbContact = S(m_mbContact->text());
    v.mbCover = m_mbCover->currentIndex();
}

void CPropPageCddb::ApplyEnables(const OptionsEnables& e)
{
    m_closeDialupAsk->setEnabled(e.closeDialupAsk);
    // Address and port share one flag, as neither is of use without the other.
    m_proxyServer->setEnabled(e.proxyFields);
    m_proxyPort->setEnabled(e.proxyFields);
}

// Has to follow each change the model makes to the server, because Store() takes the name from
// this field. It leaves the other fields alone, so edits not yet stored stay on screen.
void CPropPageCddb::ShowServer(const std::string& server) { m_server->setText(Q(server)); }

// ---------------------------------------------------------------- Misc (126)

CPropPageMisc::CPropPageMisc(const std::vector<std::string>& languages, std::function<void(QWidget*)> setPlayer,
                             std::function<void(QWidget*)> restorePlayer, QWidget* parent)
    : COptionsPage(IDD_PAGE_MISC, parent)
{
    auto* layout = new QVBoxLayout(this);
    m_openTray = Check(IDC_MISC_OPEN_TRAY, tr("Open the tray after 'Record ALL'"));
    m_closeProg = Check(IDC_MISC_CLOSE_PROG, tr("Close Trovast after 'Record ALL'"));
    m_single = Check(IDC_MISC_SINGLE_INSTANCE, tr("Allow only one running Trovast"));
    layout->addWidget(m_openTray);
    layout->addWidget(m_closeProg);
    layout->addWidget(m_single);

    auto* backupBox = Id(new QGroupBox(tr("Backup of the CD information store"), this), 12603);
    auto* form = new QFormLayout(backupBox);
    // A count of 0 switches the backup off, as the label beside the field tells the user.
    m_backupCount = Spin(12604, 12605);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(m_backupCount);
    countRow->addWidget(Id(new QLabel(tr("(0:disabled)"), backupBox), 12606));
    countRow->addStretch(1);
    form->addRow(Id(new QLabel(tr("Generations:"), backupBox), 12613), countRow);
    m_backupPath = Id(new QLineEdit(backupBox), 12608);
    QPushButton* browse = Button(backupBox, 12607, tr("..."));
    form->addRow(Id(new QLabel(tr("Folder:"), backupBox), 12614), Row(m_backupPath, browse));
    layout->addWidget(backupBox);
    connect(browse, &QPushButton::clicked, this, [this] {
        std::string folder = S(m_backupPath->text());
        CBnFileDialog dlg;
        // As on the Filename page, the string goes in with the present folder and comes out with
        // the new one, and a cancelled dialog leaves the field as it was.
        if (dlg.BrowseForFolder(folder, "Select folder to save CDPLAYER*.INI.")) m_backupPath->setText(Q(folder));
    });

    m_lngEnable = Check(IDC_MISC_LNG_ENABLE, tr("Use language file:"));
    // The names are handed in by the dialog from the model. The list may be empty, which Store()
    // has to allow for.
    m_lng = List(12611, languages);
    auto* lngRow = new QHBoxLayout;
    lngRow->addWidget(m_lngEnable);
    lngRow->addWidget(m_lng, 1);
    layout->addLayout(lngRow);
    connect(m_lngEnable, &QCheckBox::clicked, this, &COptionsPage::Reevaluate);

    auto* playerBox = Id(new QGroupBox(tr("CD player"), this), 12615);
    auto* playerRow = new QHBoxLayout(playerBox);
    QPushButton* set = Button(playerBox, IDC_MISC_SET_CD_PLAYER,
                              Builtin(IDC_MISC_SET_CD_PLAYER, "Set Trovast as default CD player"));
    QPushButton* restore = Button(playerBox, 12612, tr("Restore previous CD player"));
    playerRow->addWidget(set);
    playerRow->addWidget(restore);
    playerRow->addStretch(1);
    layout->addWidget(playerBox);
    layout->addStretch(1);
    // Each button calls a function handed in by the dialog, with this page as the parent for any
    // window it opens. The copy held by the lambda lives as long as the connection.
    connect(set, &QPushButton::clicked, this, [this, setPlayer] {
        if (setPlayer) setPlayer(this);
    });
    connect(restore, &QPushButton::clicked, this, [this, restorePlayer] {
        if (restorePlayer) restorePlayer(this);
    });
}

void CPropPageMisc::Load(const OptionsValues& v)
{
    Set(m_openTray, v.afterRecordOpenTray);
    Set(m_closeProg, v.afterRecordCloseProg);
    Set(m_single, v.singleInstance);
    m_backupCount->setValue(v.backupCount);
    m_backupPath->setText(Q(v.backupPath));
    Set(m_lngEnable, v.lngEnable);
    // The language is looked up by name. A name that is not in the list gives -1 and leaves no
    // entry selected.
    m_lng->setCurrentIndex(m_lng->findText(Q(v.lng)));
}

void CPropPageMisc::Store(OptionsValues& v) const
{
    v.afterRecordOpenTray = Get(m_openTray);
    v.afterRecordCloseProg = Get(m_closeProg);
    v.singleInstance = Get(m_single);
    v.backupCount = m_backupCount->value();
    v.backupPath = S(m_backupPath->text());
    v.lngEnable = Get(m_lngEnable);
    // An empty list has no current text, and storing that would wipe the language name in the
    // settings. The name already in v is kept instead.
    if (m_lng->count() > 0) v.lng = S(m_lng->currentText());
}

void CPropPageMisc::ApplyEnables(const OptionsEnables& e)
{
    // The check box has a flag of its own beside that of the list, so the choice of a language can
    // be blocked as a whole or only the list greyed out.
    m_lngEnable->setEnabled(e.languageCheck);
    m_lng->setEnabled(e.languageList);
}

// ---------------------------------------------------------------- Secure reading (127)

CPropPageSecure::CPropPageSecure(QWidget* parent) : COptionsPage(IDD_PAGE_SECURE, parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* readBox = Id(new QGroupBox(tr("Reading"), this), 12720);
    auto* form = new QFormLayout(readBox);
    m_mode = List(12701, COptionsModel::ReadModeEntries());
    form->addRow(Id(new QLabel(tr("Read mode:"), readBox), 12700), m_mode);
    m_agreeing = Spin(12703, 12723);
    auto* agreeingLabel = Id(new QLabel(tr("Reads that must agree:"), readBox), 12702);
    form->addRow(agreeingLabel, m_agreeing);
    m_maxRereads = Spin(12705, 12724);
    auto* rereadsLabel = Id(new QLabel(tr("Re-reads of a block at most:"), readBox), 12704);
    form->addRow(rereadsLabel, m_maxRereads);
    m_c2 = Check(12706, tr("Use the drive's C2 error pointers"));
    m_cache = Check(12707, tr("Read past the drive's cache between two reads"));
    m_trustC2 = Check(12711, tr("Take a read without C2 errors as it is (no confirming read)"));
    form->addRow(QString(), m_c2);
    form->addRow(QString(), m_trustC2);
    form->addRow(QString(), m_cache);
    // QSpinBox starts at 0 by default, so a negative correction can be entered only if the model's
    // range for this id has a negative minimum.
    m_offset = Spin(12709, 12725);
    auto* offsetLabel = Id(new QLabel(tr("Read offset correction (samples):"), readBox), 12708);
    form->addRow(offsetLabel, m_offset);
    m_testCopy = Check(12710, tr("Test and copy: read each track twice and compare the CRCs"));
    form->addRow(QString(), m_testCopy);
    layout->addWidget(readBox);
    // Controls that follow the secureControls flag, with their labels. m_trustC2 is missing on
    // purpose, as ApplyEnables() gives it a flag of its own, and m_testCopy belongs to no group
    // and stays usable in each mode.
    m_secureWidgets = {agreeingLabel, m_agreeing, rereadsLabel, m_maxRereads, m_c2, m_cache};
    // The offset is a group of its own, so it can be usable in a mode in which the controls for
    // repeated reads are not.
    m_offsetWidgets = {offsetLabel, m_offset};

    auto* filesBox = Id(new QGroupBox(tr("Beside the files"), this), 12721);
    auto* filesForm = new QFormLayout(filesBox);
    m_log = Check(12712, tr("Write the rip log"));
    filesForm->addRow(QString(), m_log);
    m_cue = List(12714, COptionsModel::CueLayoutEntries());
    filesForm->addRow(Id(new QLabel(tr("Cue sheet:"), filesBox), 12713), m_cue);
    layout->addWidget(filesBox);

    auto* arBox = Id(new QGroupBox(tr("AccurateRip"), this), 12722);
    auto* arForm = new QFormLayout(arBox);
    m_arVerify = List(12716, COptionsModel::ArVerifyEntries());
    arForm->addRow(Id(new QLabel(tr("Check the rip:"), arBox), 12715), m_arVerify);
    m_arServer = Id(new QLineEdit(arBox), 12718);
    auto* serverLabel = Id(new QLabel(tr("Server:"), arBox), 12717);
    arForm->addRow(serverLabel, m_arServer);
    layout->addWidget(arBox);
    m_serverWidgets = {serverLabel, m_arServer};
    layout->addStretch(1);

    // These signals also fire when a value is set by program, unlike the clicked signals on the
    // other pages, so Load() can emit Reevaluate before it is done. The dialog therefore connects
    // to the page only after loading it. qOverload picks the int version where the Qt version has
    // two.
    connect(m_mode, qOverload<int>(&QComboBox::currentIndexChanged), this, &COptionsPage::Reevaluate);
    connect(m_c2, &QCheckBox::toggled, this, &COptionsPage::Reevaluate);
    connect(m_arVerify, qOverload<int>(&QComboBox::currentIndexChanged), this, &COptionsPage::Reevaluate);
}

void CPropPageSecure::Load(const OptionsValues& v)
{
    // The read mode, cue layout and AccurateRip choice are list indexes counted from 0. An index
    // outside its list would leave nothing selected, and Store() would then read -1.
    m_mode->setCurrentIndex(v.srMode);
    m_agreeing->setValue(v.srAgreeing);
    m_maxRereads->setValue(v.srMaxRereads);
    Set(m_c2, v.srUseC2);
    Set(m_trustC2, v.srTrustC2);
    Set(m_cache, v.srDefeatCache);
    m_offset->setValue(v.readOffset);
    Set(m_testCopy, v.srTestCopy);
    Set(m_log, v.writeLog);
    m_cue->setCurrentIndex(v.cueLayout);
    m_arVerify->setCurrentIndex(v.arVerify);
    m_arServer->setText(Q(v.arServer));
}

void CPropPageSecure::Store(OptionsValues& v) const
{
    v.srMode = m_mode->currentIndex();
    v.srAgreeing = m_agreeing->value();
    v.srMaxRereads = m_maxRereads->value();
    v.srUseC2 = Get(m_c2);
    v.srTrustC2 = Get(m_trustC2);
    v.srDefeatCache = Get(m_cache);
    // Comes back within the limits set by Spin(), because setValue() in Load() has already clamped
    // a stored value that lay outside them.
    v.readOffset = m_offset->value();
    v.srTestCopy = Get(m_testCopy);
    v.writeLog = Get(m_log);
    v.cueLayout = m_cue->currentIndex();
    v.arVerify = m_arVerify->currentIndex();
    v.arServer = S(m_arServer->text());
}

void CPropPageSecure::ApplyEnables(const OptionsEnables& e)
{
    for (QWidget* w : m_secureWidgets) w->setEnabled(e.secureControls);
    // Has its own flag because it depends on more than the group above: toggling the C2 box leads
    // through Reevaluate back to this line.
    m_trustC2->setEnabled(e.trustC2);
    for (QWidget* w : m_offsetWidgets) w->setEnabled(e.readOffset);
    for (QWidget* w : m_serverWidgets) w->setEnabled(e.arServer);
}
