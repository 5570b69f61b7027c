// What a student meets in the panels around the map: the printed PDF of a
// map with formulas, the cloud panel without a service or a network, and
// the photo windows without a phone or a camera.

#include "e2e_fixture.h"

#include "../media/fake_capture_backend.h"

#include "app/PXMainViewControllerCloud.h"
#include "cloud/PXServiceSessionUtil.h"
#include "cloud/PXUser.h"
#include "cloud/ui/AccountLook.h"
#include "cloud/ui/PXMainCloudActions.h"
#include "cloud/ui/PXRegisterController.h"
#include "cloud/ui/PXUserInfoView.h"
#include "cloud/ui/PXUserLogController.h"
#include "common/widgets/Alert.h"
#include "formulawidgets/editor/MTEditableMathLabel_Mac.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "media/PXNewTextPrintView.h"
#include "media/PXPhonePhotoViewController.h"
#include "media/PXPhonePhotoWindowController.h"
#include "media/PXPrintPreviewViewController.h"
#include "media/PXPrintWindowController.h"
#include "media/PXTakePhotoViewController.h"
#include "media/PXTakePhotoWindowController.h"
#include "media/PXTextPrintView.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/Bundle.h"
#include "richtext/PXRTAttachment.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleHints>
#include <QTcpServer>

#include <optional>

namespace {

// The pictures of a PDF's pages, in page order: every image object, read
// from its stream (the pages are pictures).
QList<QImage> pdfPageImages(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray pdf = file.readAll();
    QList<QImage> images;
    qsizetype at = 0;
    while ((at = pdf.indexOf("/Subtype /Image", at)) >= 0) {
        const qsizetype stream = pdf.indexOf("stream", at);
        const qsizetype end = pdf.indexOf("endstream", stream);
        if (stream < 0 || end < 0)
            break;
        qsizetype begin = stream + 6;
        while (begin < end && (pdf[begin] == '\r' || pdf[begin] == '\n'))
            ++begin;
        images.append(QImage::fromData(pdf.mid(begin, end - begin)));
        at = end;
    }
    return images;
}

// How far two pictures of the same size differ: the mean of the channel
// differences, 0 to 255.
double meanDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

bool isInk(QRgb p)
{
    return qGray(p) < 128;
}

// The box of the dark pixels of an area of a page; empty without any.
QRect inkBox(const QImage &page, const QRect &area)
{
    QRect box;
    const QRect inside = area & page.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (isInk(page.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Whether an area holds a block of 3 x 3 pixels all of the grey of an
// empty slot's placeholder (text edges are never that even).
bool holdsPlaceholderBlock(const QImage &page, const QRect &area)
{
    auto slotGrey = [&](int x, int y) {
        const QRgb p = page.pixel(x, y);
        return std::abs(qRed(p) - 170) < 12 && std::abs(qGreen(p) - 170) < 12 && std::abs(qBlue(p) - 170) < 12;
    };
    const QRect inside = area & page.rect().adjusted(0, 0, -2, -2);
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            bool block = true;
            for (int dy = 0; dy < 3 && block; ++dy)
                for (int dx = 0; dx < 3 && block; ++dx)
                    block = slotGrey(x + dx, y + dy);
            if (block)
                return true;
        }
    return false;
}

class TrialPanelStory : public AppStory
{
protected:
    void TearDown() override
    {
        PXMapView::setPrintRunner({});
        AccountLook::setToastSink({});
        PXTakePhotoWindowController::setCaptureBackendFactory(nullptr);
        PXTakePhotoViewController::setCameraSearchDelay(500);
        UserDefaults::standard().removeObjectForKey(PXServiceSessionUtil::kCloudHostKey);
        qunsetenv("FAKE_ADB_DIR");
        AppStory::TearDown();
    }

    // A node's stored text and formulas, as the label writes them: one
    // placeholder space per formula.
    static void store(PXMapNode *node, const QString &text, const QString &formulas)
    {
        auto *view = dynamic_cast<PXMapNodeView *>(node);
        view->nodeModel->setShouldUpdateData(true);
        view->nodeModel->setNodeString(text);
        view->nodeModel->setFormulaString(formulas);
    }

    static PXTakePhotoWindowController *cameraWindow()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<PXTakePhotoWindowController *>(w); window && w->isVisible())
                return window;
        return nullptr;
    }

    static PXPhonePhotoWindowController *phoneWindow()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<PXPhonePhotoWindowController *>(w); window && w->isVisible())
                return window;
        return nullptr;
    }
};

// One printed outline item with a formula: where its formula and its
// text are on the page.
struct PrintedFormula
{
    QRect formula; // the formula's view, in page pixels
    QRect line;    // the item's label
};

std::optional<PrintedFormula> printedFormulaOf(PXNewTextPrintView *pages, const QString &text)
{
    for (const PXTextPrintPlacement &placement : pages->placements()) {
        if (placement.kind != PXTextPrintPlacement::Text || !placement.text.contains(text))
            continue;
        for (ViewItem *item : pages->pageViewArr().at(placement.page)->subviews()) {
            auto *label = dynamic_cast<PXFunctionLabel *>(item);
            if (!label || label->frame() != placement.frame)
                continue;
            // The formula's view: the label's inline view.
            for (QGraphicsItem *child : label->childItems()) {
                auto *view = dynamic_cast<PXRTInlineView *>(child);
                if (!view || !child->isVisible())
                    continue;
                return PrintedFormula{view->frame().translated(label->frame().topLeft()).toAlignedRect(),
                                      label->frame().toAlignedRect()};
            }
        }
    }
    return std::nullopt;
}

} // namespace

// Printing a map with formulas to PDF, in word mode and in map mode: the
// PDF holds the pages the preview showed; on the outline pages a formula
// keeps the space after it, shows no boxes for its empty limits and stands
// against the text where the canvas draws it.
TEST_F(TrialPanelStory, PrintedPdfCarriesTheMapAndTheTextAsTheCanvasShowsThem)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    for (const char *name : {"one", "two", "three"}) {
        // One click, not the second of a double click that edits the root.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        clickNode(c, rootOf(c));
        ASSERT_NE(addChild(c, QString::fromLatin1(name)), nullptr);
    }
    PXMapNodeView *root = rootOf(c);
    ASSERT_EQ(root->subNodes.size(), 3);
    // A formula with the text right after its placeholder, an integral with
    // empty limits, and a letter between words.
    store(root->subNodes[0], QStringLiteral(" Kinetic energy"),
          QStringLiteral(R"([{"formulaLatex":"E_{k}=\\frac{1}{2}mv^{2}","formulaLocation":"0"}])"));
    store(root->subNodes[1], QStringLiteral("Area   of f"),
          QStringLiteral(R"([{"formulaLatex":"\\int_{}^{}f(x)dx","formulaLocation":"5"}])"));
    store(root->subNodes[2], QStringLiteral("mass   and"),
          QStringLiteral(R"([{"formulaLatex":"x^{2}","formulaLocation":5}])"));
    c = restartToLastProject();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(animationEnded(c));
    grabIfAsked(windowOf(c), QStringLiteral("trial_print_canvas"));
    // How far the canvas draws the letters of "x^2" below those of "and".
    int canvasDrop = 0;
    {
        auto *node = dynamic_cast<PXMapNodeView *>(rootOf(c)->subNodes[2]);
        PXFunctionLabel *label = node->functionLabel();
        ASSERT_EQ(label->formulas().size(), 1);
        const QImage shown = viewportOf(c)->grab().toImage();
        PXClipView *view = canvasOf(c)->clipView();
        const QRect formula = view->mapFromScene(label->formulas().first()->formulaEditor()->sceneBoundingRect())
                                  .boundingRect();
        // Inside the label, clear of the node's border.
        const QRect line = view->mapFromScene(label->sceneBoundingRect()).boundingRect().adjusted(1, 1, -2, -2);
        const QRect formulaInk = inkBox(shown, formula & line);
        const QRect textInk = inkBox(
            shown, QRect(formula.right() + 1, formula.top(), line.right() - formula.right(), formula.height()) & line);
        ASSERT_FALSE(formulaInk.isEmpty() || textInk.isEmpty());
        canvasDrop = formulaInk.bottom() - textInk.bottom();
    }

    QList<QImage> printed;
    QString pdf;
    bool landscape = true;
    PXMapView::setPrintRunner([&](const QString &path, const QList<QImage> &pages, bool isLandscape) {
        pdf = path;
        printed = pages;
        landscape = isLandscape;
    });
    auto printFromPreview = [&](int mode) -> PXPrintPreviewViewController * {
        PXPrintPreviewViewController *before = c->printWC() ? c->printWC()->contentViewController() : nullptr;
        printed.clear();
        QTest::mouseClick(c->printBtn, Qt::LeftButton);
        if (!waitFor([&] {
                return c->printWC() && c->printWC()->isVisible() && c->printWC()->contentViewController()
                       && c->printWC()->contentViewController() != before;
            }, 15000))
            return nullptr;
        PXPrintPreviewViewController *preview = c->printWC()->contentViewController();
        if (mode == 1)
            preview->segmentControlDidSelectedSegment(preview->segmentController(), 1);
        grabIfAsked(c->printWC(), QStringLiteral("trial_print_preview_%1").arg(mode));
        QTest::mouseClick(preview->printButton(), Qt::LeftButton);
        return waitFor([&] { return !printed.isEmpty(); }) ? preview : nullptr;
    };

    // Word mode: the outline pages, upright.
    PXPrintPreviewViewController *preview = printFromPreview(0);
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(landscape);
    ASSERT_EQ(printed.size(), preview->textImageArr().size());
    QList<QImage> inPdf = pdfPageImages(pdf);
    ASSERT_EQ(inPdf.size(), printed.size());
    for (qsizetype i = 0; i < printed.size(); ++i) {
        EXPECT_EQ(inPdf[i].size(), printed[i].size());
        EXPECT_LT(meanDifference(inPdf[i], printed[i]), 4) << "page " << i;
    }
    const QImage page = printed.first();
    grabIfAsked(preview, QStringLiteral("trial_print_preview_word"));
    if (const QString dir = qEnvironmentVariable("PLEXORA_SCREENSHOT_DIR"); !dir.isEmpty())
        page.save(QDir(dir).filePath(QStringLiteral("trial_print_word_page.png")));
    PXNewTextPrintView *pages = c->textPrintView();
    ASSERT_NE(pages, nullptr);

    struct Row
    {
        const char *name;
        QString text;
    };
    const Row rows[] = {{"the space after a formula", QStringLiteral("Kinetic energy")},
                        {"no boxes for empty limits", QStringLiteral("Area")},
                        {"a formula against the text as on the canvas", QStringLiteral("mass")}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<PrintedFormula> item = printedFormulaOf(pages, row.text);
        ASSERT_TRUE(item.has_value());
        const QRect formulaInk = inkBox(page, item->formula);
        ASSERT_FALSE(formulaInk.isEmpty()) << "the formula is printed";
        // The text after the formula, on the formula's line.
        const QRect after(item->formula.right() + 1, item->formula.top(), item->line.right() - item->formula.right(),
                          item->formula.height());
        const QRect textInk = inkBox(page, after);
        ASSERT_FALSE(textInk.isEmpty()) << "the text after the formula is printed";
        if (std::string(row.name) == "the space after a formula") {
            // At least a space's width of paper between them, as on screen.
            EXPECT_GE(textInk.left() - formulaInk.right() - 1, 4);
        } else if (std::string(row.name) == "no boxes for empty limits") {
            EXPECT_FALSE(holdsPlaceholderBlock(page, item->formula));
        } else {
            // "x^2" stands where the canvas puts it against "and".
            EXPECT_LE(std::abs(formulaInk.bottom() - textInk.bottom() - canvasDrop), 1)
                << "formula " << formulaInk.bottom() << " text " << textInk.bottom() << " on the canvas " << canvasDrop;
        }
    }

    // Map mode: the pages the canvas made, landscape, as the preview shows
    // them: its own page labels are not printed. The canvas marks each page
    // with its number in the top-right corner.
    preview = printFromPreview(1);
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(landscape);
    ASSERT_EQ(printed.size(), preview->printImageArr().size());
    for (qsizetype i = 0; i < printed.size(); ++i)
        EXPECT_EQ(printed[i], preview->printImageArr()[i]) << "page " << i;
    inPdf = pdfPageImages(pdf);
    ASSERT_EQ(inPdf.size(), printed.size());
    EXPECT_LT(meanDifference(inPdf.first(), printed.first()), 4);
    const QImage mapPage = printed.first().convertToFormat(QImage::Format_RGB32);
    int marked = 0;
    for (int y = 0; y < mapPage.height() / 12; ++y)
        for (int x = mapPage.width() * 9 / 10; x < mapPage.width(); ++x)
            marked += qGray(mapPage.pixel(x, y)) < 200 ? 1 : 0;
    EXPECT_GT(marked, 0) << "the page number in the top-right corner";
    if (const QString dir = qEnvironmentVariable("PLEXORA_SCREENSHOT_DIR"); !dir.isEmpty())
        mapPage.save(QDir(dir).filePath(QStringLiteral("trial_print_map_page.png")));
}

// The cloud panel of a window whose cloud service has no address, then
// of one whose service cannot be reached: Login, Register and the account
// button say why, in the panel and in an alert, or in the login window;
// "Download from iCloud" says that this system has no iCloud.
TEST_F(TrialPanelStory, CloudPanelSaysWhyItCannotSignIn)
{
    UserDefaults::standard().removeObjectForKey(PXServiceSessionUtil::kCloudHostKey);
    QStringList toasts;
    AccountLook::setToastSink([&](AccountLook::Toast, const QString &text) { toasts << text; });
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXUser::currentUser().setIsOnline(false);
    // Wide enough for the right panel beside the canvas.
    windowOf(c)->resize(1300, 800);
    PXMainCloudActions *cloud = cloudActionsOf(c);
    ASSERT_NE(cloud, nullptr);
    PXUserInfoView *panel = cloud->userInfoView();
    const QString notSet = PXServiceSessionUtil::notConfiguredText();
    EXPECT_TRUE(notSet.contains(QStringLiteral("address is not set"))) << notSet.toStdString();

    struct Row
    {
        const char *name;
        std::function<void()> press;
    };
    const Row rows[] = {
        {"account button", [&] { QTest::mouseClick(c->userInofBtn, Qt::LeftButton); }},
        {"Login", [&] { QTest::mouseClick(panel->loginBtn, Qt::LeftButton); }},
        {"Register", [&] { QTest::mouseClick(panel->signInBtn, Qt::LeftButton); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        toasts.clear();
        panel->setSignInProblem(QString());
        row.press();
        // The right panel slides in.
        ASSERT_TRUE(waitFor([&] {
            return panel->loginView->isVisible() && panel->loginBtn->width() > 50
                   && windowOf(c)->rect().contains(panel->loginBtn->mapTo(windowOf(c), panel->loginBtn->rect().center()));
        }));
        EXPECT_EQ(toasts, QStringList{notSet});
        EXPECT_EQ(panel->signInProblem(), notSet);
        EXPECT_TRUE(panel->signInProblemLabel->isVisible());
        // No window opens that could not sign in.
        EXPECT_FALSE(cloud->userLogWC() && cloud->userLogWC()->isVisible());
        EXPECT_FALSE(cloud->registerWC() && cloud->registerWC()->isVisible());
    }
    grabIfAsked(windowOf(c), QStringLiteral("trial_cloud_not_set"));

    // "Download from iCloud": the sheet ends with why there is nothing.
    QTest::mouseClick(panel->iCloudBtn, Qt::LeftButton);
    Alert *sheet = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (Alert *alert : cloud->findChildren<Alert *>())
            if (alert->messageText() != Bundle::localizedString(QStringLiteral("Downloading_data"), QStringLiteral("PXLocalize")))
                sheet = alert;
        return sheet != nullptr;
    }));
    EXPECT_EQ(sheet->messageText(), QStringLiteral("iCloud is not available on this system."));
    if (sheet->sheet())
        grabIfAsked(sheet->sheet(), QStringLiteral("trial_icloud"));
    cloud->dismissSheet(sheet);

    // A service address where nothing answers: the login window opens and
    // its Login says that the service cannot be reached.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey, QStringLiteral("127.0.0.1:%1").arg(port));
    QTest::mouseClick(panel->loginBtn, Qt::LeftButton);
    EXPECT_TRUE(panel->signInProblem().isEmpty()) << "the address is set now";
    ASSERT_TRUE(waitFor([&] { return cloud->userLogWC() && cloud->userLogWC()->isVisible(); }));
    PXUserLogController *login = cloud->userLogWC();
    login->emailTextField->setFocus();
    QTest::keyClicks(login->emailTextField, QStringLiteral("ann@example.org"));
    QTest::keyClicks(login->pwdTextField, QStringLiteral("secret-pw1"));
    QTest::mouseClick(login->doneBtn, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return login->loginErrorLabel->isVisible(); }, 15000));
    EXPECT_TRUE(login->loginErrorLabel->text().contains(QStringLiteral("Could not connect")))
        << login->loginErrorLabel->text().toStdString();
    grabIfAsked(login, QStringLiteral("trial_cloud_no_network"));
    login->close();
}

// The photo windows without a device: the phone window shows the one
// state that holds (no phone), not the start-up hint beside it; the USB
// camera window says that it found no camera, its button looks again and
// says so, and takes the photo once a camera is there.
TEST_F(TrialPanelStory, PhotoWindowsWithoutADeviceSayWhatIsTrue)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *root = rootOf(c);

    // The phone: the debug bridge lists no device.
    QTemporaryDir phone;
    ASSERT_TRUE(phone.isValid());
    qputenv("FAKE_ADB_DIR", phone.path().toLocal8Bit());
    QFile devices(phone.filePath("devices.out"));
    ASSERT_TRUE(devices.open(QIODevice::WriteOnly));
    devices.write("List of devices attached\n\n");
    devices.close();
    UserDefaults::standard().setString(QStringLiteral("photo/adbPath"),
                                       QStringLiteral(PLEXORA_TEST_DATA_DIR "/../../media/data/fake-adb"));
    root->menuForEvent(ViewEvent());
    root->phonePhotoItem()->trigger();
    PXPhonePhotoWindowController *phoneWin = nullptr;
    ASSERT_TRUE(waitFor([&] { return (phoneWin = phoneWindow()) != nullptr; }));
    PXPhonePhotoViewController *vc = phoneWin->contentViewController();
    ASSERT_TRUE(waitFor([vc] { return vc->promptLabel()->text() == QStringLiteral("Mobile device not connected."); },
                        15000))
        << vc->promptLabel()->text().toStdString();
    EXPECT_FALSE(vc->startRemindLabel()->isVisible()) << "no \"Starting, please wait\" beside it";
    EXPECT_TRUE(vc->midButton()->isVisible());
    grabIfAsked(phoneWin, QStringLiteral("trial_phone_no_device"));
    phoneWin->close();
    ASSERT_TRUE(waitFor([] { return phoneWindow() == nullptr; }));

    // The USB camera: none at first.
    auto camera = std::make_shared<FakeCaptureBackend::State>();
    camera->still = QImage(320, 240, QImage::Format_RGB32);
    camera->still.fill(QColor(40, 60, 220));
    PXTakePhotoWindowController::setCaptureBackendFactory(
        [camera] { return std::make_unique<FakeCaptureBackend>(camera); });
    PXTakePhotoViewController::setCameraSearchDelay(150);
    root->menuForEvent(ViewEvent());
    root->cameraPhotoItem()->trigger();
    PXTakePhotoWindowController *cameraWin = nullptr;
    ASSERT_TRUE(waitFor([&] { return (cameraWin = cameraWindow()) != nullptr; }));
    PXTakePhotoViewController *camVc = cameraWin->contentViewController();
    const QString noCamera = camVc->statusLabel()->text();
    EXPECT_TRUE(camVc->statusLabel()->isVisible());
    EXPECT_TRUE(noCamera.startsWith(QStringLiteral("No USB camera found."))) << noCamera.toStdString();
    grabIfAsked(cameraWin, QStringLiteral("trial_camera_none"));

    // The button looks again, visibly, and says again that there is none.
    QTest::mousePress(camVc->takePhotoButton(), Qt::LeftButton, Qt::NoModifier, camVc->takePhotoButton()->rect().center());
    EXPECT_EQ(camVc->statusLabel()->text(), QStringLiteral("Looking for a USB camera…"));
    ASSERT_TRUE(waitFor([&] { return camVc->statusLabel()->text() == noCamera; }));
    EXPECT_TRUE(camVc->statusLabel()->isVisible());
    EXPECT_TRUE(camVc->nodeImage().isNull());

    // A camera plugged in meanwhile: the same button finds it and takes the photo.
    camera->devices = {{QStringLiteral("cam0"), QStringLiteral("USB Camera")}};
    QTest::mousePress(camVc->takePhotoButton(), Qt::LeftButton, Qt::NoModifier, camVc->takePhotoButton()->rect().center());
    ASSERT_TRUE(waitFor([&] { return !camVc->nodeImage().isNull(); }));
    EXPECT_EQ(camVc->nodeImage().size(), QSize(320, 240));
    EXPECT_FALSE(camVc->statusLabel()->isVisible());
    EXPECT_FALSE(camVc->imageNodeButton()->isHidden());
    cameraWin->close();
}
