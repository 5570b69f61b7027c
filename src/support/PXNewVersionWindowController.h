#pragma once
// The what's-new window: four new features with texts and, for the first
// two, pictures chosen by the user's first preferred language. A project
// window shows it once, on the first launch of version "1.7"
// (showIfFirstLaunch), fixed at 580 x 572 at the floating level.
#include <QString>
#include <QWidget>

class QLabel;

class PXNewVersionWindowController : public QWidget
{
    Q_OBJECT
public:
    // `preferredLanguage` is the user's first preferred language (by default
    // Bundle::preferredLanguage()); "zh-Hans" in it picks the Chinese pictures.
    explicit PXNewVersionWindowController(const QString &preferredLanguage = QString(), QWidget *parent = nullptr);

    // Whether the window is due: "version1.7" absent and the short version
    // exactly "1.7".
    static bool isDue(const QString &shortVersion);
    // Shows a new window when due and stores "first" under "version1.7";
    // returns the window (owned by the caller) or null.
    static PXNewVersionWindowController *showIfFirstLaunch(const QString &shortVersion);

    void initData();
    void show();
    void closeAction();
    QString importImageName() const { return m_importImage; }
    QString compileImageName() const { return m_compileImage; }

    QLabel *topTitleLabel = nullptr;
    QWidget *topBackView = nullptr;
    QWidget *lineView = nullptr;
    QWidget *closeBtn = nullptr;
    QLabel *importLabel = nullptr;
    QLabel *importDetailLabel = nullptr;
    QLabel *importImgView = nullptr;
    QLabel *compileLabel = nullptr;
    QLabel *compileDetailLabel = nullptr;
    QLabel *compileImgView = nullptr;
    QLabel *synLabel = nullptr;
    QLabel *synDetailLabel = nullptr;
    QLabel *printLabel = nullptr;
    QLabel *printDetailLabel = nullptr;

private:
    void windowDidLoad(const QString &preferredLanguage);

    QString m_importImage;
    QString m_compileImage;
};
