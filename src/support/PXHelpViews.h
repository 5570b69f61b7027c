#pragma once
// The small views of the learning guide: a picture with a caption, the start
// button, and pictures with a diagonal connector line. A caption is made at
// the first drawing from the fields set by then; later drawings leave it as
// it is.
#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QWidget>

class QLabel;

class PXHelpImageView : public QWidget
{
    Q_OBJECT
public:
    explicit PXHelpImageView(QWidget *parent = nullptr);

    QString nameStr;
    int titleFont = 13;
    double heightValue = 10;
    QColor textColor = Qt::white;
    // The picture; without one a rounded box of `boxColor` stands for it.
    QImage image;
    QColor boxColor = QColor(170, 170, 170);

    QLabel *nameText() const { return m_nameText; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_nameText = nullptr;
};

class PXHelpButton : public QAbstractButton
{
    Q_OBJECT
public:
    // `languageCode` picks the caption's size: 12 points for "es", "fr" and
    // "de", 14 for "ja", 16 for any other.
    explicit PXHelpButton(const QString &languageCode, QWidget *parent = nullptr);

    QString nameStr;
    double heightValue = 20;
    QLabel *buttonTextFiled() const { return m_caption; }
    static int captionPointSize(const QString &languageCode);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_language;
    QLabel *m_caption = nullptr;
};

// A picture with a 1-point line in RGB(236, 114, 114) from its lower-left to
// its upper-right corner.
class PXHelpLineImageView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    QImage image;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The same line from the upper-left to the lower-right corner.
class PXHelpLine2ImageView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    QImage image;

protected:
    void paintEvent(QPaintEvent *event) override;
};
