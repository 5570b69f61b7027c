#pragma once
// The help window: three buttons that share the product by mail, write to
// the support address and open the product's website. The addresses are the
// settings "Services/supportEmail" and "Services/websiteHost"; a control
// whose address is not set shows "plexora.link not configured" and opens
// nothing. The shell runs it with exec().
#include <QDialog>

#include <functional>

class PXImageTextBtn;

class PXHelpWindowController : public QDialog
{
    Q_OBJECT
public:
    explicit PXHelpWindowController(QWidget *parent = nullptr);

    void shareToFriend();
    void contactUs();
    void website();
    static void addBorderToBtn(PXImageTextBtn *button);

    // The addresses the three buttons open; invalid when not set up.
    static QUrl shareUrl();
    static QUrl contactUrl();
    static QUrl websiteUrl();

    QWidget *topBackView = nullptr;
    QWidget *contentView = nullptr;
    QWidget *bottomBackView = nullptr;
    PXImageTextBtn *shareBtn = nullptr;
    PXImageTextBtn *contactUsBtn = nullptr;
    PXImageTextBtn *webBtn = nullptr;

private:
    void windowDidLoad();
};

// Percent-escapes the characters that may not stand in a URL (reserved
// characters are kept), in UTF-8.
QByteArray percentEscapedUrlText(const QString &text);
