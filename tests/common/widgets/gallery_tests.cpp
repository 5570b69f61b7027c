// Renders every shared widget in its main states to PNG files under the build
// tree (screenshots/widgets/) for a person to look at.

#include "common/widgets/AddButtons.h"
#include "common/widgets/Alert.h"
#include "common/widgets/PXAlertListView.h"
#include "common/widgets/PXAutoPopBtn.h"
#include "common/widgets/PXBaseButton.h"
#include "common/widgets/PXImageTextBtn.h"
#include "common/widgets/PXLineView.h"
#include "common/widgets/PXPopBtn.h"
#include "common/widgets/PXSegment.h"
#include "common/widgets/PXTool.h"
#include "common/widgets/PXWarningTool.h"
#include "common/widgets/SmallViews.h"
#include "common/widgets/VexaMacProgressHud.h"
#include "common/widgets/ViewGeometry.h"
#include "common/widgets/WidgetResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The path hangs off the directory of the test binary, so the pictures land in the same place
// whatever the working directory is. The result of mkpath is not looked at here; if the directory
// can't be made, the save assertions in shoot and saveWindow report it.
QString galleryDir() {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots/widgets");
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

// Compares each pixel with the top left one. A single differing pixel is enough to pass as drawn,
// so this catches blank renderings and not wrong ones. A null image counts as flat, which turns a
// failed grab into a failed check, and it has to be sorted out before pixel(0, 0) is read.
bool isFlat(const QImage& img) {
    if (img.isNull()) return true;
    const QRgb first = img.pixel(0, 0);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != first) return false;
    return true;
}

// Puts `build`'s widget on a card of the given size and saves it.
void shoot(const QString& name, QSize card, const std::function<void(QWidget* card)>& build) {
    // The host lives on the stack and owns whatever `build` parents to the card, so those widgets
    // go when shoot returns and callers need not delete them.
    QWidget host;
    host.resize(card);
    NSView::setBackgroundColor(&host, QColor(236, 238, 242));
    // Runs before show(), because Qt shows existing children along with their parent, while a
    // child added to a visible parent stays hidden until it is shown itself.
    build(&host);
    host.show();
    // Lets pending layout and paint work run before the grab.
    QCoreApplication::processEvents();
    const QImage img = host.grab().toImage();
    const QString path = galleryDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    // ASSERT leaves only this function, so after a failed save the calling test still goes on to
    // its next picture. It also requires the function to return void.
    ASSERT_TRUE(img.save(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo(path).size() > 0) << name.toStdString();
    // The card's background is one plain colour, so a widget that draws nothing leaves the picture
    // flat and fails here.
    EXPECT_FALSE(isFlat(img)) << name.toStdString();
}

// For widgets that are not built on a card. The caller creates and shows `w` and keeps ownership
// of it; this only grabs and checks.
void saveWindow(const QString& name, QWidget* w) {
    const QImage img = w->grab().toImage();
    const QString path = galleryDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    ASSERT_TRUE(img.save(path)) << path.toStdString();
    EXPECT_FALSE(isFlat(img)) << name.toStdString();
}

QIcon icon(const char* name) { return PXWidgetResources::imageNamed(QString::fromLatin1(name)); }

}  // namespace

TEST(WidgetGallery, FeedbackDevices) {
    auto* toast = new PXWarningController();
    toast->setImage(icon("notice_right_icon"));
    toast->setTitle(QStringLiteral("Uploaded successfully"));
    toast->window()->show();
    saveWindow(QStringLiteral("toast_success"), toast->window());
    // Deleted only after the picture is saved, as the window was reached through this controller.
    delete toast;
    auto* error = new PXWarningController();
    error->setImage(icon("notice_wrong_icon"));
    error->setTitle(QStringLiteral("密码错误"));
    error->window()->show();
    saveWindow(QStringLiteral("toast_error"), error->window());
    delete error;

    // Gives overlay_mode0 to overlay_mode2. Mode 0 is drawn without text, the other two with it.
    for (int mode = 0; mode < 3; ++mode) {
        shoot(QStringLiteral("overlay_mode%1").arg(mode), QSize(240, 160), [mode](QWidget* card) {
            auto* hud = new VexaMacProgressHud(card);
            if (mode > 0) hud->setText(QStringLiteral("Loading projects"));
            hud->setMode(mode);
            hud->showProgressHudInView(card);
        });
    }

    Alert alert;
    alert.setMessageText(QStringLiteral("Delete the selected nodes?"));
    alert.setInformativeText(QStringLiteral("Their sub-nodes are deleted too."));
    alert.addButtonWithTitle(QStringLiteral("OK"));
    alert.addButtonWithTitle(QStringLiteral("Cancel"));
    alert.layout();
    // The alert is never run, only its content view is shown, so the test does not wait for an
    // answer. The layout call comes after the texts and both buttons are in place.
    alert.contentView()->show();
    saveWindow(QStringLiteral("alert_content"), alert.contentView());

    auto* list = PXAlertListView::alertListView();
    list->setItems({QStringLiteral("Calculus"), QStringLiteral("Linear algebra"), QStringLiteral("物理")});
    list->resize(280, 180);
    list->show();
    // click() takes the path of a user's click, signals included, where setChecked would only
    // change the state. It comes before the grab so that the picture has the changed row in it.
    list->checkBoxForRow(1)->click();
    saveWindow(QStringLiteral("alert_list"), list);
    delete list;

    // The caller owns the popover that createPopWithText returns; the unique_ptr deletes it at the
    // end of the test.
    std::unique_ptr<PXPopover> pop(PXTool::createPopWithText(QStringLiteral("Press Tab to add a node"),
                                                             QColor(255, 236, 179)));
    pop->show();
    saveWindow(QStringLiteral("text_popover"), pop.get());
}

TEST(WidgetGallery, ButtonsAndSegments) {
    shoot(QStringLiteral("autopop_buttons"), QSize(200, 60), [](QWidget* card) {
        NSView::setFlipped(card, true);
        auto* plain = new PXAutoPopBtn(QRectF(10, 10, 40, 40), card);
        plain->setIcon(icon("notice_right_icon"));
        auto* marked = new PXAutoPopBtn(QRectF(60, 10, 40, 40), card);
        marked->setIcon(icon("notice_warn_icon"));
        marked->setMarked(true);
        auto* disabled = new PXAutoPopBtn(QRectF(110, 10, 40, 40), card);
        // The two images differ, so the picture tells which of them a disabled button draws.
        disabled->setDefaultImage(icon("notice_right_icon"));
        disabled->setDisableImage(icon("notice_wrong_icon"));
        disabled->setEnabled(false);
    });
    // Runs from -1, which matches no item, to 1. The file number is selected + 1, so -1 gives
    // segment_selected0 and no name holds a minus sign.
    for (int selected = -1; selected < 2; ++selected) {
        shoot(QStringLiteral("segment_selected%1").arg(selected + 1), QSize(321, 50), [selected](QWidget* card) {
            auto* seg = new PXSegment(QRectF(10, 10, 301, 30), card);
            seg->setShouldDrawLine(true);
            seg->setTineColor(QColor(71, 120, 247));
            seg->setTitleColor(QColor(40, 40, 40));
            seg->setHighlightTitleColor(QColor(Qt::white));
            // Text and icon segments share one list of variants, hence the wrapped icon.
            seg->setItems({QStringLiteral("格式"), QStringLiteral("云端查看"), QVariant::fromValue(icon("notice_warn_icon"))});
            seg->setSelectedIndex(selected);
        });
    }
    shoot(QStringLiteral("base_and_image_text_buttons"), QSize(300, 60), [](QWidget* card) {
        NSView::setFlipped(card, true);
        auto* base = new PXBaseButton(QRectF(10, 10, 40, 40), card);
        base->setDefaultImage(icon("notice_warn_icon"));
        // Again two different icons, to make the selected state visible in the picture.
        base->setSelectedImage(icon("notice_right_icon"));
        base->setIsSelected(true);
        auto* help = new PXImageTextBtn(card);
        NSView::setFrame(help, QRectF(70, 10, 200, 40));
        help->setIcon(icon("notice_right_icon"));
        help->setText(QStringLiteral("Help center"));
    });
    shoot(QStringLiteral("pop_button_and_line"), QSize(120, 50), [](QWidget* card) {
        auto* pop = new PXPopBtn(card);
        // The frame sits in the middle of the card's height, so it lands at the same place whether
        // y counts up or down: 50 - 13 - 24 = 13.
        NSView::setFrame(pop, QRectF(10, 13, 56, 24));
        pop->setContentImage(icon("notice_right_icon"), icon("notice_warn_icon"));
        new PXLineView(QRectF(80, 5, 1, 40), card);
    });
    shoot(QStringLiteral("add_buttons"), QSize(160, 50), [](QWidget* card) {
        new PXCropButton(QRectF(10, 13, 59, 24), card);
        new PXAddClassifyButton(QRectF(85, 13, 59, 24), card);
    });
}

TEST(WidgetGallery, SmallViews) {
    shoot(QStringLiteral("small_views"), QSize(420, 260), [](QWidget* card) {
        // Set before any frame is given, since setFrame works out the Qt position from the
        // parent's direction. Without it the rows would stand in reverse order: the search field
        // at y 10, 24 high, would get Qt top 260 - 10 - 24 = 226.
        NSView::setFlipped(card, true);
        auto* scroll = new PXBaseScrollView(card);
        NSView::setFrame(scroll, QRectF(10, 10, 120, 100));
        auto* content = new QLabel(QStringLiteral("Scrollable\ncontent\nof the\ntemplate\ngrid\n…"));
        // Larger than the 120 x 100 scroll view both ways, so there is something to scroll.
        content->resize(200, 200);
        scroll->setWidget(content);
        auto* drag = new PXDragableImageView(card);
        drag->setPixmap(icon("notice_right_icon").pixmap(36, 36));
        NSView::setFrame(drag, QRectF(150, 10, 40, 40));
        auto* search = new PXMainSearchFieldCell(card);
        search->setPlaceholderText(QStringLiteral("Search"));
        NSView::setFrame(search, QRectF(200, 10, 200, 24));
        auto* combo = new PXMainPopButtonCell(card);
        combo->addItems({QStringLiteral("Vertical"), QStringLiteral("Horizontal")});
        NSView::setFrame(combo, QRectF(200, 44, 200, 26));
        auto* grey = new PXTextFieldCell(card);
        grey->setText(QStringLiteral("covered"));
        NSView::setFrame(grey, QRectF(200, 80, 200, 22));
        auto* through = new PXClickThroughTextField(card);
        through->setText(QStringLiteral("click-through label"));
        NSView::setFrame(through, QRectF(10, 120, 180, 22));
        auto* cell = new PXCollectionViewCell(card);
        cell->setRepresentedObject(QStringLiteral("item"));
        // The cell's view is put on the card itself, so the frame below counts in card
        // coordinates.
        cell->view()->setParent(card);
        NSView::setFrame(cell->view(), QRectF(10, 150, 60, 40));
        auto* empty = new PXCollectionViewCell(card);
        // An invalid variant gives the cell without an object, next to the filled one.
        empty->setRepresentedObject(QVariant());
        empty->view()->setParent(card);
        NSView::setFrame(empty->view(), QRectF(80, 150, 60, 40));
        auto* movable = new PXMovableView(QRectF(150, 150, 60, 40), card);
        NSView::setBackgroundColor(movable, QColor(255, 200, 120));
        auto* input = new WEXNSView(card);
        NSView::setFrame(input, QRectF(220, 150, 60, 40));
        NSView::setBackgroundColor(input, QColor(210, 230, 210));
    });
}
