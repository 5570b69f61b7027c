/*
 * Builds a one-page guide of fixed size that shows the same instrument names twice, scattered in
 * grey boxes and joined as a tree in red ones. The constructor settles the language code,
 * buildLayout() creates the boxes, labels and button, and setSubView() fills them, so no setter
 * may run before buildLayout(). Both panels take their captions from one table, kCaptions, by
 * index, and metrics() gives the font size and inset for the language. setLine() adds the
 * connectors from numbers that have to agree with the red boxes' frames.
 */
#include "support/PXLaunchHelpViewController.h"

#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "support/PXHelpViews.h"

#include <QLabel>
#include <QLocale>

namespace {
QString text(const char *key, const char *fallback)
{
    return Bundle::localizedString(QString::fromUtf8(key), QStringLiteral("PXLocalize1_5_2"), QString::fromUtf8(fallback));
}

// The match is exact, so callers need a bare language code: "zh" is found in {"zh", "ja", "ko"},
// "zh_CN" is not.
bool isOneOf(const QString &code, std::initializer_list<const char *> codes)
{
    for (const char *c : codes)
        if (code == QLatin1String(c))
            return true;
    return false;
}

const QColor kGrey(160, 160, 160);
const QColor kRed(236, 114, 114);

QLabel *makeLabel(QWidget *parent, const QRect &frame, int pointSize, const QColor &color, bool bold = false)
{
    auto *label = new QLabel(parent);
    label->setGeometry(frame);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

PXHelpImageView *box(QWidget *parent, const QRect &frame, const QColor &color)
{
    auto *view = new PXHelpImageView(parent);
    view->setGeometry(frame);
    view->boxColor = color;
    return view;
}

// Limits a label to `lines` lines of its font.
void limitLines(QLabel *label, int lines)
{
    // Needs the label's final font, since the height comes from its metrics: at a line spacing of
    // 15, two lines give 15 * 2 + 2 = 32. A label that is already taller shrinks at once, and
    // later setGeometry() calls can't exceed the limit.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + 2);
}
} // namespace

// languageToCode() leaves out the territory, so a zh_CN system gives "zh", the form isOneOf() and
// metrics() compare with.
QString PXLaunchHelpViewController::systemLanguageCode()
{
    return QLocale::languageToCode(QLocale::system().language());
}

// Each case tests its special languages first and ends in a return for the rest, so an unknown
// code still gets a size and an inset. The panel matters for Music and BassDrum only: Music in
// "de" gives {14, 19} on grey but {12, 20} on red, where German has no entry of its own.
PXLaunchHelpViewController::CaptionMetrics PXLaunchHelpViewController::metrics(Caption caption, bool red,
                                                                               const QString &code)
{
    const bool cjk = isOneOf(code, {"zh", "ja", "ko"});
    switch (caption) {
    case Caption::Music:
        // The red panel's root box is narrower than the grey one.
        if (red)
            return cjk ? CaptionMetrics{20, 15} : CaptionMetrics{12, 20};
        if (cjk)
            return {25, 15};
        if (code == QLatin1String("de"))
            return {14, 19};
        if (code == QLatin1String("es"))
            return {15, 10};
        return {16, 20};
    case Caption::BassDrum:
        // For this caption "zh" and "ja" shrink the font to 12 on grey instead of enlarging it; on
        // red every code gets 13.
        if (!red && isOneOf(code, {"zh", "de", "es", "ja", "pt", "vi"}))
            return {12, 10};
        return {13, 10};
    case Caption::Flute:
        return {13, 10};
    case Caption::LowStudent:
    case Caption::HighStudent:
        if (cjk)
            return {20, 8};
        if (code == QLatin1String("fr"))
            return {11, 3};
        if (code == QLatin1String("de"))
            return {12, 11};
        if (code == QLatin1String("es"))
            return {10, 4};
        return {12, 2};
    default:
        if (cjk)
            return {14, 10};
        if (isOneOf(code, {"de", "fr", "es", "pt", "ru", "vi", "tr", "th"}))
            return {11, 10};
        return {12, 10};
    }
}

// An empty code falls back to the system's. m_language has to be set before the body runs, because
// buildLayout() hands it to the start button and the setters read it for sizes.
PXLaunchHelpViewController::PXLaunchHelpViewController(const QString &languageCode, QWidget *parent)
    : QWidget(parent), m_language(languageCode.isEmpty() ? systemLanguageCode() : languageCode)
{
    setObjectName(QStringLiteral("PXLaunchHelpViewController"));
    setFixedSize(900, 580);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    buildLayout();
    setSubView();
}

void PXLaunchHelpViewController::buildLayout()
{
    // Two panels side by side, the students and the start button below.
    // Boxes are tall enough for the largest caption font with its inset.
    grayMainLabel = makeLabel(this, QRect(20, 14, 420, 28), 16, QColor(102, 102, 102), true);
    redMianLabel = makeLabel(this, QRect(460, 14, 420, 28), 16, kRed, true);
    blackTraditionLabel = makeLabel(this, QRect(40, 46, 380, 30), 12, Qt::black);
    whiteStudyLabel = makeLabel(this, QRect(545, 48, 250, 28), 12, Qt::white);
    // The white text needs the red banner behind it, and a label fills its background only when
    // asked to.
    whiteStudyLabel->setAutoFillBackground(true);
    QPalette banner = whiteStudyLabel->palette();
    banner.setColor(QPalette::Window, kRed);
    whiteStudyLabel->setPalette(banner);

    // Grey panel: the names scattered, nothing joins them.
    MusicImageView = box(this, QRect(115, 88, 220, 70), kGrey);
    hitImageView = box(this, QRect(24, 176, 110, 40), kGrey);
    woodenImageView = box(this, QRect(318, 170, 110, 40), kGrey);
    drumImageView = box(this, QRect(170, 190, 110, 40), kGrey);
    bowstringImageView = box(this, QRect(60, 240, 100, 40), kGrey);
    fluteImageVIew = box(this, QRect(310, 232, 100, 40), kGrey);
    drumkitImageView = box(this, QRect(28, 300, 110, 40), kGrey);
    woodenFluteImageView = box(this, QRect(180, 256, 120, 40), kGrey);
    celloImageView = box(this, QRect(170, 316, 100, 40), kGrey);
    violinImageView = box(this, QRect(318, 296, 100, 40), kGrey);
    traditionLabel = makeLabel(this, QRect(20, 360, 420, 22), 11, QColor(153, 153, 153));

    // Red panel: the same names as a tree growing to the right.
    redMusicImageView = box(this, QRect(455, 186, 160, 70), kRed);
    // The class boxes span x 640 to 740 and their centres lie at 102 + 20 = 122, 201 + 20 = 221
    // and 300 + 20 = 320. setLine() repeats these numbers, so a moved box needs its lines moved
    // too.
    redHitImageView = box(this, QRect(640, 102, 100, 40), kRed);
    redWoodenImageView = box(this, QRect(640, 201, 100, 40), kRed);
    redBowstringImageView = box(this, QRect(640, 300, 100, 40), kRed);
    // Instrument boxes start at x 775, each pair centred 22 above and below its class: 80 + 20 =
    // 100 and 124 + 20 = 144 around 122.
    redDrumImageView = box(this, QRect(775, 80, 110, 40), kRed);
    redDrumkitImageView = box(this, QRect(775, 124, 110, 40), kRed);
    redFluteImageView = box(this, QRect(775, 179, 110, 40), kRed);
    redWoodenFluteImageView = box(this, QRect(775, 223, 110, 40), kRed);
    redViolinImageView = box(this, QRect(775, 278, 110, 40), kRed);
    redCelloImageView = box(this, QRect(775, 322, 110, 40), kRed);
    efficientLabel = makeLabel(this, QRect(460, 364, 420, 40), 11, QColor(102, 102, 102));

    // Students, slogans and the start button.
    studyBadImageView = box(this, QRect(110, 412, 200, 52), QColor(190, 190, 190));
    grayTraditionLabel = makeLabel(this, QRect(40, 468, 340, 22), 10, QColor(153, 153, 153));
    studyGoodImageView = box(this, QRect(590, 412, 200, 52), kRed);
    grayStudyLabel = makeLabel(this, QRect(520, 468, 340, 22), 10, QColor(153, 153, 153));
    helpStudyLabel = makeLabel(this, QRect(320, 412, 260, 52), 13, QColor(51, 51, 51));
    studyButton = new PXHelpButton(m_language, this);
    studyButton->setGeometry(350, 500, 200, 64);
    connect(studyButton, &QAbstractButton::clicked, this, &PXLaunchHelpViewController::disAppearVC);
}

void PXLaunchHelpViewController::setSubView()
{
    setTraditionView();
    setEfficientView();
    setOtherView();
    setLine();
}

namespace {
struct CaptionRow
{
    PXLaunchHelpViewController::Caption caption;
    const char *key;
    const char *fallback;
};

// The order of the rows is a contract: setTraditionView() and setEfficientView() pair row i with
// entry i of their own arrays, and nothing checks the match. A new row needs an entry at the same
// place in both.
const CaptionRow kCaptions[] = {
    {PXLaunchHelpViewController::Caption::Music, "BB_instrument_instrument", "Musical Instruments"},
    {PXLaunchHelpViewController::Caption::BassDrum, "BB_instrument_bassDrum", "Bass drum"},
    {PXLaunchHelpViewController::Caption::Percussion, "PX_BlowClass", "Percussion"},
    {PXLaunchHelpViewController::Caption::DrumKit, "PX_Drums", "Drum kit"},
    {PXLaunchHelpViewController::Caption::Flute, "PX_Flute", "Flute"},
    {PXLaunchHelpViewController::Caption::WoodenFlute, "PX_WoodenFlute", "Wooden flute"},
    {PXLaunchHelpViewController::Caption::Woodwind, "PX_WoodenClass", "Woodwind"},
    {PXLaunchHelpViewController::Caption::Cello, "PX_Cello", "Cello"},
    {PXLaunchHelpViewController::Caption::String, "BowstringClass", "String"},
    {PXLaunchHelpViewController::Caption::Violin, "PX_Violin", "Violin"},
    {PXLaunchHelpViewController::Caption::LowStudent, "SlackerStudent", "Low-ability student"},
    {PXLaunchHelpViewController::Caption::HighStudent, "StraightStudent", "High-ability student"},
};

void setCaption(PXHelpImageView *view, const CaptionRow &row, bool red, const QString &language, int alpha = 255)
{
    if (!view)
        return;
    const auto m = PXLaunchHelpViewController::metrics(row.caption, red, language);
    view->nameStr = text(row.key, row.fallback);
    view->titleFont = m.font;
    view->heightValue = m.inset;
    view->textColor = QColor(255, 255, 255, alpha);
}
} // namespace

void PXLaunchHelpViewController::setTraditionView()
{
    // Has to list one box for each row of kCaptions in the same order, as the loop runs to the
    // table's length. Index 2, for example, puts Percussion on hitImageView. The two student boxes
    // are captioned here as well.
    PXHelpImageView *grey[] = {MusicImageView, drumImageView,  hitImageView,     drumkitImageView,
                               fluteImageVIew, woodenFluteImageView, woodenImageView, celloImageView,
                               bowstringImageView, violinImageView, studyBadImageView, studyGoodImageView};
    for (size_t i = 0; i < std::size(kCaptions); ++i) {
        const Caption c = kCaptions[i].caption;
        // These four instruments are written at alpha 77 of 255, about 30 percent, while BassDrum
        // and Flute keep full white.
        const bool faded = c == Caption::DrumKit || c == Caption::WoodenFlute || c == Caption::Cello
                           || c == Caption::Violin;
        setCaption(grey[i], kCaptions[i], false, m_language, faded ? 77 : 255);
    }
}

void PXLaunchHelpViewController::setEfficientView()
{
    // The last two rows are the students, which setTraditionView() handles; the nulls keep the
    // indexes aligned and make setCaption() skip them.
    PXHelpImageView *red[] = {redMusicImageView, redDrumImageView,  redHitImageView,     redDrumkitImageView,
                              redFluteImageView, redWoodenFluteImageView, redWoodenImageView, redCelloImageView,
                              redBowstringImageView, redViolinImageView, nullptr, nullptr};
    for (size_t i = 0; i < std::size(kCaptions); ++i)
        setCaption(red[i], kCaptions[i], true, m_language);
}

void PXLaunchHelpViewController::setOtherView()
{
    studyButton->nameStr = text("StartStudy", "Start learning!");
    studyButton->heightValue = isOneOf(m_language, {"es", "de"}) ? 12 : 20;
    helpStudyLabel->setText(text("HelpYouEfficientLearning", "Our plexora will facilitate your mastery of knowledge."));
    if (m_language == QLatin1String("es")) {
        QFont font = helpStudyLabel->font();
        font.setPointSize(12);
        helpStudyLabel->setFont(font);
    }
    const QString welcome = text("WelcomeToUsePlexora", "Welcome to Plexora!");
    grayMainLabel->setText(welcome);
    redMianLabel->setText(welcome);
    const QString tradition = text("TraditonStudy", "Traditional discretization learning method");
    blackTraditionLabel->setText(tradition);
    grayTraditionLabel->setText(tradition);
    limitLines(blackTraditionLabel, 2);
    // For these languages grayTraditionLabel grows from 22 pixels to make room for a second line.
    // The 37 is an upper bound: limitLines() holds both labels to two line spacings plus 2, and
    // blackTraditionLabel already carries that limit from above.
    if (isOneOf(m_language, {"fr", "es", "pt", "ru"})) {
        for (QLabel *label : {blackTraditionLabel, grayTraditionLabel}) {
            label->setGeometry(label->x(), label->y(), label->width(), 37);
            limitLines(label, 2);
        }
    }
    traditionLabel->setText(text("ForgetFast", "Knowledge retention declines over time"));
    const QString efficient = text("EfficientStudy", "Efficient learning method");
    whiteStudyLabel->setText(efficient);
    grayStudyLabel->setText(efficient);
    efficientLabel->setText(text("RememberClearly", "Radial hierarchies & tree structures, more memorable!"));
    efficientLabel->setWordWrap(true);
    limitLines(efficientLabel, 2);
}

void PXLaunchHelpViewController::setLine()
{
    // Nothing is drawn here: the connectors are line pictures placed between
    // the red panel's boxes (rising ones join a box to one above and to its
    // right, falling ones to one below and to its right).
    const auto line = [this](int x0, int y0, int x1, int y1) {
        // A level line counts as rising. The QRect takes both corners as inclusive, hence x1 - 1:
        // from (615, 221) to (640, 122) the view covers x 615 to 639 and y 122 to 221, that is 25
        // by 100. A level line is 1 pixel high.
        QWidget *view = y1 <= y0 ? static_cast<QWidget *>(new PXHelpLineImageView(this))
                                 : static_cast<QWidget *>(new PXHelpLine2ImageView(this));
        view->setGeometry(QRect(QPoint(x0, std::min(y0, y1)), QPoint(x1 - 1, std::max(y0, y1))));
        // Puts the line under its sibling widgets, so the boxes stay on top where they meet.
        view->lower();
    };
    // The root to the three classes, each class to its two instruments.
    const int root = 221;
    // Each turn adds three lines, nine in all. For 122 they run from the root up to 122, then from
    // the class's right edge at 740 to 100 and 144.
    for (int mid : {122, 221, 320}) {
        line(615, root, 640, mid);
        line(740, mid, 775, mid - 22);
        line(740, mid, 775, mid + 22);
    }
}

// Only posts the notification: the guide neither hides nor deletes itself here, so an observer has
// to take it down.
void PXLaunchHelpViewController::disAppearVC()
{
    NotificationCenter::defaultCenter().postNotification(kDisAppearHelpViewNotification);
}
