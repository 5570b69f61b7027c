/*
 * Drives the feedback widgets (toasts, the progress overlay, alerts in popovers and sheets, the
 * selectable alert list and the text popover) as live Qt widgets, and checks their geometry,
 * lifetime and answers. The layout tests replace text measuring with a fixed size, so that
 * expected frames follow from arithmetic instead of the installed fonts. The alert tests show an
 * alert against a host window, send real clicks or keys, and then look at the callback's results
 * and at the static lists of alerts. Those lists, the text measurer and the project icon provider
 * are shared by the whole process, so a test has to leave them empty or reset for the next one.
 * Where deletion is checked, a QPointer watches the object and posted deferred deletes are flushed
 * by hand.
 */
#include "common/widgets/Alert.h"
#include "common/widgets/PXAlertListView.h"
#include "common/widgets/PXKeyWindow.h"
#include "common/widgets/PXSpinner.h"
#include "common/widgets/PXTool.h"
#include "common/widgets/PXWarningTool.h"
#include "common/widgets/VUAlertPopover.h"
#include "common/widgets/VexaMacProgressHud.h"
#include "common/widgets/ViewGeometry.h"
#include "common/widgets/WidgetResources.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Gives every measured text the size a test asks for.
struct FixedMeasure {
    // The measurer is process-wide, so an instance affects all text measured through
    // PXWidgetResources while it lives. The size is captured by value, and the text, font, limit
    // and alignment are ignored.
    explicit FixedMeasure(QSizeF size) {
        PXWidgetResources::setTextMeasurer([size](const QString&, const QFont&, QSizeF, Qt::Alignment) { return size; });
    }
    // Puts back an empty measurer, not the one that was set before, so two instances must not
    // overlap: the inner one's end would also end the outer one's effect.
    ~FixedMeasure() { PXWidgetResources::setTextMeasurer({}); }
};

}  // namespace

// ---- toasts ----

TEST(Toast, LayoutOfIconAndLabel) {
    FixedMeasure m(QSizeF(120, 22));
    auto* c = new PXWarningController();
    c->setImage(PXWidgetResources::imageNamed(QStringLiteral("notice_right_icon")));
    c->setTitle(QStringLiteral("Saved"));
    // The label is 5 wider than the measured text: 120 + 5 = 125, with the height unchanged.
    EXPECT_EQ(NSView::size(c->messageLabel()), QSizeF(125, 22));
    // Width is margin 40 + icon 36 + gap 10 + label 125 + margin 40 = 251; height is 40 + 36 + 40
    // = 116. The label is centred vertically, (116 - 22) / 2 = 47, and starts at 40 + 36 + 10 =
    // 86.
    EXPECT_EQ(c->window()->size(), QSize(251, 116));
    EXPECT_EQ(NSView::frame(c->icon()), QRectF(40, 40, 36, 36));
    EXPECT_EQ(NSView::frame(c->messageLabel()), QRectF(86, 47, 125, 22));
    EXPECT_EQ(c->messageLabel()->text(), QStringLiteral("Saved"));
    EXPECT_EQ(c->messageLabel()->font().pixelSize(), 18);
    EXPECT_FALSE(c->icon()->pixmap().isNull());
    // Centred on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Converted to QRectF because QRect::center() rounds to whole pixels. The half pixel of
    // tolerance is needed as a window 251 wide cannot be centred exactly on a screen of even
    // width.
    const QPointF centre = QRectF(c->window()->geometry()).center();
    EXPECT_NEAR(centre.x(), QRectF(screen).center().x(), 0.5);
    EXPECT_NEAR(centre.y(), QRectF(screen).center().y(), 0.5);
    delete c;

    // Without a screen the window sits half its size left of and below the origin.
    const auto l = PXWarningController::layoutFor(QSizeF(36, 36), QSizeF(125, 22), QRectF());
    EXPECT_EQ(l.window, QRectF(-125.5, -58, 251, 116));
}

TEST(Toast, ActiveWhileShownAndClosedAfterOneSecond) {
    QWidget front;
    front.resize(300, 200);
    front.show();
    QElapsedTimer t;
    QList<QPair<QString, qint64>> closed;
    t.start();
    PXWarningController* a = PXWarningTool::showErrorWindowWithTitle(QStringLiteral("A"));
    // The QPointer turns null when the window is deleted, which the end of the test relies on; a
    // plain pointer would dangle there.
    QPointer<PXKeyWindow> wa = a->window();
    QObject::connect(a, &PXWarningController::stopped, [&] { closed.append({QStringLiteral("A"), t.elapsed()}); });
    EXPECT_TRUE(QTest::qWaitForWindowActive(wa));
    EXPECT_TRUE(wa->isVisible());

    // Half a second separates the two showings, so the toasts overlap and still have distinct
    // closing times. bShown is read before B is shown, which makes bShown + 1000 a lower bound for
    // B's closing time.
    QTest::qWait(500);
    const qint64 bShown = t.elapsed();
    PXWarningController* b = PXWarningTool::showSuccessWindowWithTitle(QStringLiteral("B"));
    QPointer<PXKeyWindow> wb = b->window();
    QObject::connect(b, &PXWarningController::stopped, [&] { closed.append({QStringLiteral("B"), t.elapsed()}); });
    // Both up together, at the same centre.
    if (closed.isEmpty()) {
        // Checked only while A has not stopped yet: on a slow machine the wait may take longer
        // than A's whole second, and A's window would then rightly be gone.
        EXPECT_TRUE(wa->isVisible());
        EXPECT_TRUE(wb->isVisible());
        EXPECT_EQ(wa->geometry().center(), wb->geometry().center());
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.size() == 2; }, 5000));
    ASSERT_EQ(closed.size(), 2);
    // Each closes one second after its own showing, the first one first.
    EXPECT_EQ(closed[0].first, QStringLiteral("A"));
    EXPECT_GE(closed[0].second, 1000);
    EXPECT_GE(closed[1].second, bShown + 1000);
    // Deferred deletes still in the queue are carried out here, so the null checks do not depend
    // on the event loop getting to them first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(wa.isNull());
    EXPECT_TRUE(wb.isNull());
}

// ---- progress overlay ----

TEST(ProgressHud, ModesPlaceBoxSpinnerAndText) {
    QWidget host;
    host.resize(400, 300);
    auto* hud = new VexaMacProgressHud();
    EXPECT_EQ(hud->labelWidth(), 80);
    hud->setMode(0);
    hud->showProgressHudInView(&host);
    EXPECT_EQ(hud->parentWidget(), &host);
    // The 40 by 40 spinner with 10 on each side gives a box of 60, centred in the 400 by 300 host:
    // (400 - 60) / 2 = 170 and (300 - 60) / 2 = 120.
    EXPECT_EQ(NSView::frame(hud), QRectF(170, 120, 60, 60));
    EXPECT_EQ(NSView::frame(hud->progressIndicator()), QRectF(10, 10, 40, 40));
    EXPECT_TRUE(hud->textLab()->isHidden());
    EXPECT_TRUE(hud->progressIndicator()->isAnimating());
    EXPECT_TRUE(hud->backgroundShown());

    // Mode 2: spinner above the centre, text below it.
    FixedMeasure m(QSizeF(60, 14));
    // The fixed measurer has to be in place before the text is set and laid out; otherwise the
    // widths below would come from the real font.
    hud->setText(QStringLiteral("Loading"));
    hud->setMode(2);
    // Measured width 60 + 10 = 70. The box adds 10 on each side, giving 90, so its x is (400 - 90)
    // / 2 = 155, and with height 75 its y is (300 - 75) / 2 = 112.5.
    EXPECT_EQ(hud->labelWidth(), 70);
    EXPECT_EQ(NSView::frame(hud), QRectF(155, 112.5, 90, 75));
    // Frames inside the box count y upwards from the bottom: the spinner's 29.5 is above the
    // text's 10. Qt's geometry counts downwards, which is why the last check of this group expects
    // the spinner's bottom to be less than the text's top.
    EXPECT_EQ(NSView::frame(hud->progressIndicator()), QRectF(25, 29.5, 40, 40));
    EXPECT_EQ(NSView::frame(hud->textLab()), QRectF(10, 10, 70, 15));
    EXPECT_LT(hud->progressIndicator()->geometry().bottom(), hud->textLab()->geometry().top());

    // Mode 1: text only.
    hud->setMode(1);
    EXPECT_TRUE(hud->progressIndicator()->isHidden());
    EXPECT_FALSE(hud->textLab()->isHidden());
    // The width stays 90 because the text is the same; only the height drops to 35, so y becomes
    // (300 - 35) / 2 = 132.5.
    EXPECT_EQ(NSView::frame(hud), QRectF(155, 132.5, 90, 35));
    EXPECT_EQ(NSView::frame(hud->textLab()), QRectF(10, 10, 70, 21));

    // Any other mode leaves everything as it was.
    const QRect before = hud->geometry();
    hud->setMode(5);
    EXPECT_EQ(hud->geometry(), before);
    EXPECT_TRUE(hud->progressIndicator()->isHidden());

    hud->hide();
    // Hiding also detaches the overlay from its host, so the host no longer owns it and the test
    // has to delete it itself.
    EXPECT_EQ(hud->parentWidget(), nullptr);
    EXPECT_FALSE(hud->progressIndicator()->isAnimating());
    // It can be shown again.
    hud->setMode(0);
    hud->showProgressHudInView(&host);
    EXPECT_EQ(NSView::frame(hud), QRectF(170, 120, 60, 60));
    hud->hide();
    delete hud;
}

TEST(ProgressHud, EmptyTextInModeTwoIsNarrowerThanTheSpinner) {
    QWidget host;
    host.resize(400, 300);
    VexaMacProgressHud hud;
    hud.setText(QString());
    // With no text only the added 10 remains. The box is then 10 + 20 = 30 wide, narrower than the
    // 40 wide spinner, whose centred x comes out negative: (30 - 40) / 2 = -5.
    EXPECT_EQ(hud.labelWidth(), 10);
    hud.setMode(2);
    hud.showProgressHudInView(&host);
    EXPECT_EQ(NSView::width(&hud), 30);
    EXPECT_EQ(NSView::frame(hud.progressIndicator()).x(), -5);
    hud.hide();
    // Edges move outwards, not to the nearest integer: x runs from 0.5 to 2.5 and becomes 0 to 3,
    // y from 1.25 to 3.25 and becomes 1 to 4, hence 3 by 3.
    EXPECT_EQ(NSView::integralRect(QRectF(0.5, 1.25, 2, 2)), QRectF(0, 1, 3, 3));
    // Negative origins must go down, not towards zero: -0.5 becomes -1 and -1.5 becomes -2. The
    // far edges 0.5 and -0.5 go up to 1 and 0, so both sides are 2.
    EXPECT_EQ(NSView::integralRect(QRectF(-0.5, -1.5, 1, 1)), QRectF(-1, -2, 2, 2));
    EXPECT_EQ(NSView::integralRect(QRectF(3.5, 2, 0, 4)), QRectF()); // empty: the zero rectangle
}

// ---- alerts in transient popovers ----

namespace {

// A shown and activated window with a small view to anchor popovers to. The view is a child of the
// window and is destroyed with it, so tests must not delete it. Tests declare the host first, so
// that it outlives alerts living on the stack.
struct AlertHost {
    QWidget window;
    QWidget* view;
    AlertHost() {
        window.resize(500, 400);
        view = new QWidget(&window);
        NSView::setFrame(view, QRectF(200, 50, 80, 30));
        window.show();
        window.activateWindow();
    }
};

// Builds a fresh alert without showing it. Answers follow the order in which buttons are added,
// starting at 1000: OK gives 1000 and Cancel 1001. Tests that hand the alert to VUAlertPopover do
// not delete it afterwards; the one that merely lays it out does.
Alert* okCancelAlert() {
    auto* a = new Alert();
    a->setMessageText(QStringLiteral("Delete the nodes?"));
    a->setInformativeText(QStringLiteral("This cannot be undone."));
    a->addButtonWithTitle(QStringLiteral("OK"));
    a->addButtonWithTitle(QStringLiteral("Cancel"));
    return a;
}

}  // namespace

TEST(VUAlertPopover, ButtonCallsCallbackBeforeClosingAndLeavesLiveList) {
    AlertHost host;
    Alert* alert = okCancelAlert();
    QList<qint64> responses;
    bool popoverUpDuringCallback = false;
    VUAlertPopover::showWithAlert(alert, host.view, [&](qint64 r) {
        responses << r;
        // Reading last() here relies on the entry still being in the live list while the callback
        // runs. It leaves the list only afterwards, by the time the click returns.
        popoverUpDuringCallback = VUAlertPopover::liveList().last()->popover()->isVisible();
    });
    ASSERT_EQ(VUAlertPopover::liveList().size(), 1);
    QPointer<VUAlertPopover> object = VUAlertPopover::liveList().first();
    QPointer<PXPopover> popover = object->popover();
    ASSERT_TRUE(popover->isVisible());
    // Hangs above the view.
    const QRect viewGlobal(host.view->mapToGlobal(QPoint(0, 0)), host.view->size());
    EXPECT_LE(popover->geometry().bottom(), viewGlobal.top());

    QTest::mouseClick(alert->buttons()[1], Qt::LeftButton);
    EXPECT_EQ(responses, QList<qint64>{1001});
    EXPECT_TRUE(popoverUpDuringCallback);
    EXPECT_TRUE(VUAlertPopover::liveList().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(object.isNull());
    EXPECT_TRUE(popover.isNull());
}

// An alert already on show changes its texts in place (a progress sheet
// that turns into its finished state), and a popover alert takes the
// keyboard with its first button, so Return answers it.
TEST(Alert, TextsChangeInPlaceAndThePopoverTakesTheKeyboard) {
    AlertHost host;
    Alert* alert = okCancelAlert();
    QList<qint64> responses;
    VUAlertPopover::showWithAlert(alert, host.view, [&](qint64 r) { responses << r; });
    ASSERT_EQ(VUAlertPopover::liveList().size(), 1);
    auto* message = alert->contentView()->findChild<QLabel*>(QStringLiteral("alertMessage"));
    auto* informative = alert->contentView()->findChild<QLabel*>(QStringLiteral("alertInformative"));
    ASSERT_NE(message, nullptr);
    ASSERT_NE(informative, nullptr);
    alert->setMessageText(QStringLiteral("File import completed"));
    alert->setInformativeText(QString());
    EXPECT_EQ(message->text(), QStringLiteral("File import completed"));
    EXPECT_TRUE(informative->isHidden());

    PXPopover* popover = VUAlertPopover::liveList().first()->popover();
    // focusWidget() on the popover names the child that holds its focus even if the window system
    // has not activated the popover, so this does not depend on the desktop.
    EXPECT_EQ(popover->focusWidget(), alert->buttons().first());
    QTest::keyClick(alert->buttons().first(), Qt::Key_Return);
    EXPECT_EQ(responses, QList<qint64>{1000});
}

namespace {

// Whether the sheet shows every text of the alert whole: each label as high
// as its wrapped lines need, one that does not wrap as wide as its line, and
// all of them inside the sheet.
bool sheetShowsWhole(Alert* alert) {
    QDialog* sheet = alert->sheet();
    if (!sheet || !sheet->isVisible()) return false;
    for (const QLabel* label : alert->contentView()->findChildren<QLabel*>()) {
        // Hidden or empty labels take no part, such as the informative label once its text is
        // cleared.
        if (!label->isVisibleTo(sheet) || label->text().isEmpty()) continue;
        // For a label that does not wrap, heightForWidth() returns -1 and this check passes by
        // itself.
        if (label->heightForWidth(label->width()) > label->height()) return false;
        // A text without a space has nowhere to break, so the height says nothing about whether it
        // is cut; its natural width has to fit instead.
        if (!label->text().contains(QLatin1Char(' ')) && label->sizeHint().width() > label->width()) return false;
        // Label positions are relative to their own parent, so they are mapped to the sheet before
        // being compared with its rectangle.
        if (!sheet->rect().contains(QRect(label->mapTo(sheet, QPoint(0, 0)), label->size()))) return false;
    }
    return true;
}

}  // namespace

// A sheet sizes itself to its whole text: as shown, and after its texts
// change while it shows (a progress sheet turning into its result, whose
// button then shows), however long the words.
TEST(Alert, ASheetShowsItsWholeTextAlsoAfterItChanges) {
    const QString reason = QStringLiteral(
        "“Lecture 3 - eigenvalues.plexora”: The file could not be opened: it is not a document this application "
        "reads, or it is damaged. Check that the file was copied whole and try again.");
    struct Row {
        const char* name;
        std::function<void(Alert*)> before;  // as the sheet is shown
        std::function<void(Alert*)> change;  // while it shows
    };
    // The button exists from the start but is hidden, so the sheet is first sized without it and
    // has to make room when the row's change shows it.
    const auto importing = [](Alert* a) {
        a->setMessageText(QStringLiteral("File importing ..."));
        a->addButtonWithTitle(QStringLiteral("OK"))->hide();
    };
    const auto downloading = [](Alert* a) {
        a->setMessageText(QStringLiteral("Downloading data"));
        a->addButtonWithTitle(QStringLiteral("OK"));
        a->showSpinner();
    };
    const Row rows[] = {
        {"shown as it is",
         [&](Alert* a) {
             a->setMessageText(QStringLiteral("File import failed"));
             a->setInformativeText(reason);
             a->addButtonWithTitle(QStringLiteral("OK"));
         },
         [](Alert*) {}},
        {"an import sheet ends with a reason", importing,
         [&](Alert* a) {
             a->setMessageText(QStringLiteral("File import failed"));
             a->setInformativeText(reason);
             a->buttons().first()->show();
         }},
        {"a download sheet ends in a longer message", downloading,
         [](Alert* a) {
             a->stopSpinner();
             a->setMessageText(QStringLiteral("iCloud is not available on this system."));
             a->setInformativeText(QString());
             a->layout();
         }},
        {"a download sheet ends in a long reason", downloading,
         [&](Alert* a) {
             a->stopSpinner();
             a->setMessageText(QStringLiteral("Download Failed"));
             a->setInformativeText(reason + QLatin1Char('\n') + reason);
             a->layout();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AlertHost host;
        auto* alert = new Alert();
        row.before(alert);
        alert->beginSheetModalForWindow(&host.window, [](qint64) {});
        // The sheet may appear only after the call has returned, so the test polls for it. Without
        // the assertion the change could be applied before the sheet shows, which is the other
        // case.
        ASSERT_TRUE(QTest::qWaitFor([&] { return alert->sheet() && alert->sheet()->isVisible(); }, 5000));
        row.change(alert);
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheetShowsWhole(alert); }, 5000));
        // Ends the sheet before its alert is deleted, so that the next row starts with a new host
        // and no modal sheet left open.
        alert->sheet()->reject();
        delete alert;
    }
}

// A sheet never grows past its screen, however long its texts: a name
// longer than the text column shows its start and its end around an
// ellipsis, a text taller than the screen shows its start and its end. The
// alert keeps its whole texts; a sheet that grows while it shows stays
// centred where it stood.
TEST(Alert, ASheetNeverGrowsPastItsScreen) {
    // Over a million letters (1 << 20 = 1048576) without a space: wrapping at words cannot help,
    // so the text has to be shortened in its middle.
    const QString name = QStringLiteral("“Lecture-") + QString(1 << 20, u'a') + QStringLiteral("-end.plexora”");
    const QString failure = name + QStringLiteral(": It cannot be reached.");
    // 20000 times five characters plus "last" makes 100004 characters. These do wrap, so here it
    // is the height that has to be limited, and the end must read "word last".
    const QString manyWords = QStringLiteral("word ").repeated(20000) + QStringLiteral("last");
    struct Row {
        const char* name;
        QString message;
        QString informative;
        bool whileShown;  // the texts come once the sheet shows (a progress sheet's result)
        QString start;    // what the informative label must begin and end with
        QString end;
    };
    const Row rows[] = {
        {"a long name", QStringLiteral("File import failed"), failure, false, QStringLiteral("“Lecture-aaa"),
         QStringLiteral("-end.plexora”: It cannot be reached.")},
        {"a long name as the message", name, QString(), false, QString(), QString()},
        {"a text taller than the screen", QStringLiteral("Refused"), manyWords, false, QStringLiteral("word word"),
         QStringLiteral("word last")},
        {"a progress sheet ends with a long name", QStringLiteral("File import failed"), failure, true,
         QStringLiteral("“Lecture-aaa"), QStringLiteral("-end.plexora”: It cannot be reached.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AlertHost host;
        // Room around the window, for the sheet to stay centred over it.
        host.window.move(host.window.screen()->availableGeometry().center() - host.window.rect().center());
        auto* alert = new Alert();
        alert->setMessageText(row.whileShown ? QStringLiteral("File importing ...") : row.message);
        if (!row.whileShown) alert->setInformativeText(row.informative);
        alert->addButtonWithTitle(QStringLiteral("OK"));
        alert->beginSheetModalForWindow(&host.window, [](qint64) {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return alert->sheet() && alert->sheet()->isVisible(); }, 5000));
        // Placed over the middle of its window as it shows.
        const QPoint centre = host.window.frameGeometry().center();
        if (row.whileShown) {
            alert->setMessageText(row.message);
            alert->setInformativeText(row.informative);
        }
        QDialog* sheet = alert->sheet();
        const QRect screen = sheet->screen()->availableGeometry();
        // Being inside the screen would hold at once for a sheet that is still small, so the wait
        // also asks for a minimum width above 300. The streamed size is printed only on failure.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return sheet->minimumWidth() > 300 && screen.contains(sheet->frameGeometry()); }, 5000))
            << sheet->frameGeometry().width() << "x" << sheet->frameGeometry().height();
        // The shortening may touch only what the labels display; the alert's own texts must come
        // back unchanged.
        EXPECT_EQ(alert->messageText(), row.message);
        EXPECT_EQ(alert->informativeText(), row.informative);
        auto* info = alert->contentView()->findChild<QLabel*>(QStringLiteral("alertInformative"));
        auto* message = alert->contentView()->findChild<QLabel*>(QStringLiteral("alertMessage"));
        // The row whose long name is the message has no informative text, so the message label is
        // examined there. Its empty start and end fall back to the head and tail of the name
        // itself.
        const QString shown = row.informative.isEmpty() ? message->text() : info->text();
        EXPECT_TRUE(shown.contains(QStringLiteral("…")));
        EXPECT_TRUE(shown.startsWith(row.start.isEmpty() ? QStringLiteral("“Lecture-aaa") : row.start));
        EXPECT_TRUE(shown.endsWith(row.end.isEmpty() ? QStringLiteral("-end.plexora”") : row.end));
        if (row.whileShown) {
            // Window moves can take effect late, hence the polling. The limit is on the sum of
            // both offsets: 3 across and 3 down passes, 4 and 3 does not.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return (sheet->frameGeometry().center() - centre).manhattanLength() <= 6; }, 5000))
                << centre.x() << "," << centre.y() << " now " << sheet->frameGeometry().center().x() << ","
                << sheet->frameGeometry().center().y();
        }
        sheet->reject();
        delete alert;
    }
}

TEST(VUAlertPopover, SuppressionBoxShowsWhenAskedAndKeepsItsStateForTheAnswer) {
    AlertHost host;
    Alert* plain = okCancelAlert();
    // Laying out builds the content view without showing the alert, which is enough to look for a
    // checkbox.
    plain->layout();
    EXPECT_EQ(plain->contentView()->findChild<QCheckBox*>(), nullptr) << "no box unless asked";
    delete plain;

    Alert* alert = okCancelAlert();
    alert->setShowsSuppressionButton(true);
    QPointer<QCheckBox> box = alert->suppressionButton();
    bool tickedAtAnswer = false;
    // The state is read inside the callback because the alert may be gone after closing; the
    // QPointer check covers a box that was already deleted.
    VUAlertPopover::showWithAlert(alert, host.view, [&](qint64) { tickedAtAnswer = box && box->isChecked(); });
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isChecked());
    // A checkbox reacts only over its indicator and label, not over its whole width, so the click
    // goes near the left edge instead of to the default centre, which may be empty space.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    QTest::mouseClick(alert->buttons()[1], Qt::LeftButton);
    EXPECT_TRUE(tickedAtAnswer);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(VUAlertPopover, WithoutCallbackOnlyCloses) {
    AlertHost host;
    Alert* alert = okCancelAlert();
    VUAlertPopover::showWithAlert(alert, host.view, nullptr);
    ASSERT_EQ(VUAlertPopover::liveList().size(), 1);
    QPointer<PXPopover> popover = VUAlertPopover::liveList().first()->popover();
    QTest::mouseClick(alert->buttons()[0], Qt::LeftButton);
    // Either outcome counts as closed: the popover may already be deleted or just hidden with its
    // deletion pending.
    EXPECT_TRUE(popover.isNull() || !popover->isVisible());
    EXPECT_TRUE(VUAlertPopover::liveList().isEmpty());
}

// Three ways to end without an answer share one counter: a popover closed from outside, an anchor
// view that is not visible, and a null alert. In each case the live list must be empty right after
// the call, and the counter must still be 0 at the end.
TEST(VUAlertPopover, ClosedOtherwiseOrNeverShownLeavesListWithoutCallback) {
    AlertHost host;
    int calls = 0;
    VUAlertPopover::showWithAlert(okCancelAlert(), host.view, [&](qint64) { ++calls; });
    ASSERT_EQ(VUAlertPopover::liveList().size(), 1);
    VUAlertPopover::liveList().first()->popover()->close();  // as a click outside does
    EXPECT_TRUE(VUAlertPopover::liveList().isEmpty());

    QWidget hiddenView;
    VUAlertPopover::showWithAlert(okCancelAlert(), &hiddenView, [&](qint64) { ++calls; });
    EXPECT_TRUE(VUAlertPopover::liveList().isEmpty());
    VUAlertPopover::showWithAlert(nullptr, host.view, [&](qint64) { ++calls; });
    EXPECT_TRUE(VUAlertPopover::liveList().isEmpty());
    EXPECT_EQ(calls, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(PXPopover, PlacementFallsBelowWhenNoRoomAbove) {
    const QRect screen(0, 0, 800, 600);
    // Centred on the anchor: 300 + 40 - 50 = 290. Above it, y is 200 - 50 = 150. With the anchor
    // at y 10 the same sum gives -40, outside the screen, so the popover goes under the anchor at
    // 10 + 20 = 30.
    EXPECT_EQ(PXPopover::placement(QSize(100, 50), QRect(300, 200, 80, 20), PXPopover::Edge::MinY, screen),
              QRect(290, 150, 100, 50));
    EXPECT_EQ(PXPopover::placement(QSize(100, 50), QRect(300, 10, 80, 20), PXPopover::Edge::MinY, screen),
              QRect(290, 30, 100, 50));
}

// ---- alerts run as popovers that close only when told ----

TEST(AlertPopoverStack, NewerAlertInterruptsAndOlderComesBack) {
    AlertHost host;
    Alert a, b;
    a.addButtonWithTitle(QStringLiteral("A1"));
    a.addButtonWithTitle(QStringLiteral("A2"));
    b.addButtonWithTitle(QStringLiteral("B1"));
    QStringList log;
    a.runAsPopoverForView(host.view, [&](qint64 r) { log << QStringLiteral("A%1").arg(r); });
    QPointer<PXPopover> pa = a.parentPopover();
    ASSERT_TRUE(pa && pa->isVisible());
    EXPECT_EQ(Alert::currentAlert(), &a);

    b.runAsPopoverForView(host.view, [&](qint64 r) { log << QStringLiteral("B%1").arg(r); });
    // Being interrupted is not an answer: A's popover goes away and A moves to the waiting list,
    // but its callback must not run, as the empty log confirms.
    EXPECT_FALSE(pa && pa->isVisible());
    EXPECT_EQ(Alert::currentAlert(), &b);
    EXPECT_EQ(Alert::waitingAlerts(), QList<Alert*>{&a});
    EXPECT_TRUE(log.isEmpty());

    QTest::mouseClick(b.buttons()[0], Qt::LeftButton);
    EXPECT_EQ(log, QStringList{QStringLiteral("B1000")});
    EXPECT_FALSE(b.parentPopover() && b.parentPopover()->isVisible());
    // A is back, at its own view.
    EXPECT_EQ(Alert::currentAlert(), &a);
    // The popover is asked for again rather than taken from pa, so the check holds whether the old
    // popover is reused or a new one is made.
    ASSERT_TRUE(a.parentPopover());
    EXPECT_TRUE(a.parentPopover()->isVisible());
    EXPECT_TRUE(Alert::waitingAlerts().isEmpty());

    QTest::mouseClick(a.buttons()[1], Qt::LeftButton);
    EXPECT_EQ(log, (QStringList{QStringLiteral("B1000"), QStringLiteral("A1001")}));
    EXPECT_EQ(Alert::currentAlert(), nullptr);
}

// ---- alert list ----

TEST(PXAlertListView, TicksFollowRowsAndSelectAll) {
    std::unique_ptr<PXAlertListView> list(PXAlertListView::alertListView());
    EXPECT_FALSE(list->hasSelectIndexSet());
    list->setItems({QStringLiteral("P0"), QStringLiteral("P1"), QStringLiteral("P2")});
    // The resources' PXLocalize table has no such key: the key shows.
    EXPECT_EQ(list->selectAllBtn()->text(), QStringLiteral("Select All"));
    // Setting the items selects every row at once; the set holds row indexes, so three items give
    // 0, 1 and 2.
    EXPECT_EQ(list->selectIndexSet(), (QSet<qint64>{0, 1, 2}));
    EXPECT_TRUE(list->selectAllBtn()->isChecked());
    for (int r = 0; r < 3; ++r) EXPECT_TRUE(list->checkBoxForRow(r)->isChecked());

    QTest::mouseClick(list->checkBoxForRow(1), Qt::LeftButton);
    EXPECT_EQ(list->selectIndexSet(), (QSet<qint64>{0, 2}));
    EXPECT_FALSE(list->selectAllBtn()->isChecked());
    // Rows made again keep the choice.
    list->reloadData();
    // The checkbox is fetched again after the reload, since the row widgets may have been replaced
    // and an earlier pointer could be stale.
    EXPECT_FALSE(list->checkBoxForRow(1)->isChecked());
    EXPECT_EQ(list->selectIndexSet(), (QSet<qint64>{0, 2}));
    QTest::mouseClick(list->checkBoxForRow(1), Qt::LeftButton);
    EXPECT_EQ(list->selectIndexSet(), (QSet<qint64>{0, 1, 2}));
    EXPECT_TRUE(list->selectAllBtn()->isChecked());

    // All rows are selected at this point, so the first click on the button clears them and the
    // second selects them all again; the row boxes have to follow both times.
    QTest::mouseClick(list->selectAllBtn(), Qt::LeftButton);
    EXPECT_TRUE(list->selectIndexSet().isEmpty());
    for (int r = 0; r < 3; ++r) EXPECT_FALSE(list->checkBoxForRow(r)->isChecked());
    QTest::mouseClick(list->selectAllBtn(), Qt::LeftButton);
    EXPECT_EQ(list->selectIndexSet(), (QSet<qint64>{0, 1, 2}));
    for (int r = 0; r < 3; ++r) EXPECT_TRUE(list->checkBoxForRow(r)->isChecked());
}

TEST(PXAlertListView, RowsShowTheInjectedProjectIcon) {
    QPixmap pm(8, 8);
    pm.fill(Qt::blue);
    // The provider is static and serves every list, so it is set before the rows are built and
    // cleared at the end. The pixmap is captured by value and does not depend on the local
    // variable.
    PXAlertListView::setSpaceIconProvider([pm] { return QIcon(pm); });
    PXAlertListView list;
    list.setItems({QStringLiteral("Only")});
    auto* cell = list.tableView()->cellWidget(0, 0);
    ASSERT_TRUE(cell);
    bool hasImage = false, hasName = false;
    // Icon and name may sit in different labels, so the findings are accumulated over all labels
    // of the cell.
    for (QLabel* l : cell->findChildren<QLabel*>()) {
        hasImage |= !l->pixmap().isNull();
        hasName |= l->text() == QStringLiteral("Only");
    }
    EXPECT_TRUE(hasImage);
    EXPECT_TRUE(hasName);
    PXAlertListView::setSpaceIconProvider({});
}

// ---- text popovers ----

TEST(PXTool, TextPopoverLayoutAndBackground) {
    // The field is 10 wider than the text, 86 + 10 = 96, and centred in a height of 40: (40 - 18)
    // / 2 = 11, and 11.5 for a height of 17, which is not rounded.
    EXPECT_EQ(PXTool::textFrameFor(QSizeF(86, 18)), QRectF(0, 11, 96, 18));
    EXPECT_EQ(PXTool::textFrameFor(QSizeF(86, 17)), QRectF(0, 11.5, 96, 17));

    FixedMeasure m(QSizeF(86, 18));
    std::unique_ptr<PXPopover> pop(PXTool::createPopWithText(QStringLiteral("Press Tab"), QColor(250, 240, 200)));
    EXPECT_EQ(pop->size(), QSize(96, 40));
    auto* root = qobject_cast<PXPopoverRootView*>(pop->contentView());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->contentColor(), QColor(250, 240, 200));
    auto* field = root->findChild<QLabel*>();
    ASSERT_TRUE(field);
    EXPECT_EQ(NSView::frame(field), QRectF(0, 11, 96, 18));
    EXPECT_EQ(field->palette().color(QPalette::WindowText), QColor(100, 74, 33));
    EXPECT_EQ(field->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_EQ(field->font().pixelSize(), 14);

    // One background per popover, however often it is shown.
    for (int i = 0; i < 3; ++i) {
        // Closing must not delete the popover, because it is shown again and belongs to the
        // unique_ptr. A background added at each showing would leave four by the count below.
        pop->show();
        pop->close();
    }
    pop->show();
    const auto backgrounds = pop->findChildren<PXPopoverBackgroundView*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(backgrounds.size(), 1);
    EXPECT_EQ(backgrounds.first()->contentColor(), QColor(250, 240, 200));
    EXPECT_EQ(backgrounds.first()->geometry(), pop->rect());
    // Rendering the popover checks that the colour is really painted, not just stored. The point
    // (3, 3) lies above the text field, which starts at y 11, so no glyph can cover it.
    const QImage img = pop->grab().toImage();
    EXPECT_EQ(QColor(img.pixel(3, 3)), QColor(250, 240, 200));
}
