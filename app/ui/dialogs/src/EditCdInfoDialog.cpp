/*
 * Lets the user edit the disc and track texts of one TOC record in a modal dialog, and hands the
 * record back only after OK has succeeded. The widgets are a view on a CEditCdInfoModel: a user
 * action first copies the screen into the model with TakeFields(), then lets the model act, and
 * ShowTrack(), after FillList() where row texts may have changed, brings the result back. The
 * selected row lives in the model, and the list widget follows it.
 */
#include <uidialogs/EditCdInfoDialog.h>

#include <bncommon/UiHost.h>

#include <algorithm>
#include <cstring>
#include <uidialogs/DialogSupport.h>

#include <appcore/LanguageFile.h>
#include <appcore/LanguageIds.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QValidator>
#include <QVBoxLayout>

using uidlg::Id;
using uidlg::Q;
using uidlg::S;

namespace {

/// A one-line field: control characters become spaces as they are typed
/// (the user sees them replaced), and input beyond the field's bytes is refused.
class CFieldValidator : public QValidator {
public:
    CFieldValidator(int maxBytes, QObject* parent) : QValidator(parent), m_maxBytes(maxBytes) {}
    // Returns no Intermediate state, so QLineEdit drops an edit that makes the text too long and
    // keeps the previous text. The length is checked on the converted string because the limit
    // counts bytes, which setMaxLength() could not do.
    State validate(QString& input, int&) const override
    {
        std::string text = S(input);
        if (CEditCdInfoModel::CleanText(text, false)) input = Q(text);
        return CEditCdInfoModel::Fits(text, m_maxBytes, false) ? Acceptable : Invalid;
    }

private:
    int m_maxBytes;
};

QLineEdit* LineField(QWidget* parent, int id, int maxBytes)
{
    auto* edit = Id(new QLineEdit(parent), id);
    // QLineEdit does not take ownership of a validator, so the edit is made its parent and deletes
    // it.
    edit->setValidator(new CFieldValidator(maxBytes, edit));
    return edit;
}

/// A multi-line field: the same rules; an edit that makes the text too long
/// is undone.
QPlainTextEdit* TextField(QWidget* parent, int id, int maxBytes)
{
    auto* edit = Id(new QPlainTextEdit(parent), id);
    edit->setTabChangesFocus(true);
    edit->setProperty("lastGood", QString());
    // Text that needs no cleaning and fits becomes the new fallback. Cleaned text that fits
    // replaces the field's content, and text that is too long, cleaned or not, gives way to
    // lastGood. The fallback is a property of the widget so that SetText() can reach it too.
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, maxBytes] {
        std::string text = S(edit->toPlainText());
        const bool cleaned = CEditCdInfoModel::CleanText(text, true);
        const bool fits = CEditCdInfoModel::Fits(text, maxBytes, true);
        if (!cleaned && fits) {
            edit->setProperty("lastGood", edit->toPlainText());
            return;
        }
        const QString replacement = fits ? Q(text) : edit->property("lastGood").toString();
        QTextCursor cursor = edit->textCursor();
        // setPlainText() puts the cursor back at the start, so its position is kept and cut to the
        // new length: position 12 with a replacement of ten characters becomes 10.
        const int pos = std::min<int>(cursor.position(), replacement.size());
        // Without the blocker setPlainText() would emit textChanged and enter this handler again.
        // As that call is suppressed, lastGood has to be set by hand below.
        QSignalBlocker block(edit);
        edit->setPlainText(replacement);
        edit->setProperty("lastGood", replacement);
        cursor = edit->textCursor();
        cursor.setPosition(fits ? pos : std::min<int>(pos, replacement.size()));
        edit->setTextCursor(cursor);
    });
    return edit;
}

// Fills a field made by TextField(). It sets the fallback as well, so that an edit refused later
// returns to this text and not to that of the track shown before.
void SetText(QPlainTextEdit* edit, const std::string& text)
{
    edit->setPlainText(Q(text));
    edit->setProperty("lastGood", Q(text));
}

}  // namespace

// The dialog works on the model's record, so on Cancel both toc and row keep the caller's values.
// row is output only; its value on entry is not read.
int CEditCdInfoDialog::Run(TOC& toc, int& row, const CLanguageFile* language, QWidget* parent,
                           CEditCdInfoModel::StoreWriter writer)
{
    CEditCdInfoDialog dialog(toc, language, parent, std::move(writer));
    if (dialog.exec() != QDialog::Accepted) return IDCANCEL;
    // A raw byte copy of the whole record, which holds only as long as TOC has no members that
    // need a real copy, such as a std::string.
    std::memcpy(static_cast<void*>(&toc), &dialog.Record(), sizeof(TOC));
    row = dialog.Model().SelectedRow();
    return IDOK;
}

CEditCdInfoDialog::CEditCdInfoDialog(const TOC& toc, const CLanguageFile* language, QWidget* parent,
                                     CEditCdInfoModel::StoreWriter writer)
    : QDialog(parent), m_model(toc, std::move(writer)), m_language(language)
{
    setObjectName(QStringLiteral("dlg%1").arg(IDD_EDIT_CDINFO));
    setWindowTitle(tr("Edit CD information"));

    auto* discBox = Id(new QGroupBox(tr("CD related information"), this), 10500);
    auto* discGrid = new QGridLayout(discBox);
    auto label = [](QWidget* p, int id, const QString& text) { return Id(new QLabel(text, p), id); };
    // Both ids are shown straight from toc. They are read-only and not kept as members, and
    // TakeFields() does not read them back.
    auto* mediaId = Id(new QLineEdit(Q(toc.szMediaId), discBox), IDC_EDIT_MEDIA_ID);
    mediaId->setReadOnly(true);
    auto* discId = Id(new QLineEdit(Q(toc.szDiscId), discBox), IDC_EDIT_DISC_ID);
    discId->setReadOnly(true);
    m_artist = LineField(discBox, IDC_EDIT_ARTIST, kEditTitleBytes);
    m_title = LineField(discBox, IDC_EDIT_TITLE, kEditTitleBytes);
    m_year = LineField(discBox, IDC_EDIT_YEAR, kEditYearBytes);
    m_year->setMaximumWidth(80);
    m_extDisc = TextField(discBox, IDC_EDIT_EXT_DISC, kEditExtBytes);
    m_category = Id(new QComboBox(discBox), IDC_EDIT_CATEGORY);
    // The model stores the category and genre as indexes, so each combo box must keep the order of
    // its entry list; sorting it would select other entries.
    for (const std::string& c : CEditCdInfoModel::CategoryEntries()) m_category->addItem(Q(c));
    m_genre = Id(new QComboBox(discBox), IDC_EDIT_GENRE);
    for (const std::string& g : CEditCdInfoModel::GenreEntries()) m_genre->addItem(Q(g));
    m_genre->setMaxVisibleItems(20);

    discGrid->addWidget(label(discBox, 10501, tr("Media ID")), 0, 0);
    discGrid->addWidget(mediaId, 0, 1);
    discGrid->addWidget(label(discBox, 10503, tr("CDDB ID")), 0, 2);
    discGrid->addWidget(discId, 0, 3);
    discGrid->addWidget(label(discBox, 10505, tr("Artist")), 1, 0);
    discGrid->addWidget(m_artist, 1, 1, 1, 3);
    discGrid->addWidget(label(discBox, 10507, tr("Title")), 2, 0);
    discGrid->addWidget(m_title, 2, 1, 1, 3);
    discGrid->addWidget(label(discBox, 10509, tr("Category")), 3, 0);
    discGrid->addWidget(m_category, 3, 1);
    discGrid->addWidget(label(discBox, 10511, tr("ID3 Genre")), 3, 2);
    discGrid->addWidget(m_genre, 3, 3);
    discGrid->addWidget(label(discBox, 10513, tr("Year")), 4, 0);
    discGrid->addWidget(m_year, 4, 1);
    discGrid->addWidget(label(discBox, 10515, tr("Extended Title")), 5, 0, Qt::AlignTop);
    discGrid->addWidget(m_extDisc, 5, 1, 1, 3);
    discGrid->setColumnStretch(1, 1);
    discGrid->setColumnStretch(3, 1);
    m_extDisc->setMinimumHeight(60);
    m_extDisc->setMaximumHeight(100);

    m_trackGroup = Id(new QGroupBox(tr("Track related information"), this), IDC_EDIT_TRACK_GROUP);
    auto* trackGrid = new QGridLayout(m_trackGroup);
    m_list = Id(new QTreeWidget(m_trackGroup), IDC_EDIT_TRACK_LIST);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The position of an item is used as the model's row number, so the list must stay in the
    // order FillList() gives it.
    m_list->setSortingEnabled(false);
    m_list->setHeaderLabels({tr("Track"), tr("Extended Title")});
    m_list->header()->setSectionsClickable(false);
    m_list->setColumnWidth(0, 200);
    // Eight rows at any font (a fixed height showed about four at 1.5 times).
    const int rowHeight = std::max(m_list->fontMetrics().height() + 4, m_list->iconSize().height());
    m_list->setMinimumHeight(m_list->header()->sizeHint().height() + 8 * rowHeight + 2 * m_list->frameWidth() + 2);
    m_trackTitle = LineField(m_trackGroup, IDC_EDIT_TRACK_TITLE, kEditTitleBytes);
    m_trackExt = TextField(m_trackGroup, IDC_EDIT_TRACK_EXT, kEditExtBytes);
    m_trackExt->setMinimumHeight(60);
    m_save = Id(new QPushButton(tr("&Save\nTitle and Extended Title"), m_trackGroup), IDC_EDIT_SAVE);
    trackGrid->addWidget(m_list, 0, 0, 1, 3);
    trackGrid->addWidget(label(m_trackGroup, 10519, tr("Title")), 1, 0);
    trackGrid->addWidget(m_trackTitle, 1, 1);
    trackGrid->addWidget(label(m_trackGroup, 10521, tr("Extended Title")), 2, 0, Qt::AlignTop);
    trackGrid->addWidget(m_trackExt, 2, 1);
    trackGrid->addWidget(m_save, 1, 2, 2, 1);
    trackGrid->setColumnStretch(1, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Id(buttons->button(QDialogButtonBox::Ok), 1)->setAutoDefault(false);
    Id(buttons->button(QDialogButtonBox::Cancel), 2)->setAutoDefault(false);
    // Enter in a one-line field therefore presses Save and not OK. Without a default set here the
    // button box would make OK the default when the dialog is shown.
    m_save->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CEditCdInfoDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CEditCdInfoDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &CEditCdInfoDialog::SaveTrack);
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!item) return;
        const int row = m_list->indexOfTopLevelItem(item);
        if (row == m_model.SelectedRow()) return;
        // The order matters: the fields still hold what was typed for the row being left, and
        // ShowTrack() overwrites them. Going from row 2 to row 4, the texts of row 2 reach the
        // model before SelectTrack(4) runs.
        TakeFields();
        m_model.SelectTrack(row);
        ShowTrack();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(discBox, 0);
    layout->addWidget(m_trackGroup, 1);
    layout->addWidget(buttons);

    uidlg::Translate(this, language, IDD_EDIT_CDINFO);
    uidlg::PlainLabels(this);

    m_artist->setText(Q(m_model.artist));
    m_title->setText(Q(m_model.title));
    m_year->setText(Q(m_model.year));
    SetText(m_extDisc, m_model.extDisc);
    m_category->setCurrentIndex(m_model.categoryIndex);
    m_genre->setCurrentIndex(m_model.genreIndex);
    // The list must be filled before ShowTrack(), which looks up the selected item in it.
    // ShowTrack() also comes after Translate(), so the group caption with the track number is the
    // last one written.
    FillList();
    ShowTrack();
    m_artist->setFocus();
    resize(620, 640);
}

// The track texts go into the model's edit buffer for the selected row; the list keeps its old
// texts until SaveTrack() succeeds and refills it.
void CEditCdInfoDialog::TakeFields()
{
    m_model.artist = S(m_artist->text());
    m_model.title = S(m_title->text());
    m_model.year = S(m_year->text());
    m_model.extDisc = S(m_extDisc->toPlainText());
    m_model.categoryIndex = m_category->currentIndex();
    m_model.genreIndex = m_genre->currentIndex();
    m_model.trackTitle = S(m_trackTitle->text());
    m_model.trackExt = S(m_trackExt->toPlainText());
}

// Clearing deletes the items and with them the selection, so ShowTrack() has to follow. The
// blocker keeps the row handler from running during the rebuild.
void CEditCdInfoDialog::FillList()
{
    QSignalBlocker block(m_list);
    m_list->clear();
    for (int i = 0; i < m_model.RowCount(); ++i)
        m_list->addTopLevelItem(new QTreeWidgetItem({Q(m_model.RowTitle(i)), Q(m_model.RowExt(i))}));
}

void CEditCdInfoDialog::ShowTrack()
{
    std::string format = "Title related information, selected Track: %02d";
    // m_language is a plain pointer used for as long as the dialog lives, so the language file
    // must outlive it. Without one the English format above is used.
    if (m_language) format = m_language->GetText(IDS_TITLE_INFO);
    m_trackGroup->setTitle(Q(m_model.TrackGroupText(format)));
    const bool editable = m_model.TrackEditable();
    m_trackTitle->setEnabled(editable);
    m_trackExt->setEnabled(editable);
    m_save->setEnabled(editable);
    // topLevelItem() returns null for a row outside the list, and then no row is highlighted. The
    // blocker keeps this selection by program from reaching the handler meant for the user's
    // clicks.
    if (QTreeWidgetItem* item = m_list->topLevelItem(m_model.SelectedRow())) {
        QSignalBlocker block(m_list);
        m_list->setCurrentItem(item);
        item->setSelected(true);
        m_list->scrollToItem(item);
    }
    m_trackTitle->setText(Q(m_model.trackTitle));
    SetText(m_trackExt, m_model.trackExt);
}

void CEditCdInfoDialog::SaveTrack()
{
    TakeFields();
    // On failure the fields stay as typed and the cursor goes to the title. On success the focus
    // moves to the list, where the arrow keys lead on to another track.
    if (m_model.SaveTrack() != CEditCdInfoModel::Result::Ok) {
        m_trackTitle->setFocus();
        return;
    }
    FillList();
    ShowTrack();
    m_list->setFocus();
}

void CEditCdInfoDialog::accept()
{
    TakeFields();
    int focus = 0;
    const CEditCdInfoModel::Result r = m_model.Ok(&focus);
    if (r != CEditCdInfoModel::Result::Ok) {
        // For this result the model's selected track is shown again before the focus is set, since
        // a field still disabled from another row could not take it.
        if (r == CEditCdInfoModel::Result::EmptyTrackTitleOf) ShowTrack();
        if (QWidget* w = uidlg::Find(this, focus)) w->setFocus();
        return;
    }
    QDialog::accept();
}

// Esc and the window's close button end up here as well as Cancel. When the model's Cancel()
// returns false, the dialog stays open with its texts.
void CEditCdInfoDialog::reject()
{
    TakeFields();
    if (m_model.Cancel()) QDialog::reject();
}
