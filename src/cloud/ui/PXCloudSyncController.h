#pragma once
// The cloud sync sheet: a title, a warning, a list of choices put in by the
// owner, and Done / Cancel (and, when choosing what to download, a button
// that leads to the iCloud download and a help button). It ends only
// through its buttons, with 1 (Done), 0 (Cancel) or 3 (iCloud).
#include "common/widgets/PXPopover.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>

class QFont;
class QLabel;
class QPushButton;

class PXCloudSyncController : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDone = 1;
    static constexpr int kCancel = 0;
    static constexpr int kICloud = 3;
    static constexpr int kHelpTextWidth = 230;

    explicit PXCloudSyncController(QWidget *parent = nullptr);

    bool downloadMode() const { return m_downloadMode; }
    void setDownloadMode(bool on);
    // The owner's list fills the content area.
    void setListView(QWidget *view);
    void doneAction() { endSheet(kDone); }
    void cancelBtn() { endSheet(kCancel); }
    void downloadFromiCloud() { endSheet(kICloud); }
    void helpAction();
    void popHelp(QWidget *anchor);
    // Puts the text into the field and returns the size it needs within a
    // width of 230, cut to whole points.
    static QSize getSizeForTextField(QLabel *field, const QString &text, const QFont &font);

    // Called once with the result code when a button ends the sheet.
    void setCompletion(std::function<void(int)> completion) { m_completion = std::move(completion); }
    PXPopover *helpPopover() const { return m_helpPopover; }

    QLabel *titleLabel = nullptr;
    QLabel *messageLabel = nullptr;
    QPushButton *doneBtn = nullptr;
    QPushButton *cancelBtnView = nullptr;
    QPushButton *iCloudDownloadBtn = nullptr;
    QPushButton *helpBtn = nullptr;
    QWidget *contentView = nullptr;

private:
    void endSheet(int code);

    bool m_downloadMode = true;
    std::function<void(int)> m_completion;
    QPointer<PXPopover> m_helpPopover;
};
