#pragma once
// The learning guide: a one-page panel comparing a scattered way of learning
// (grey panel: the instrument names as separate captions) with a mind map
// (red panel: the same names joined by connector lines), two students,
// slogans and a start button that posts "disAppearHelpViewNotification".
// Captions and sizes follow the language code. The guide is dormant: the
// project window can present it, but nothing does.
#include <QWidget>

class QLabel;
class PXHelpButton;
class PXHelpImageView;

inline const QString kDisAppearHelpViewNotification = QStringLiteral("disAppearHelpViewNotification");

class PXLaunchHelpViewController : public QWidget
{
    Q_OBJECT
public:
    enum class Caption {
        Music, BassDrum, Percussion, DrumKit, Flute, WoodenFlute, Woodwind, Cello, String, Violin,
        LowStudent, HighStudent
    };
    struct CaptionMetrics
    {
        int font = 12;
        double inset = 10;
        friend bool operator==(const CaptionMetrics &, const CaptionMetrics &) = default;
    };

    // `languageCode`: the locale's language ("zh" for zh_CN); empty: the
    // system locale's.
    explicit PXLaunchHelpViewController(const QString &languageCode = QString(), QWidget *parent = nullptr);

    static QString systemLanguageCode();
    // Font size and inset of a caption for a language; `red` for the red panel.
    static CaptionMetrics metrics(Caption caption, bool red, const QString &languageCode);

    void disAppearVC();
    QString languageCode() const { return m_language; }

    PXHelpButton *studyButton = nullptr;
    PXHelpImageView *MusicImageView = nullptr, *drumImageView = nullptr, *hitImageView = nullptr,
                    *drumkitImageView = nullptr, *fluteImageVIew = nullptr, *woodenFluteImageView = nullptr,
                    *woodenImageView = nullptr, *celloImageView = nullptr, *bowstringImageView = nullptr,
                    *violinImageView = nullptr, *studyBadImageView = nullptr, *studyGoodImageView = nullptr;
    PXHelpImageView *redMusicImageView = nullptr, *redBowstringImageView = nullptr, *redWoodenImageView = nullptr,
                    *redHitImageView = nullptr, *redViolinImageView = nullptr, *redCelloImageView = nullptr,
                    *redFluteImageView = nullptr, *redWoodenFluteImageView = nullptr,
                    *redDrumkitImageView = nullptr, *redDrumImageView = nullptr;
    QLabel *traditionLabel = nullptr, *grayMainLabel = nullptr, *redMianLabel = nullptr, *helpStudyLabel = nullptr,
           *efficientLabel = nullptr, *whiteStudyLabel = nullptr, *grayStudyLabel = nullptr,
           *blackTraditionLabel = nullptr, *grayTraditionLabel = nullptr;

private:
    void buildLayout();
    void setSubView();
    void setTraditionView();
    void setEfficientView();
    void setOtherView();
    void setLine();

    QString m_language;
};
