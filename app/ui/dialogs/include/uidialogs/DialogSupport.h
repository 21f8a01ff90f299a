#pragma once
// Small helpers every dialog of the program uses: control numbers on widgets
// (so language files, tests and screenshots find them), text conversion, and
// retranslation through the language file.
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class CLanguageFile;
class QAbstractButton;
class QLineEdit;

namespace uidlg {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

/// Gives a widget its control number: objectName "c<id>", property "ctrlId".
template <typename W>
W* Id(W* widget, int id)
{
    widget->setObjectName(QStringLiteral("c%1").arg(id));
    widget->setProperty("ctrlId", id);
    return widget;
}

/// The child carrying a control number, or nullptr.
template <typename W = QWidget>
W* Find(const QWidget* parent, int id)
{
    return parent->findChild<W*>(QStringLiteral("c%1").arg(id));
}

/// Records the dialog number (property "dialogNumber", for F1) and lets the
/// language file retranslate a dialog's numbered buttons, group
/// boxes and labels; `setCaption` receives the dialog's own caption when the
/// language file has one (nullptr: the window title).
void Translate(QWidget* dialog, const CLanguageFile* language, int dialogNumber,
               std::function<void(const QString&)> setCaption = nullptr);

/// Plain text on every label that shows outside text.
void PlainLabels(QWidget* root);

/// Limits what the user types into `edit` to `limit` characters, without
/// QLineEdit's maximum length, which would also cut a longer text set by the
/// program (a stored path, a folder chosen in the browser) and so change it
/// on OK. A longer text stays as it is; edits may shorten it but never make
/// it longer.
void LimitTypedLength(QLineEdit* edit, int limit);

}  // namespace uidlg
