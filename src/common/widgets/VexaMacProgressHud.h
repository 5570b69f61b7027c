#pragma once
// Progress overlay: a translucent black rounded box centred in a host widget,
// showing a spinner (mode 0), a text (mode 1) or a spinner above a text
// (mode 2) while work runs.

#include <QRectF>
#include <QString>
#include <QWidget>

class QLabel;
class PXSpinner;

class VexaMacProgressHud : public QWidget {
    Q_OBJECT
public:
    // The overlay made with a zero frame, or with `frame` in its parent.
    explicit VexaMacProgressHud(QWidget* parent = nullptr);
    VexaMacProgressHud(const QRectF& frame, QWidget* parent = nullptr);

    qint64 mode() const { return m_mode; }
    void setMode(qint64 mode);
    QString text() const { return m_text; }
    void setText(const QString& text);
    double labelWidth() const { return m_labelWidth; }
    void setLabelWidth(double w) { m_labelWidth = w; }
    PXSpinner* progressIndicator() const { return m_progressIndicator; }
    QLabel* textLab() const { return m_textLab; }

    // Adds the overlay on top of `host`'s children, lays it out and shows it.
    void showProgressHudInView(QWidget* host);
    // Rounded translucent background on, spinner turning.
    void show();
    // Spinner stopped; the overlay leaves its host.
    void hide();
    void showAfterDelay(double seconds);
    void hideAfterDelay(double seconds);
    void updateControls();

    bool backgroundShown() const { return m_backgroundShown; }

    // The frames of the layout of `mode` for a host of size `host`, with
    // labelWidth `lw`: the overlay in its host, the spinner and the text in
    // the overlay (y up). Empty optional parts mean "unchanged".
    struct Layout {
        bool valid = false;
        bool textHidden = false;
        bool spinnerHidden = false;
        QRectF frame;
        QRectF spinner;  // null: unchanged
        QRectF text;     // null: unchanged
    };
    static Layout layoutFor(qint64 mode, QSizeF host, double lw);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build(const QRectF& frame);

    qint64 m_mode = 0;
    QString m_text;
    double m_labelWidth = 80;
    PXSpinner* m_progressIndicator = nullptr;
    QLabel* m_textLab = nullptr;
    bool m_backgroundShown = false;
};
