#pragma once
// Two small controls of the main view: the spin buttons beside the record
// selection's fields, and the position slider with its selection band.
#include <QAbstractSpinBox>
#include <QSlider>

/// Up and down arrows with no value of their own: every step goes to the
/// model as +1 or -1, which carries and guards it.
class CSpinButton : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit CSpinButton(QWidget* parent = nullptr);
    void stepBy(int steps) override;

signals:
    void stepped(int step);

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
};

/// The position slider: paints the record selection as a band under the
/// groove. Releasing the mouse plays from there; the keyboard does not.
class CPositionSlider : public QSlider {
    Q_OBJECT
public:
    explicit CPositionSlider(QWidget* parent = nullptr);
    /// The band in slider units; from == to shows none.
    void SetBand(int from, int to);
    int BandFrom() const { return m_from; }
    int BandTo() const { return m_to; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_from = 0;
    int m_to = 0;
};
