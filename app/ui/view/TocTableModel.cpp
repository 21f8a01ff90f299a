/*
 * Answers a table view's questions straight from the view model's list and keeps no rows of its
 * own. Cell texts, titles and alignment are looked up at each call, so Reload is needed to make
 * the view ask again after the rows change.
 */
#include "TocTableModel.h"

CTocTableModel::CTocTableModel(const CMainViewModel& model, QObject* parent)
    : QAbstractTableModel(parent), m_model(model)
{
    // Row types 1 audio, 2 index, 3 data, 4 whole CD.
    m_icons[0] = QIcon(QStringLiteral(":/view/icons/audio.png"));
    m_icons[1] = QIcon(QStringLiteral(":/view/icons/index.png"));
    m_icons[2] = QIcon(QStringLiteral(":/view/icons/data.png"));
    m_icons[3] = QIcon(QStringLiteral(":/view/icons/wholecd.png"));
}

int CTocTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : m_model.List().RowCount();
}

int CTocTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kTocColumnCount; }

QVariant CTocTableModel::data(const QModelIndex& index, int role) const
{
    const TocListRow* row = m_model.List().Row(index.row());
    if (!row) return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(m_model.List().CellText(index.row(), index.column(), m_model.Text()));
    case Qt::DecorationRole:
        // Types count from 1 and icons from 0, so type 3 takes m_icons[2]; a type outside 1 to 4
        // gets no icon.
        if (index.column() == 0 && row->type >= 1 && row->type <= 4) return m_icons[row->type - 1];
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue((CTocList::ColumnRightAligned(index.column()) ? Qt::AlignRight : Qt::AlignLeft) |
                                   Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant CTocTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) return QString::fromStdString(CTocList::ColumnTitle(section, m_model.Text()));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue((CTocList::ColumnRightAligned(section) ? Qt::AlignRight : Qt::AlignLeft) |
                                   Qt::AlignVCenter);
    return {};
}

void CTocTableModel::Reload()
{
    // The reset makes an attached view drop its selection and current row.
    beginResetModel();
    endResetModel();
}
