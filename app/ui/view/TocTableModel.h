#pragma once
// The TOC list as a Qt table: a thin adapter over the view model's rows.
#include <appcore/MainViewModel.h>

#include <QAbstractTableModel>
#include <QIcon>

class CTocTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CTocTableModel(const CMainViewModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    /// The rows were rebuilt.
    void Reload();

private:
    const CMainViewModel& m_model;
    QIcon m_icons[4];  // by row type - 1
};
